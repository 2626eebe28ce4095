/*
 * Builds and refreshes the list row of one agent session. The constructor picks the icon and the
 * control from the prefix or value of the kind's id and keeps that id, which the click handlers
 * use later. After that, update() alone changes title, subtitle, dot and fading, and may be called
 * again and again. Settings are never held here: they are read from the services at each use and
 * changed through them.
 */
#include "menubar/AgentRow.h"

#include "menubar/ActivityDot.h"
#include "menubar/AppIcons.h"
#include "menubar/AppsTexts.h"
#include "menubar/MenuButton.h"
#include "menubar/PlainText.h"
#include "menubar/RemoveButton.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

#include <algorithm>

namespace quorvello {

namespace {

constexpr int trailingSpacing = 8;

QString shown(const std::string& text)
{
    return QString::fromStdString(text);
}

// The symbol of a command-line agent's tile.
QString agentSymbol(const std::string& kindId)
{
    if (kindId == "claude-code")
        return "asterisk";
    if (kindId == "ollama")
        return "cpu";
    if (kindId == "codex")
        return "chevron.left.forwardslash.chevron.right";
    // Kinds without a symbol of their own land here, among them `gemini`, although color() gives
    // it its own colour.
    return "terminal.fill";
}

QWidget* bundleIcon(AppServices& services, const std::string& bundle)
{
    return new IconImage(AppIcons::bundle(services.iconFile(bundle)), shown(bundle));
}

} // namespace

// iconFor() is static because it runs for the base class, before services_ and kindId_ are set.
// control() needs both and is called in the body.
AgentRow::AgentRow(AppServices& services, const AgentSession& session, QWidget* parent)
    : ListRow(iconFor(services, session.kind), shown(session.kind.name), {}, new QWidget, parent),
      services_(services),
      kindId_(session.kind.id),
      dot_(new ActivityDot)
{
    auto* row = new QHBoxLayout(trailing());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(trailingSpacing);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    // Hidden explicitly, or it would appear together with the row; update() decides when it shows.
    dot_->hide();
    if (QWidget* own = control(session.kind))
        row->addWidget(own, 0, Qt::AlignVCenter);
}

TileColour AgentRow::color(const std::string& kindId)
{
    if (kindId == "claude-code")
        return TileColour::orange;
    if (kindId == "codex")
        return TileColour::black;
    if (kindId == "gemini")
        return TileColour::blue;
    if (kindId == "ollama")
        return TileColour::gray;
    return TileColour::indigo;
}

// A watched app's own icon; the Claude app's when it is installed; else a tile for the kind.
QWidget* AgentRow::iconFor(AppServices& services, const AgentKind& kind)
{
    // The id of a watched app is the prefix followed by the app's path.
    if (kind.id.starts_with(AgentKind::watchedPrefix))
        return bundleIcon(services, kind.id.substr(AgentKind::watchedPrefix.size()));
    // If the app is not found, the code goes on to the tiles below.
    if (kind == AgentKind::claudeApp())
        if (const auto claude = services.applicationFor(AgentKind::claudeAppBundleId))
            return bundleIcon(services, *claude);
    if (kind.id.starts_with(AgentKind::requestPrefix))
        return new IconTile("arrow.down.circle.fill", TileColour::blue);
    return new IconTile(agentSymbol(kind.id), color(kind.id));
}

QWidget* AgentRow::control(const AgentKind& kind)
{
    if (kind.id.starts_with(AgentKind::watchedPrefix))
        return RemoveButton::make([this] {
            // Runs on a click, long after the constructor, so it uses the member and not `kind`, a
            // reference that may no longer be valid.
            const std::string path = kindId_.substr(AgentKind::watchedPrefix.size());
            // config() is read-only, so a copy is edited and handed to apply(); `true` also saves
            // it to disk.
            Config settings = services_.config();
            std::erase_if(settings.watchedApps, [&](const WatchedApp& app) { return app.id == path; });
            services_.apply(std::move(settings), true);
        });
    if (kind.id.starts_with(AgentKind::requestPrefix))
        return nullptr;
    auto* menu = new Button("", Button::Style::plain);
    menu->setSymbol("ellipsis.circle", menuSymbolPoints);
    menu->setTone(Tone::secondary);
    const std::string tip = "Choose whether " + kind.name + " keeps the Mac awake";
    menu->setToolTip(PlainText::toolTip(tip));
    menu->setAccessibleName(shown(tip));
    MenuButton::attach(*menu, [this](QMenu& items) {
        // The check mark is the opposite of trackOnly(), since the item says that the agent does
        // keep the Mac awake.
        MenuButton::addItem(items, keepAwakeItem, !trackOnly(), [this] { services_.toggleTrackOnly(kindId_); });
    });
    return menu;
}

bool AgentRow::trackOnly() const
{
    // Looks up the kind, not the session, so all sessions of one kind share the choice.
    return std::ranges::count(services_.config().trackOnly, kindId_) > 0;
}

void AgentRow::update(const AgentSession& session, bool working, std::optional<double> sleepsIn, Time now)
{
    const bool shownOnly = trackOnly();
    setTitle(shown(session.kind.name));
    setSubtitle(shown(AppsTexts::agentState(session, working, shownOnly, sleepsIn, now)));
    // Showing and hiding the dot also starts and stops its pulse.
    dot_->setVisible(working && !shownOnly);
    // The presence of an effect records whether the row is faded, so one is made only on a change.
    // No other effect may be set on this row, or it would be taken for the fading.
    if (shownOnly && !graphicsEffect()) {
        auto* faded = new QGraphicsOpacityEffect;
        faded->setOpacity(trackOnlyOpacity);
        setGraphicsEffect(faded);
    } else if (!shownOnly && graphicsEffect()) {
        // The widget owns its effect, and setting null deletes it.
        setGraphicsEffect(nullptr);
    }
}

} // namespace quorvello
