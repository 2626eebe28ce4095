// The Agents tab: "Approve everything" with its confirmation, the Full Disk Access pane, a row per agent that
// connects it, and the tools: the setup prompt, the command-line link and the settings file.
#include "commands/SetupPrompt.h"
#include "menubar/ApproveConfirm.h"
#include "menubar/Symbol.h"
#include "settings/PageParts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <array>

namespace quorvello {

namespace {

constexpr std::string_view fullDiskAccessPane =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
constexpr std::string_view installPrompt = "Quorvello needs your password to install the quorvello command.";
constexpr int confirmMargin = 4;
constexpr double checkPoints = 13;

QString text(std::string_view text)
{
    // A string view need not end in a null character, so its length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

Button* formButton(const QString& title)
{
    return new Button(title, Button::Style::bordered, Button::Size::small);
}

// A row of content laid out by the caller.
QHBoxLayout* contentRow(FormSection* section)
{
    // The row is already in the section when its layout is returned. The caller fills the layout
    // afterwards, and each widget added to it becomes a child of `content`.
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    section->add(new FormRow(content));
    return line;
}

// Builds its three sections once, in the constructor, and from then on only changes what their
// widgets show. A click handler calls a service or writes the shared state; refresh() reads both
// back and sets the widgets from them, so no handler has to update a label or a button itself.
class AgentsSections final : public PagePart {
public:
    // `agentNote_` starts as the sentence already there, so one left from before this page was
    // made does not count as new and is not copied into the page's note.
    AgentsSections(PartsPage& page, const SettingsContext& context)
        : context_(context), state_(context.state), agentNote_(context.state.agents.note.get())
    {
        approvals(page.addSection(new FormSection(
            "Approvals", "Covers Claude Code and Codex in every project. macOS permission prompts can't be clicked for "
                         "you; Full Disk Access stops most of them.")));
        auto* rows = page.addSection(
            new FormSection({}, "Lets your agent keep the Mac awake and change settings. Claude Code also tells "
                                "Quorvello when it's working, waiting for you, or done."));
        // `agentRows_` has 3 places and is indexed without a check, so it has to grow along with
        // `AgentConnect::agents`.
        for (std::size_t i = 0; i < AgentConnect::agents.size(); ++i)
            connectRow(rows, AgentConnect::agents[i], agentRows_[i]);
        tools(page.addSection(new FormSection));
    }

    void refresh() override
    {
        showApprovals();
        // The links are matched to the rows by position alone: `links[i]`, `agentRows_[i]` and
        // `AgentConnect::agents[i]` must mean the same agent.
        const AgentConnect::Links& links = state_.agents.links.get();
        for (std::size_t i = 0; i < agentRows_.size(); ++i) {
            const bool connected = links[i].connected;
            agentRows_[i].check->setVisible(connected);
            agentRows_[i].connect->setText(connected ? "Reconnect" : "Connect");
            agentRows_[i].connect->setEnabled(!state_.agents.working.get());
        }
        // A connect's sentence becomes the page's note as it comes.
        if (const auto& said = state_.agents.note.get(); said != agentNote_) {
            // Remembered before it is copied, so each new sentence is copied once. Without this,
            // every refresh would put the old sentence back over a later note, such as the one
            // from Copy. A cleared sentence is remembered too, but leaves the page's note as it
            // is.
            agentNote_ = said;
            if (said)
                state_.note = *said;
        }
        // This uses the answer kept in the shared state; the service is asked again only after an
        // install.
        if (state_.cliInstalled.get())
            cli_->setCurrentWidget(installed_);
        else
            cli_->setCurrentWidget(install_);
        // Read after the agents' sentence has been copied, so a new one shows in this same
        // refresh. With no note the row is hidden, not left blank.
        const auto& note = state_.note.get();
        note_->setVisible(note.has_value());
        note_->label()->setText(QString::fromStdString(note.value_or("")));
    }

private:
    // The widgets of one agent that refresh() changes, filled in by connectRow(). They belong to
    // their parent widgets, not to this struct.
    struct AgentRow {
        SymbolView* check;
        Button* connect;
    };

    // Adds the confirmation's row, the switch's row, the problem's row and the Full Disk Access
    // row, in that order. The first three are shown or hidden by showApprovals(); the last one
    // stays.
    void approvals(FormSection* section)
    {
        auto* host = new QWidget;
        // The host is empty until a confirmation is asked for. The layout is kept so that
        // showApprovals() can put one in at the same place in the section.
        confirmHost_ = new QVBoxLayout(host);
        confirmHost_->setContentsMargins(0, confirmMargin, 0, confirmMargin);
        confirmRow_ = section->add(new FormRow(host));

        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(0, 0, 0, 0);
        auto* labels = new QVBoxLayout;
        labels->setSpacing(2);
        labels->addWidget(new TextLabel("Approve everything automatically", TextStyle::body));
        approveCaption_ = new TextLabel("", TextStyle::caption);
        labels->addWidget(approveCaption_);
        line->addLayout(labels, 1);
        approve_ = new Switch;
        approve_->setAccessibleName("Approve everything automatically");
        line->addWidget(approve_, 0, Qt::AlignVCenter);
        approveRow_ = section->add(new FormRow(content));
        // `clicked` comes only from a person's click, whereas `toggled` would also come from the
        // setChecked() in showApprovals() and would ask for the confirmation or turn approval off
        // on a mere refresh. Switching on only asks for the confirmation here; switching off acts
        // at once.
        QObject::connect(approve_, &QAbstractButton::clicked, approve_, [this](bool on) {
            if (on)
                state_.approveConfirm = true;
            else
                state_.note = context_.services.turnApproveOff();
        });

        auto* problem = new QWidget;
        auto* problemLine = new QHBoxLayout(problem);
        problemLine->setContentsMargins(0, 0, 0, 0);
        problem_ = new TextLabel("", TextStyle::caption, Tone::orange);
        problem_->setWordWrap(true);
        problemLine->addWidget(problem_, 1, Qt::AlignTop);
        auto* tryAgain = formButton("Try Again");
        problemLine->addWidget(tryAgain, 0, Qt::AlignTop);
        problemRow_ = section->add(new FormRow(problem));
        // Trying again means turning approval off once more; what comes back replaces the page's
        // note.
        QObject::connect(tryAgain, &QAbstractButton::clicked, tryAgain,
                         [this] { state_.note = context_.services.turnApproveOff(); });

        auto* grant = formButton("Grant Full Disk Access…");
        section->add(new FormRow("macOS permission prompts", grant));
        QObject::connect(grant, &QAbstractButton::clicked, grant,
                         [this] { context_.services.openURL(std::string(fullDiskAccessPane)); });
    }

    // The confirmation stands in for the switch while it is asked for; made anew each time, as it reports once.
    void showApprovals()
    {
        const bool confirming = state_.approveConfirm.get();
        if (confirming && !confirm_) {
            // A confirmation that ends without a note leaves the page's note alone. In both cases
            // the request is cleared, and a later refresh takes the view away; the callback does
            // not delete it, as it is called by that very view.
            confirm_ = new ApproveConfirm(context_.services, [this](std::optional<std::string> note) {
                if (note)
                    state_.note = std::move(note);
                state_.approveConfirm = false;
            });
            confirmHost_->addWidget(confirm_);
        } else if (!confirming && confirm_) {
            // Hidden now but deleted from the event loop, because the confirmation's own callback
            // may still be running. The pointer is cleared so that the next request makes a new
            // one.
            confirm_->hide();
            confirm_->deleteLater();
            confirm_ = nullptr;
        }
        confirmRow_->setVisible(confirming);
        approveRow_->setVisible(!confirming);

        const AutoApprove::Status status = context_.services.approveStatus();
        // The switch follows the real status, not the last click. After a click to switch on, it
        // goes back to off here until approval is in fact on, so a confirmation that was turned
        // down needs no undoing.
        approve_->setChecked(status.on);
        // While approval is on, the caption is the line on when it ends, or plain "On" if the
        // status has none.
        approveCaption_->setText(status.on ? QString::fromStdString(status.endsLine.value_or("On"))
                                           : "Risky: agents never ask before acting");
        approveCaption_->setTone(status.on ? Tone::red : Tone::secondary);
        // The problem waits while the confirmation is up and comes back after it if the status
        // still reports it.
        problemRow_->setVisible(status.problem && !confirming);
        problem_->setText(QString::fromStdString(status.problem.value_or("")));
    }

    // One agent: its title, a check mark while it is connected, and Connect (Reconnect once connected), which
    // runs its connect action; every connect button waits while one runs.
    void connectRow(FormSection* section, AgentConnect::Agent agent, AgentRow& row)
    {
        QHBoxLayout* line = contentRow(section);
        // Closer than the 8 that contentRow() sets, to keep the check mark near the title; the
        // stretch below pushes the button to the far edge.
        line->setSpacing(4);
        line->addWidget(new TextLabel(text(AgentConnect::title(agent)), TextStyle::body));
        row.check = new SymbolView("checkmark.circle.fill", checkPoints, Tone::accent);
        row.check->setToolTip("Connected");
        row.check->setAccessibleName("Connected");
        line->addWidget(row.check);
        line->addStretch(1);
        row.connect = formButton("Connect");
        line->addWidget(row.connect);
        QObject::connect(row.connect, &QAbstractButton::clicked, row.connect,
                         [this, agent] { state_.agents.connect(agent); });
    }

    void tools(FormSection* section)
    {
        auto* copy = formButton("Copy");
        section->add(new FormRow("Setup prompt", copy));
        QObject::connect(copy, &QAbstractButton::clicked, copy, [this] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text(setupPrompt));
            state_.note = "Copied. Paste it into Claude or Codex and it sets Quorvello up with you.";
        });

        // A stack shows one of its widgets at a time but takes its size from the largest, so the
        // row keeps its size when "Install…" gives way to "Installed".
        cli_ = new QStackedWidget;
        installed_ = new TextLabel("Installed", TextStyle::body, Tone::secondary);
        install_ = formButton("Install…");
        installed_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cli_->addWidget(installed_);
        cli_->addWidget(install_);
        section->add(new FormRow("quorvello command", cli_));
        QObject::connect(install_, &QAbstractButton::clicked, install_, [this] {
            // The install runs inside whilePinned(), which hands its result back: a sentence if it
            // failed, otherwise nothing.
            const auto failure = context_.ui.whilePinned(
                [this] { return context_.services.installCli(std::string(installPrompt)); });
            if (failure)
                state_.note = *failure;
            // Asked anew after a failure as well as a success, so the row shows what is there and
            // does not infer it from the result.
            state_.cliInstalled = context_.services.cliInstalled();
        });

        auto* reveal = formButton("Show in Finder");
        section->add(new FormRow("Settings file", reveal));
        QObject::connect(reveal, &QAbstractButton::clicked, reveal,
                         [this] { context_.services.reveal(context_.services.settingsFile()); });

        // The last row of the last section shows the outcome of the actions in all three sections.
        note_ = section->add(new TextRow("", Tone::secondary));
    }

    const SettingsContext context_;
    // The context holds the state by reference, so this is the shared state even though the
    // context itself is copied.
    SettingsState& state_;
    FormRow* confirmRow_ = nullptr;
    QVBoxLayout* confirmHost_ = nullptr;
    // Null while no confirmation is up; showApprovals() relies on this to make just one per
    // request.
    ApproveConfirm* confirm_ = nullptr;
    FormRow* approveRow_ = nullptr;
    Switch* approve_ = nullptr;
    TextLabel* approveCaption_ = nullptr;
    FormRow* problemRow_ = nullptr;
    TextLabel* problem_ = nullptr;
    std::array<AgentRow, 3> agentRows_{};
    // The agents' sentence that refresh() last saw, kept to tell a new one from one already
    // copied.
    std::optional<std::string> agentNote_;
    QStackedWidget* cli_ = nullptr;
    TextLabel* installed_ = nullptr;
    Button* install_ = nullptr;
    TextRow* note_ = nullptr;
};

} // namespace

// The page is handed over as a plain pointer and nothing here keeps it, so the caller has to give
// it an owner.
FormPage* agentsPage(const SettingsContext& context)
{
    auto* page = new PartsPage(context);
    page->add<AgentsSections>();
    return page;
}

} // namespace quorvello
