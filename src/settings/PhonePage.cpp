#include "settings/SettingsPages.h"

namespace quorvello {

FormPage* phonePage(const SettingsContext& context)
{
    return new FormPage(context.services, context.state);
}

} // namespace quorvello
