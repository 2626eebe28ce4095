#include "settings/SettingsPages.h"

namespace quorvello {

FormPage* sleepPage(const SettingsContext& context)
{
    return new FormPage(context.services, context.state);
}

} // namespace quorvello
