/*
 * Builds the Phone tab's form from a single part, the alerts section.
 */
#include "settings/AlertsSection.h"
#include "settings/PageParts.h"

namespace quorvello {

FormPage* phonePage(const SettingsContext& context)
{
    auto* page = new PartsPage(context);
    page->add<AlertsSection>();
    return page;
}

} // namespace quorvello
