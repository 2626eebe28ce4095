#include "settings/AlertsSection.h"
#include "settings/PageParts.h"
#include "settings/PhoneControlSection.h"

namespace quorvello {

FormPage* phonePage(const SettingsContext& context)
{
    auto* page = new PartsPage(context);
    page->add<PhoneControlSection>();
    page->add<AlertsSection>();
    return page;
}

} // namespace quorvello
