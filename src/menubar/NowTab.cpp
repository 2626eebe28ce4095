/*
 * Builds a tab as a fixed column of parts and keeps it in step with the services. refresh reads
 * the current state, updates the card and the mode picker in place, and rebuilds the tiles, the
 * notice and the actions only when the small struct describing each differs from the one shown
 * last. Rebuilt parts sit in slots that fill empties and fills again. Clicks either call the
 * services or change local state such as confirming_, followed by redraw. Both menus are filled
 * just before they open.
 */
#include "menubar/NowTab.h"

#include "core/Numbers.h"
#include "host/Host.h"
#include "menubar/ApproveConfirm.h"
#include "menubar/Controls.h"
#include "menubar/MenuButton.h"
#include "menubar/NoticeRow.h"
#include "menubar/NowNotices.h"
#include "menubar/PresetTip.h"
#include "menubar/Tile.h"
#include "menubar/TimerMenu.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quorvello {

namespace {

constexpr double actionSymbolPoints = 13;
constexpr double confirmOpacity = 0.6;

// The confirmation's place: 12 points of padding over a rounded rectangle of the quaternary colour at 60 %.
class ConfirmBox final : public QWidget {
public:
    // Adding the content to the layout makes it a child of the box, so it is deleted along with
    // it.
    explicit ConfirmBox(QWidget* content)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(NowTab::confirmPadding, NowTab::confirmPadding, NowTab::confirmPadding,
                                   NowTab::confirmPadding);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Tones::color(Tone::quaternary, palette());
        // The factor is applied to the alpha the colour already has: 0.1 would become 0.06.
        fill.setAlphaF(static_cast<float>(fill.alphaF() * confirmOpacity));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), NowTab::confirmCorner, NowTab::confirmCorner);
        painter.fillPath(shape, fill);
    }
};

// A slot starts hidden, so that while empty it takes neither room nor spacing in the column. fill
// relies on the layout set here.
QWidget* slotWidget()
{
    auto* slot = new QWidget;
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    slot->hide();
    return slot;
}

// "Pair" without a phone remote or a paired phone, else "Paired", "3 paired" while it is on, "Off" otherwise.
std::string phoneState(const std::optional<PhonePairing>& remote)
{
    // The number of phones is looked at before the switch, so a remote that is on without a phone
    // still reads "Pair".
    if (!remote || remote->phones == 0)
        return "Pair";
    if (!remote->enabled)
        return "Off";
    const auto count = static_cast<long long>(remote->phones);
    return count == 1 ? "Paired" : Numbers::integer(count) + " paired";
}

