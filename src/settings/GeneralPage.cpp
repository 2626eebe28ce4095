#include "settings/SettingsPages.h"

namespace quorvello {

FormPage* generalPage(const SettingsContext& context)
{
    return new FormPage(context.services, context.state);
}

} // namespace quorvello
