/*
 * Builds the step's widgets once and redraws them from `connections_`. Showing the step starts a
 * check, and a Connect button starts a connect; both report through the subscription, which calls
 * showState(). Nothing else changes the rows or the note, so a new piece of state has to be shown
 * there too.
 */
#include "settings/ConnectStep.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvello {

namespace {

constexpr double checkPoints = 13;
constexpr double phonePoints = 13;

} // namespace

ConnectStep::ConnectStep(AppServices& services, Loop& loop, FirstRunCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      connections_(services, loop),
      callbacks_(std::move(callbacks)),
      note_(new TextLabel("", TextStyle::caption, Tone::secondary))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new TextLabel("Connect your agents", TextStyle::headline));
    auto* why = new TextLabel("So Quorvello knows when they're working, waiting for you, or done.",
                              TextStyle::subheadline, Tone::secondary);
    why->setWordWrap(true);
    layout->addWidget(why);
    auto* list = new QVBoxLayout;
    list->setSpacing(8);
    // `rows_` has 3 places and is indexed without a check, so it must be at least as long as the
    // list of agents.
    for (std::size_t i = 0; i < AgentConnect::agents.size(); ++i)
        list->addWidget(row(AgentConnect::agents[i], rows_[i]));
    layout->addLayout(list);
    note_->setWordWrap(true);
    layout->addWidget(note_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* phone = new Button("Pair your phone", Button::Style::plain);
    phone->setSymbol("iphone", phonePoints);
    phone->setTone(Tone::accent);
    phone->setFillsWidth(Qt::AlignLeft);
    connect(phone, &QAbstractButton::clicked, this, [this] {
        callbacks_.done();
        callbacks_.openPhoneSettings();
    });
    layout->addWidget(phone);
    auto* done = new Button("Done", Button::Style::prominent, Button::Size::large);
    done->setFillsWidth(Qt::AlignHCenter);
    connect(done, &QAbstractButton::clicked, this, [this] { callbacks_.done(); });
    layout->addWidget(done);

    // `changes_` is declared after `connections_` and so is destroyed first, which ends the
    // subscription before the object it watches goes. The direct call below gives the widgets a
    // first state without waiting for a change.
    changes_ = connections_.subscribe([this] { showState(); });
    showState();
}

// Fills `parts` with the widgets that showState() changes later. The returned line has no parent
// until the caller adds it to a layout.
QWidget* ConnectStep::row(AgentConnect::Agent agent, Row& parts)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new TextLabel(QString::fromUtf8(AgentConnect::title(agent)), TextStyle::subheadline));
    parts.notFound = new TextLabel("not found", TextStyle::caption, Tone::secondary);
    row->addWidget(parts.notFound);
    row->addStretch(1);
    parts.connected = new SymbolView("checkmark.circle.fill", checkPoints, Tone::accent);
    parts.connected->setToolTip("Connected");
    parts.connected->setAccessibleName("Connected");
    row->addWidget(parts.connected);
    parts.connect = new Button("Connect", Button::Style::bordered, Button::Size::small);
    connect(parts.connect, &QAbstractButton::clicked, this, [this, agent] { connections_.connect(agent); });
    row->addWidget(parts.connect);
    return line;
}

void ConnectStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The check does not hold up the showing: the rows keep what was last known until its result
    // arrives.
    connections_.reload();
}

// Redraws everything whichever value changed, so it must give the same picture however often it
// runs.
void ConnectStep::showState()
{
    const AgentConnect::Links& links = connections_.links.get();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // "not found" and Connect do not exclude each other: an agent neither installed nor
        // connected shows both. The check mark and Connect do, as both follow `connected`.
        rows_[i].notFound->setVisible(!links[i].installed);
        rows_[i].connected->setVisible(links[i].connected);
        rows_[i].connect->setVisible(!links[i].connected);
        rows_[i].connect->setEnabled(!connections_.working.get());
    }
    const auto& note = connections_.note.get();
    note_->setText(QString::fromStdString(note.value_or("")));
    note_->setVisible(note.has_value());
}

} // namespace quorvello