QString shown(std::string_view text)
{
    // A string_view need not end in a zero byte, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// The widgets are made without a parent and get the tab as theirs when the column takes them in.
// The menus are in no layout, so they are given the tab directly. ui and loop are kept as
// references and must outlive the tab.
NowTab::NowTab(AppServices& services, UIState& ui, Loop& loop, std::function<void()> openPhone, QWidget* parent)
    : LiveView(services, parent),
      ui_(ui),
      loop_(loop),
      openPhone_(std::move(openPhone)),
      card_(new NowCard),
      modes_(new EqualSegments<Mode>({{Mode::off, shown(shownName(Mode::off))},
                                      {Mode::auto_, shown(shownName(Mode::auto_))},
                                      {Mode::on, shown(shownName(Mode::on))}},
                                     [this](const Mode& mode) { pickMode(mode); })),
      note_(new TextLabel("", TextStyle::callout, Tone::secondary)),
      presetMenu_(new QMenu(this)),
      timerMenu_(new QMenu(this)),
      tilesSlot_(slotWidget()),
      noticeSlot_(slotWidget()),
      actionsSlot_(slotWidget())
{
    setObjectName("NowTab");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(card_);
    column->addWidget(modes_);
    column->addWidget(tilesSlot_);
    note_->setWordWrap(true);
    note_->hide();
    column->addWidget(note_);
    column->addWidget(noticeSlot_);
    column->addWidget(actionsSlot_);
    // The menus are filled as they open, from what holds then.
    connect(presetMenu_, &QMenu::aboutToShow, this, [this] { fillPresetMenu(); });
    connect(timerMenu_, &QMenu::aboutToShow, this, [this] { fillTimerMenu(); });
}

void NowTab::refresh()
{
    card_->setContent(NowFigures::card(services_));
    const Config& settings = services_.config();
    modes_->setValue(settings.mode);
    modes_->setToolTip(QString::fromStdString(services_.modeLine()));

    TilesLook tiles{.confirming = confirming_,
                    .approve = services_.approveStatus(),
                    .phone = phoneState(services_.phoneRemote()),
                    .preset = services_.hasLid() ? std::optional(settings.preset) : std::nullopt};
    // tilesLook_ is empty at first and so differs from any look, which makes the first refresh
    // build the tiles. The actions row works the same way.
    if (tiles != tilesLook_)
        showTiles(tiles);
    // Handed over at each refresh without a comparison here, because showNotice compares for
    // itself and has to pass on the newest action even when the text is the same.
    showNotice(NowNotices::top(services_, ui_));
    // Mode::on shows the row even when nothing is being held. In the other modes a hold shows it,
    // without the timer button.
    const bool always = settings.mode == Mode::on;
    ActionsLook actions{.shown = always || services_.holding(),
                        .timer = always,
                        .timed = services_.alwaysLeft().has_value()};
    if (actions != actionsLook_)
        showActions(actions);
}

void NowTab::hideEvent(QHideEvent* event)
{
    LiveView::hideEvent(event);
    // Only the flag is reset here. The next refresh finds that it differs from tilesLook_ and puts
    // the tiles back.
    confirming_ = false;
    showNote(std::nullopt);
}

void NowTab::pickMode(Mode mode)
{
    // Mode::on goes through stayAwake without a number of minutes, the call the timer menu makes
    // with one. The other modes are a plain change of the config.
    if (mode == Mode::on) {
        services_.stayAwake(std::nullopt);
        return;
    }
    // A copy of the whole config is changed in one field and applied, so the other settings stay
    // as they are.
    Config settings = services_.config();
    settings.mode = mode;
    services_.apply(std::move(settings), true);
}

void NowTab::fill(QWidget& slot, QWidget* content)
{
    QLayout* layout = slot.layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        // A widget taken out of the layout is still a child of the slot and would stay on screen
        // until it is deleted, so it is hidden first. The deletion waits because fill can run
        // inside a click on that very widget.
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (content)
        layout->addWidget(content);
    slot.setVisible(content != nullptr);
}

void NowTab::showTiles(const TilesLook& look)
{
    tilesLook_ = look;
    fill(*tilesSlot_, look.confirming ? confirmation() : tiles(look));
}

QWidget* NowTab::tiles(const TilesLook& look)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(tileSpacing);

    const AutoApprove::Status& approve = look.approve;
    // The on flag decides the symbol and the orange tone, while a problem only turns "On" into
    // "Needs you".
    auto* approveTile = new Tile(approve.on ? "checkmark.shield.fill" : "checkmark.shield", "Approve all",
                                 !approve.on ? "Off" : approve.problem ? "Needs you" : "On",
                                 approve.on ? std::optional(Tone::orange) : std::nullopt);
    approveTile->setToolTip(
        !approve.on ? "Let Claude Code and Codex run without asking, until the work finishes"
                    : QString::fromStdString(
                          approve.endsLine.value_or("Claude Code and Codex run without asking. Click to turn off.")));
    connect(approveTile, &QAbstractButton::clicked, this, [this] { approveClicked(); });
    layout->addWidget(approveTile, 1);

    auto* phone = new Tile("iphone", "Phone", QString::fromStdString(look.phone), std::nullopt);
    phone->setToolTip("Check on it, wake it or let it sleep from your phone");
    connect(phone, &QAbstractButton::clicked, this, [this] {
        if (openPhone_)
            openPhone_();
    });
    layout->addWidget(phone, 1);

    // Without a lid there is no preset, and the two remaining tiles share the width.
    if (look.preset) {
        auto* lid = new Tile("laptopcomputer", "Lid shut", shown(shownName(*look.preset)), std::nullopt);
        lid->setToolTip(shown(presetTip(*look.preset)));
        connect(lid, &QAbstractButton::clicked, this, [this, lid] { popUp(*presetMenu_, *lid); });
        layout->addWidget(lid, 1);
    }
    return row;
}

QWidget* NowTab::confirmation()
{
    // confirming_ is cleared before redraw so that the tiles come back. fill deletes the
    // confirmation later, which lets this callback finish while its owner still exists. When no
    // note comes with it, a note already showing stays.
    return new ConfirmBox(new ApproveConfirm(services_, [this](std::optional<std::string> note) {
        confirming_ = false;
        if (note)
            showNote(std::move(note));
        redraw();
    }));
}

// Off without a problem: the confirmation first. On, or waiting to be put back: off at once, and its sentence.
void NowTab::approveClicked()
{
    // Read again at the click, since the tile was built from the status of an earlier refresh.
    const AutoApprove::Status approve = services_.approveStatus();
    if (!approve.on && !approve.problem) {
        confirming_ = true;
        redraw();
        return;
    }
    showNote(services_.turnApproveOff());
}

