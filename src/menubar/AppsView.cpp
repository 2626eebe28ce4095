/*
 * Builds the upper two sections of the panel's Apps tab, the keep-awake lists and the approval
 * warning, and fills them from the engine's state. The constructor creates the widgets of all four
 * sections once and keeps pointers to the changeable ones; refresh() then rewrites, shows or hides
 * them. Config edits made here follow one path: copy the current Config at the click, change the
 * copy and pass it to services_.apply. Releasing a hold and adding an app go through service calls
 * of their own.
 */
#include "menubar/AppsView.h"

#include "host/Host.h"
#include "menubar/AgentRow.h"
#include "menubar/AppIcons.h"
#include "menubar/AppsTexts.h"
#include "menubar/Controls.h"
#include "menubar/IconTile.h"
#include "menubar/MenuButton.h"
#include "menubar/RemoveButton.h"
#include "menubar/Symbol.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvello {

namespace {

constexpr double addSymbolPoints = 14;
constexpr double approveSymbolPoints = 18;

QString shown(const std::string& text)
{
    return QString::fromStdString(text);
}

// A row aligned on its texts' first baseline: the leading text, a flexible space, the trailing control.
QHBoxLayout* baselineRow(QWidget* leading, QWidget* trailing)
{
    // The row starts without a parent, so the caller must install it with setLayout or addLayout,
    // which also gives both widgets their parent. A null trailing widget leaves just the text and
    // the space.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(leading, 0, Qt::AlignBaseline);
    row->addStretch(1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignBaseline);
    return row;
}

} // namespace

