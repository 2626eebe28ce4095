/*
 * Lays out the settings page and ties its tab strip to the shared UI state. Choosing a tab only
 * writes ui.settingsTab; the subscription to that state then brings the strip's selection into
 * line, so a change made elsewhere shows in the same way. Back and Quit just call the actions the
 * page was made with.
 */
#include "settings/SettingsPage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quorvello {

namespace {

// A hairline across the page in the quaternary tone.
class Divider final : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    // The colour is looked up at each paint, so it follows a change of palette.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Tones::color(Tone::quaternary, palette())); }
};

} // namespace

SettingsPage::SettingsPage(AppServices& services, UIState& ui, Loop& loop, SettingsActions actions,
                           std::shared_ptr<RemoteControl> remote, OffLoopWork::Start start, QWidget* parent)
    : QWidget(parent),
      ui_(ui),
      back_(new Button("Settings", Button::Style::plain)),
      quit_(new Button("Quit Quorvello", Button::Style::plain)),
      tabs_(new SettingsTabs([&ui](SettingsTopic topic) { ui.settingsTab = topic; })),
      divider_(new Divider),
      view_(new SettingsView(services, ui, loop, std::move(remote), std::move(start)))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(headerInset, headerTop, headerInset, 0);
    header->setSpacing(headerSpacing);
    back_->setSymbol("chevron.left", backSymbolPoints);
    back_->setTextStyle(TextStyle::headline);
    back_->setToolTip("Back (Esc)");
    back_->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(back_, &QAbstractButton::clicked, this, [back = std::move(actions.back)] { back(); });
    header->addWidget(back_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    quit_->setTextStyle(TextStyle::subheadline);
    quit_->setTone(Tone::secondary);
    connect(quit_, &QAbstractButton::clicked, this, [quit = std::move(actions.quit)] { quit(); });
    header->addWidget(quit_, 0, Qt::AlignVCenter);
    column->addLayout(header);

    column->addSpacing(tabsTop);
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(tabsInset, 0, tabsInset, 0);
    strip->addWidget(tabs_);
    column->addLayout(strip);
    // Set once by hand, as the subscription below reports only later changes.
    tabs_->setSelected(ui_.settingsTab.get());

    column->addSpacing(dividerGap);
    column->addWidget(divider_);
    // The stretch gives the view the height that the fixed parts above leave over.
    column->addWidget(view_, 1);

    // The subscription is the last member declared, so it is the first to be destroyed and ends
    // before the widgets' pointers do.
    uiChanges_ = ui_.subscribe([this] { tabs_->setSelected(ui_.settingsTab.get()); });
}

void SettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    back_->setFocus(Qt::OtherFocusReason);
}

decltype(PopoverPages::settings) SettingsPage::maker(std::function<std::shared_ptr<RemoteControl>()> remote)
{
    // The remote is asked for at each call, not when the maker is built, so a remote that appears
    // or changes later reaches the next page.
    return [remote = std::move(remote)](AppServices& services, UIState& ui, Loop& loop, SettingsActions actions) {
        return std::make_unique<SettingsPage>(services, ui, loop, std::move(actions), remote());
    };
}

} // namespace quorvello
