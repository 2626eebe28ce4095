#include "menubar/QuickMenu.h"

#include "core/Numbers.h"
#include "core/TimeOfDay.h"
#include "engine/PanelFormat.h"
#include "menubar/Controls.h"
#include "menubar/NowFigures.h"
#include "menubar/PopoverSize.h"
#include "menubar/Tone.h"

#include <QApplication>
#include <QTextLayout>

namespace quorvello::QuickMenu {

namespace {

// At most this draw from the battery on the charger counts as the charger covering the load.
constexpr double coveredWatts = 0.3;

QString qText(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Titles are shown as they are: an "&" in a hold's reason or an app's name is no mnemonic.
ActionItem* addItem(QMenu& menu, const std::string& title, std::function<void()> handler, bool checked = false)
{
    auto* item = new ActionItem(Controls::literalTitle(qText(title)), std::move(handler), checked, &menu);
    menu.addAction(item);
    return item;
}

// A line that says how things stand: an item nothing runs.
void addLine(QMenu& menu, const std::string& text)
{
    menu.addAction(Controls::literalTitle(qText(text)))->setEnabled(false);
}

// A long text, as the warning that the settings were not saved, as lines no wider than the popover, broken where the
// text may break: a menu's item is one line, and one that long would widen the menu across most of the screen.
void addLines(QMenu& menu, const std::string& text)
{
    const QString whole = qText(text);
    QTextLayout layout(whole, QApplication::font(&menu));
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(PopoverSize::width);
        addLine(menu, whole.mid(line.textStart(), line.textLength()).trimmed().toStdString());
    }
    layout.endLayout();
}

// The lines are items that nothing runs, but they say how things stand: drawn in the secondary tone, which reads,
// rather than the palette's greyed text. From the application's palette, so that the menu follows a change of look.
void showLinesReadable(QMenu& menu)
{
    QPalette palette = QApplication::palette(&menu);
    const QColor line = Tones::color(Tone::secondary, palette);
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, line);
    menu.setPalette(palette);
}

// Copies the settings, changes them and applies them with saving.
void applyChanged(AppServices& services, const std::function<void(Config&)>& change)
{
    Config next = services.config();
    change(next);
    services.apply(std::move(next), true);
}

void addAlways(QMenu& menu, AppServices& services)
{
    std::string title = "Always";
    if (const auto until = services.onUntil())
        title += ", Until " + TimeOfDay::shortTime(*until);
    QMenu* timers = menu.addMenu(Controls::literalTitle(qText(title)));
    if (services.config().mode == Mode::on) {
        timers->menuAction()->setCheckable(true);
        timers->menuAction()->setChecked(true);
    }
    for (const auto& [label, minutes] : {std::pair{"For 1 Hour", 60}, {"For 3 Hours", 180}, {"For 8 Hours", 480}})
        addItem(*timers, label, [&services, minutes] { services.stayAwake(minutes); });
    timers->addSeparator();
    addItem(*timers, "Until Turned Off", [&services] { services.stayAwake(std::nullopt); });
}

} // namespace

ActionItem::ActionItem(const QString& title, std::function<void()> handler, bool checked, QObject* parent)
    : QAction(title, parent), handler_(std::move(handler))
{
    // Only a checked item is checkable: an unchecked one shows no empty box.
    setCheckable(checked);
    setChecked(checked);
    QObject::connect(this, &QAction::triggered, this, [this] { run(); });
}

void ActionItem::run() const
{
    if (handler_)
        handler_();
}

std::unique_ptr<QMenu> build(AppServices& services, std::function<void()> openPanel,
                             std::function<void()> openSettings)
{
    auto built = std::make_unique<QMenu>();
    QMenu& menu = *built;
    showLinesReadable(menu);
    const Config& config = services.config();
    addLine(menu, services.statusLine());
    if (const auto unsaved = services.unsavedSettings())
        addLines(menu, *unsaved);
    if (const auto reading = services.battery())
        addLine(menu, batteryLine(*reading, NowFigures::closedHoursLeft(services)));
    const std::string floor = Numbers::integer(config.batteryFloor);
    if (services.blockedByFloor())
        addItem(menu, "Keep Going Below " + floor + "%", [&services] { services.overrideFloor(true); });
    else if (services.floorOverride())
        addItem(menu, "Stop at " + floor + "% Again", [&services] {
            services.setFloorOverride(false);
            services.evaluate();
        });
    if (const auto names = services.unrestored(); !names.empty()) {
        std::string joined;
        for (const std::string& name : names)
            joined += (joined.empty() ? "" : ", ") + name;
        // While the lid is closed with the Mac held awake the lid-closed session keeps them as they are.
        addItem(menu, "Couldn't Put Back " + joined + ", Try Again", [&services] {
            if (!(services.lidClosed() && services.holding()))
                services.restoreApps();
        });
    }
    addItem(menu, "Let It Sleep Now", [&services] { services.sleepNow(); });
    menu.addSeparator();

    for (const auto& [mode, title] : {std::pair{Mode::off, "Off"}, {Mode::auto_, "When Busy (agents working)"}})
        addItem(menu, title, [&services, mode] { applyChanged(services, [mode](Config& c) { c.mode = mode; }); },
                config.mode == mode);
    addAlways(menu, services);
    menu.addSeparator();

    addLine(menu, "When the Lid Is Closed");
    for (const Preset preset : allCases<Preset>())
        addItem(menu, std::string(shownName(preset)),
                [&services, preset] { applyChanged(services, [preset](Config& c) { c.preset = preset; }); },
                config.preset == preset);

    if (!services.holds().empty())
        menu.addSeparator();
    for (const Hold& hold : services.holds())
        addItem(menu, "End “" + hold.reason + "”", [&services, id = hold.id] { services.releaseHold(id); });
    menu.addSeparator();

    addItem(menu, "Open Quorvello…", std::move(openPanel));
    addItem(menu, "Settings…", std::move(openSettings))->setShortcut(Controls::shortcut(KeyNames::settings));
    addItem(menu, "Quit Quorvello", [] { QCoreApplication::quit(); })->setShortcut(Controls::shortcut(KeyNames::quit));
    return built;
}

std::string batteryLine(const BatteryReading& reading, std::optional<double> hours)
{
    std::string line = Numbers::integer(reading.percent) + "%";
    if (!hours)
        return line;
    if (reading.onAC && (reading.watts <= coveredWatts || reading.charging))
        return line + " · ∞ plugged in (" + PanelFormat::hm(*hours) + " if unplugged)";
    return line + " · " + PanelFormat::hm(*hours) + " left closed";
}

} // namespace quorvello::QuickMenu