// The builders fill pointer members that have no initial value, so all four must run before
// refresh() does. Their order here is the order on screen.
AppsView::AppsView(AppServices& services, UIState& ui, std::function<void()> openAgentSettings, QWidget* parent)
    : LiveView(services, parent), ui_(ui), openAgentSettings_(std::move(openAgentSettings))
{
    setObjectName("AppsView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(keepAwake());
    approveDivider_ = Controls::divider();
    column->addWidget(approveDivider_);
    column->addWidget(approveRow());
    lidDivider_ = Controls::divider();
    column->addWidget(lidDivider_);
    column->addWidget(whileClosed());
    otherDivider_ = Controls::divider();
    column->addWidget(otherDivider_);
    column->addWidget(otherApps());
}

void AppsView::refresh()
{
    showKeepAwake();
    showApprove();
    showWhileClosed();
    showOtherApps();
}

// Title, accessory and content come in unparented and end up owned by the returned widget through
// its layouts. The header stands 8 above the content, whose own items are 4 apart; the content's
// margins are cleared here, so callers need not do it.
QWidget* AppsView::section(TextLabel* title, QWidget* accessory, QLayout* content)
{
    auto* part = new QWidget;
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    title->setWeight(QFont::DemiBold);
    // One line lets a long title shrink and end in an ellipsis instead of pushing the accessory
    // out.
    title->setOneLine();
    column->addLayout(baselineRow(title, accessory));
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(contentSpacing);
    column->addLayout(content);
    return part;
}

QWidget* AppsView::keepAwake()
{
    // The button has a symbol and no title, so the tooltip and the accessible name are what tell
    // its purpose.
    auto* add = new Button("", Button::Style::plain);
    add->setSymbol("plus", addSymbolPoints);
    add->setToolTip("Keep the Mac awake while an app is busy");
    add->setAccessibleName("Keep the Mac awake while an app is busy");
    MenuButton::attach(*add, [this](QMenu& menu) { fillAddMenu(menu); });

    hint_ = new TextLabel("Agents are found on their own. Add any app with +.", TextStyle::subheadline,
                          Tone::secondary);
    hint_->setWordWrap(true);
    holds_ = new KeyedRows<ListRow>(contentSpacing);
    agents_ = new KeyedRows<AgentRow>(contentSpacing);
    notOpen_ = new KeyedRows<ListRow>(contentSpacing);

    quiet_ = new Button("", Button::Style::plain);
    quiet_->setToolTip("How long an agent can sit idle before Quorvello lets the Mac sleep");
    MenuButton::attach(*quiet_, [this](QMenu& menu) { fillQuietMenu(menu); });
    auto* idle = new QWidget;
    auto* idleRow = baselineRow(new TextLabel("Sleep after idle", TextStyle::subheadline), quiet_);
    // Replaces the zero margins baselineRow set, to put 4 more above the idle row than between the
    // other parts.
    idleRow->setContentsMargins(0, idleRowSpace, 0, 0);
    idle->setLayout(idleRow);

    auto* content = new QVBoxLayout;
    // This is the order on screen. The three row lists get the same spacing inside as the parts
    // have between them, so rows of different lists look like one list.
    for (QWidget* part : std::initializer_list<QWidget*>{hint_, holds_, agents_, notOpen_, idle})
        content->addWidget(part);
    return section(new TextLabel("Keeps the Mac awake", TextStyle::subheadline, Tone::secondary), add, content);
}

QWidget* AppsView::approveRow()
{
    // Kept as a member so that showApprove can hide the symbol, the texts and the button together.
    approve_ = new QWidget;
    auto* row = new QHBoxLayout(approve_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(approveSpacing);
    auto* shield = new SymbolView("exclamationmark.shield.fill", approveSymbolPoints, Tone::orange);
    shield->setFixedWidth(approveSymbolWidth);
    row->addWidget(shield, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* headline = new TextLabel("Agents don't ask before acting", TextStyle::subheadline);
    headline->setWeight(QFont::DemiBold);
    headline->setOneLine();
    texts->addWidget(headline);
    approveLine_ = new TextLabel("", TextStyle::caption, Tone::secondary);
    approveLine_->setWordWrap(true);
    texts->addWidget(approveLine_);
    // Stretch 1 gives the texts the width left by the symbol and the button, and approveLine_
    // wraps within it.
    row->addLayout(texts, 1);
    auto* change = new Button("Change…", Button::Style::plain);
    change->setTone(Tone::accent);
    change->setTextStyle(TextStyle::subheadline);
    connect(change, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws. showApprove also keeps the row hidden when no
        // callback was given.
        if (openAgentSettings_)
            openAgentSettings_();
    });
    row->addWidget(change, 0, Qt::AlignVCenter);
    return approve_;
}

// The sessions listed: in the engine's order, without the Claude app while it does not count and without the
// requesters that went quiet.
std::vector<AgentSession> AppsView::shownSessions() const
{
    // Read once, so that every session is measured against the same moment.
    const Time now = Host::current().clock->now();
    const bool countClaudeApp = services_.config().countClaudeApp;
    std::vector<AgentSession> shown;
    for (const AgentSession& session : services_.sessions()) {
        if (!countClaudeApp && session.kind == AgentKind::claudeApp())
            continue;
        // A requester last active 19.9 seconds ago is kept; at exactly 20 it is dropped. Sessions
        // of other kinds stay listed however long they have been idle.
        if (session.kind.id.starts_with(AgentKind::requestPrefix)
            && !(secondsBetween(session.lastActive, now) < workingSeconds))
            continue;
        shown.push_back(session);
    }
    return shown;
}

void AppsView::showKeepAwake()
{
    const Time now = Host::current().clock->now();
    const Config& settings = services_.config();
    const std::vector<Hold>& holds = services_.holds();
    const std::vector<AgentSession> sessions = shownSessions();
    // The sessions tested are the filtered ones: a Claude app that does not count, or a requester
    // gone quiet, does not keep the hint away.
    hint_->setVisible(sessions.empty() && settings.watchedApps.empty() && holds.empty());

    std::vector<std::string> holdKeys;
    for (const Hold& hold : holds)
        holdKeys.push_back(hold.id);
    // The first callback makes the row for index i and the second writes its changing texts. Both
    // refer to locals of this method, so they must not be kept beyond it.
    holds_->show(
        holdKeys,
        [&](std::size_t i) {
            // The remove handler runs at a later click, when the list may have changed, so it
            // holds a copy of the id and not the index.
            return new ListRow(new IconTile("terminal.fill", TileColour::gray), shown(holds[i].reason), {},
                               RemoveButton::make([this, id = holds[i].id] { services_.releaseHold(id); }));
        },
        [&](ListRow& row, std::size_t i) {
            row.setTitle(shown(holds[i].reason));
            row.setSubtitle(shown(AppsTexts::holdLine(holds[i], now)));
        });

    // Seven sessions give five rows, three give three. The rest get no row but still count below,
    // where open apps are looked up.
    const std::size_t rows = std::min(sessions.size(), agentRows);
    std::vector<std::string> sessionKeys;
    for (std::size_t i = 0; i < rows; ++i)
        sessionKeys.push_back(sessions[i].id());
    agents_->show(
        sessionKeys, [&](std::size_t i) { return new AgentRow(services_, sessions[i]); },
        [&](AgentRow& row, std::size_t i) {
            const AgentSession& session = sessions[i];
            // The same 20-second limit as in shownSessions, so a requester that is listed shows as
            // working.
            row.update(session, secondsBetween(session.lastActive, now) < workingSeconds, services_.sleepsIn(session),
                       now);
        });

    // A watched app counts as open while any shown session, not only the first five, is its.
    std::vector<WatchedApp> closed;
    for (const WatchedApp& app : settings.watchedApps) {
        // A watched app's session carries this prefix followed by the app's id as its kind, which
        // is how the two are matched.
        const std::string kind = std::string(AgentKind::watchedPrefix) + app.id;
        if (std::ranges::none_of(sessions, [&](const AgentSession& session) { return session.kind.id == kind; }))
            closed.push_back(app);
    }
    std::vector<std::string> watchedKeys;
    for (const WatchedApp& app : closed)
        watchedKeys.push_back(app.id);
    notOpen_->show(
        watchedKeys,
        [&](std::size_t i) {
            auto* row = new ListRow(new IconImage(AppIcons::bundle(services_.iconFile(closed[i].id)), shown(closed[i].id)),
                                    {}, "Not open", nullptr);
            // The button is added after construction because its handler needs the row's pointer.
            // At the click it rebuilds the entry from the row's id property and title and erases
            // the equal one, so both must mirror the stored id and name exactly.
            row->setTrailing(RemoveButton::make([this, row] {
                const WatchedApp entry{row->property("watchedId").toString().toStdString(), row->title().toStdString()};
                Config changed = services_.config();
                std::erase(changed.watchedApps, entry);
                services_.apply(std::move(changed), true);
            }));
            return row;
        },
        [&](ListRow& row, std::size_t i) {
            // The remove handler reads this property and the title back; shortening or decorating
            // either would stop the entry from matching.
            row.setProperty("watchedId", shown(closed[i].id));
            row.setTitle(shown(closed[i].name));
        });

    // With sleepWhenDone on and quietMinutes at 10 this reads "10 min"; with it off, "Off",
    // whatever the minutes are.
    quiet_->setText(Controls::literalTitle(settings.sleepWhenDone
                                               ? QString::number(settings.quietMinutes) + " min"
                                               : QString("Off")));
    quiet_->updateGeometry();
}

void AppsView::fillQuietMenu(QMenu& menu)
{
    const Config& settings = services_.config();
    // A stored value outside quietChoices, such as 15, matches no item here, though the button
    // still reads "15 min".
    for (const int minutes : quietChoices)
        MenuButton::addItem(menu, QString::number(minutes) + " min",
                            settings.sleepWhenDone && settings.quietMinutes == minutes, [this, minutes] {
                                // The config is read again at the click, so changes made while the
                                // menu was open are not overwritten with old values.
                                Config changed = services_.config();
                                changed.sleepWhenDone = true;
                                changed.quietMinutes = minutes;
                                services_.apply(std::move(changed), true);
                            });
    menu.addSeparator();
    MenuButton::addItem(menu, "Off (awake while the agent is open)", !settings.sleepWhenDone, [this] {
        Config changed = services_.config();
        // The chosen minutes stay in the config; only the switch is cleared.
        changed.sleepWhenDone = false;
        services_.apply(std::move(changed), true);
    });
}

void AppsView::fillAddMenu(QMenu& menu)
{
    const std::vector<WatchedApp> apps = services_.addableApps();
    if (apps.empty()) {
        // A disabled line explains the state where the menu would otherwise be empty.
        menu.addAction("No other apps open")->setEnabled(false);
        return;
    }
    // With 25 apps the first 20 are offered. Each action holds its own copy of the app, since the
    // vector is gone once this method returns.
    for (std::size_t i = 0; i < std::min(apps.size(), addableShown); ++i)
        MenuButton::addItem(menu, shown(apps[i].name), false, [this, app = apps[i]] { services_.addWatched(app); });
}

void AppsView::showApprove()
{
    const AutoApprove::Status approve = services_.approveStatus();
    // The warning needs both the status and a callback, because its Change button would do nothing
    // without one.
    const bool shownNow = openAgentSettings_ && approve.on;
    // The divider goes with its row, or two dividers would stand next to each other.
    approveDivider_->setVisible(shownNow);
    approve_->setVisible(shownNow);
    if (!shownNow)
        return;
    approveLine_->setText(shown(approve.endsLine.value_or("Approve everything is on")));
    approveLine_->setTone(approve.problem ? Tone::orange : Tone::secondary);
}

} // namespace quorvello
