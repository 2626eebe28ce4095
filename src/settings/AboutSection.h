#pragma once

#include "settings/FormRows.h"
#include "settings/PageParts.h"

#include <QStackedWidget>

#include <string>
#include <vector>

namespace quorvello {

// The About part of the General tab: the app's version, whether its setup is done (else "Set Up…") and its Shortcuts
// actions, the most recent lid-closed sessions (each when it was and with which agent, its summary under that), and
// the removal of the app's helper with its outcome under it.
class AboutSection final : public PagePart {
public:
    AboutSection(PartsPage& page, const SettingsContext& context);

    void refresh() override;

    static constexpr std::string_view removed = "Removed. Quit Quorvello and move it to the Trash to finish.";

private:
    struct Listed {
        std::string label;
        std::string line;
        bool operator==(const Listed&) const = default;
    };

    void showSessions();

    const SettingsContext context_;
    ValueRow* version_;
    QStackedWidget* setup_;
    TextLabel* done_;
    Button* setUp_;
    FormSection* sessions_;
    std::vector<FormRow*> sessionRows_;
    std::vector<Listed> listed_;
    TextRow* note_;
};

} // namespace quorvello
