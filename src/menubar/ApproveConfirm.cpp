#include "menubar/ApproveConfirm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <utility>

namespace quorvello {

namespace {

struct Choice {
    const char* title;
    AutoApprove::Ends ends;
};

constexpr Choice choices[] = {
    {"When the work finishes", AutoApprove::Ends::work},
    {"In 8 hours", AutoApprove::Ends::time},
    {"When I turn it off", AutoApprove::Ends::manual},
};

} // namespace

ApproveConfirm::ApproveConfirm(AppServices& services, Finished finished, QWidget* parent)
    : QWidget(parent), services_(services), finished_(std::move(finished)), ends_(new QComboBox)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addWidget(new TextLabel("Approve everything?", TextStyle::headline));
    auto* warning = new TextLabel("Claude Code and Codex will run commands, edit files and use the network without "
                                  "asking you, in every project. macOS's own permission prompts still appear.",
                                  TextStyle::callout, Tone::secondary);
    warning->setWordWrap(true);
    column->addWidget(warning);

    auto* picker = new QHBoxLayout;
    picker->setSpacing(8);
    auto* label = new TextLabel("Turns off", TextStyle::body);
    picker->addWidget(label);
    for (const Choice& choice : choices)
        ends_->addItem(choice.title);
    ends_->setAccessibleName("Turns off");
    label->setBuddy(ends_);
    picker->addWidget(ends_, 1);
    column->addLayout(picker);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new Button("Cancel", Button::Style::bordered);
    connect(cancel, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* turnOn = new Button("Turn On", Button::Style::prominent);
    turnOn->setTint(Tone::red);
    connect(turnOn, &QAbstractButton::clicked, this, [this] {
        finish(services_.turnApproveOn(choices[ends_->currentIndex()].ends));
    });
    buttons->addWidget(turnOn);
    column->addLayout(buttons);

    cancel_ = cancel;
    qApp->installEventFilter(this);
}

// Escape is Cancel wherever the focus is in the window that shows the confirmation, before any shortcut of that
// window takes the key (the settings page's Back has Escape too): the key's shortcut check is overridden, and the key
// itself then cancels.
bool ApproveConfirm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto* target = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || !target || !isVisible()
        || target->window() != window())
        return false;
    event->accept();
    if (event->type() == QEvent::KeyPress)
        cancel_->click();
    return true;
}

// The host takes the confirmation away when it hears of it, so it reports only once.
void ApproveConfirm::finish(std::optional<std::string> note)
{
    if (!finished_)
        return;
    const Finished finished = std::exchange(finished_, nullptr);
    finished(std::move(note));
}

} // namespace quorvello
