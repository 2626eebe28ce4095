#pragma once

#include "host/UrlSession.h"
#include "settings/FormRows.h"
#include "settings/PageParts.h"

#include <QLineEdit>

namespace quorvello {

// How agent alerts reach the person, on the Phone tab: local notifications and the chime (with a preview of each
// chime as it is chosen), then the ntfy topic of their phone with Suggest or Send Test beside it and the last
// result under it. The topic field is the shared state's `topic`: a person's edit marks it unsaved, Return stores
// it.
class AlertsSection final : public PagePart {
public:
    AlertsSection(PartsPage& parts, const SettingsContext& context);

    void refresh() override;

    static constexpr std::string_view testTitle = "Quorvello test";
    static constexpr std::string_view testBody = "Phone alerts work. You'll get one when an agent goes idle.";

private:
    void suggest();
    void sendTest();

    const SettingsContext context_;
    ToggleRow* notify_;
    ToggleRow* chime_;
    PickerRow* sound_;
    QLineEdit* topic_;
    Button* topicAction_;
    TextRow* note_;
    // The test push on its way; a newer one, or leaving the tab, calls it off.
    UrlTask test_;
};

} // namespace quorvello