// A note stays 6 seconds from when it shows; a newer note takes its place and its own 6 seconds.
void NowTab::showNote(std::optional<std::string> note)
{
    approveNote_ = std::move(note);
    note_->setText(QString::fromStdString(approveNote_.value_or("")));
    note_->setVisible(approveNote_.has_value());
    // Replacing noteEnds_ lets go of the previous note's timer: a second note shown 4 seconds
    // after the first stays until second 10, not until second 6. Without a note no timer is left
    // running.
    noteEnds_ = approveNote_ ? ScopedTask(loop_.after(noteLasts, [this] { showNote(std::nullopt); })) : ScopedTask();
}

// The row stays while its text and button do, so that a click on its button is never lost to a rebuild; its action
// is the newest.
void NowTab::showNotice(std::optional<Notice> notice)
{
    // The look leaves out the action, since two std::function objects can't be compared. It is
    // taken before the notice is moved into the row below.
    const NoticeLook look = notice ? NoticeLook{notice->text, notice->button, notice->warning} : NoticeLook{};
    if (look == noticeLook_) {
        if (notice && noticeRow_)
            noticeRow_->setAction(std::move(notice->action));
        return;
    }
    noticeLook_ = look;
    // With no notice the row is null, and fill then empties and hides the slot.
    noticeRow_ = notice ? new NoticeRow(std::move(*notice)) : nullptr;
    fill(*noticeSlot_, noticeRow_);
}

void NowTab::showActions(const ActionsLook& look)
{
    actionsLook_ = look;
    // Passing no content removes the old buttons and hides the slot.
    if (!look.shown) {
        fill(*actionsSlot_, nullptr);
        return;
    }
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(actionSpacing);
    auto* sleep = new Button("Sleep Now", Button::Style::bordered);
    sleep->setSymbol("moon.fill", actionSymbolPoints);
    sleep->setToolTip("Let it sleep now. Agents can't keep it awake again until you open the lid.");
    connect(sleep, &QAbstractButton::clicked, this, [this] { services_.sleepNow(); });
    layout->addWidget(sleep, 0, Qt::AlignVCenter);
    if (look.timer) {
        // A running timer changes only the title; the button opens the same menu either way.
        auto* timer = new Button(look.timed ? "Change Timer" : "Set a Timer", Button::Style::bordered);
        timer->setToolTip("How long to stay awake");
        connect(timer, &QAbstractButton::clicked, this, [this, timer] { popUp(*timerMenu_, *timer); });
        layout->addWidget(timer, 0, Qt::AlignVCenter);
    }
    // The stretch takes the spare width, which keeps the buttons together at the start of the row.
    layout->addStretch(1);
    fill(*actionsSlot_, row);
}

void NowTab::popUp(QMenu& menu, QWidget& under)
{
    // The menu opens with its corner at the lower left of the button, in screen coordinates. popup
    // returns at once, so the click handler does not wait for a choice.
    menu.popup(under.mapToGlobal(QPoint(0, under.height())));
}

void NowTab::fillPresetMenu()
{
    // The menu is filled at each opening, so without clearing it the presets would pile up.
    presetMenu_->clear();
    const Preset current = services_.config().preset;
    for (const Preset preset : allCases<Preset>())
        MenuButton::addItem(*presetMenu_, shown(shownName(preset)), preset == current, [this, preset] {
            // The config is read when the preset is chosen, not when the menu opened, so settings
            // changed in between are not overwritten with old values.
            Config settings = services_.config();
            settings.preset = preset;
            services_.apply(std::move(settings), true);
        });
}

// The times of day are fixed as the menu opens; the minutes to them are counted when one is chosen.
void NowTab::fillTimerMenu()
{
    timerMenu_->clear();
    for (const auto& choice : TimerMenu::build(Host::current().clock->now())) {
        // An empty entry in the list stands for a separator.
        if (!choice) {
            timerMenu_->addSeparator();
            continue;
        }
        QAction* action = timerMenu_->addAction(Controls::literalTitle(QString::fromStdString(choice->label)));
        // The choice is copied because the loop's list is gone by the time the action runs. If the
        // menu opens at 14:00 and 15:00 is chosen at 14:10, the clock is asked again and 50
        // minutes are left, not 60.
        connect(action, &QAction::triggered, this, [this, chosen = *choice] {
            services_.stayAwake(chosen.minutesWhenChosen(Host::current().clock->now()));
        });
    }
}

} // namespace quorvello
