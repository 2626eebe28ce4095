#include "menubar/ApproveConfirm.h"

#include <QHBoxLayout>
#include <QShortcut>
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

    // Escape is Cancel wherever the focus is in the window that shows the confirmation.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cancel, &QAbstractButton::click);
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
