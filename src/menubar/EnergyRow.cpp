/*
 * Fills one app's row from a usage reading and swaps the control at its right only when the kind
 * of control changes. The constructor and later readings both go through update, which stores the
 * reading first, because the rule lookup and the menu's actions work from that stored copy. A rule
 * picked in the menu goes to the services alone; the button's word follows at the next update.
 */
#include "menubar/EnergyRow.h"

#include "menubar/AppIcons.h"
#include "menubar/AppsTexts.h"
#include "menubar/MenuButton.h"

namespace quorvello {

namespace {

QWidget* iconOf(AppServices& services, const AppUsage& app)
{
    // An id that ends in ".app" serves as the path for the icon lookup; any other id gets the
    // generic icon.
    if (!app.id.ends_with(".app"))
        return new IconImage(AppIcons::generic(), {});
    return new IconImage(AppIcons::bundle(services.iconFile(app.id)), QString::fromStdString(app.id));
}

} // namespace

EnergyRow::EnergyRow(AppServices& services, const AppUsage& app, QWidget* parent)
    : ListRow(iconOf(services, app), {}, {}, nullptr, parent), services_(services), app_(app)
{
    update(app);
}

QString EnergyRow::word(AppRule rule)
{
    switch (rule) {
    case AppRule::leave:
        return "Leave";
    case AppRule::slow:
        return "Slow";
    case AppRule::pause:
        return "Pause";
    }
    return {};
}

QString EnergyRow::item(AppRule rule)
{
    switch (rule) {
    case AppRule::leave:
        return "Leave Running";
    case AppRule::slow:
        return "Slow Down";
    case AppRule::pause:
        return "Pause Until Opened";
    }
    return {};
}

AppRule EnergyRow::currentRule() const
{
    return services_.rule(app_.bundleID, services_.config().preset, app_.name);
}

void EnergyRow::update(const AppUsage& app)
{
    app_ = app;
    const bool isProtected = services_.isProtected(app_);
    // A protected app is estimated as left running, whatever rule is stored for it.
    const double closed = AppsTexts::closedWatts(app_.watts, isProtected, isProtected ? AppRule::leave : currentRule());
    setTitle(QString::fromStdString(app_.name));
    setSubtitle(QString::fromStdString(AppsTexts::closedLine(app_.watts, closed)));
    // Protection is tested first, so a protected app shows "Kept running" even without a bundle
    // identifier.
    showControl(isProtected ? Control::keptRunning : app_.bundleID ? Control::rule : Control::none);
    // showControl makes the button with an empty title, so its word is set here, after it.
    if (ruleButton_) {
        ruleButton_->setText(word(currentRule()));
        ruleButton_->updateGeometry();
    }
}

void EnergyRow::showControl(Control control)
{
    // control_ starts empty, so the first call gets past this even for none. Later calls with the
    // same kind stop here, which keeps the button and its open menu.
    if (control == control_)
        return;
    control_ = control;
    ruleButton_ = nullptr;
    if (control == Control::none) {
        setTrailing(nullptr);
        return;
    }
    if (control == Control::keptRunning) {
        auto* kept = new TextLabel("Kept running", TextStyle::subheadline, Tone::secondary);
        setTrailing(kept);
        return;
    }
    ruleButton_ = new Button({}, Button::Style::bordered, Button::Size::small);
    QFont medium = ruleButton_->font();
    medium.setPixelSize(labelPixels);
    medium.setWeight(QFont::Medium);
    ruleButton_->setFont(medium);
    MenuButton::attach(*ruleButton_, [this](QMenu& menu) {
        // Read when the callback runs, so the mark is on the rule of that time, not of the
        // button's creation.
        const AppRule current = currentRule();
        for (const AppRule rule : allCases<AppRule>())
            MenuButton::addItem(menu, item(rule), rule == current, [this, rule] {
                // A later update may have replaced app_ while the menu was open, so the identifier
                // is tested again before it is used.
                if (app_.bundleID)
                    services_.setRule(rule, *app_.bundleID);
            });
    });
    setTrailing(ruleButton_);
}

} // namespace quorvello
