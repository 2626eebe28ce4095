/*
 * Builds the rows for version, setup, shortcuts, recent sessions and removal once, then fills in
 * what can change at each `refresh`. The constructor leaves the version, the setup state and the
 * sessions unset, so `refresh` has to run before they show anything current. Button handlers do
 * not touch the labels: removal puts its outcome in `context_.state.note`, and `refresh` reads it
 * from there. Session rows are the exception to the fixed layout, since `showSessions` replaces
 * them when their text differs.
 */
#include "settings/AboutSection.h"

#include "commands/Intents.h"
#include "core/Text.h"
#include "host/Host.h"
#include "settings/RecentSessions.h"

#include <QVBoxLayout>

namespace quorvello {

namespace {

constexpr int sessionLineSpacing = 2;

constexpr const char* setupHelp =
    "Setup adds a rule that lets programs running as you switch sleep, Low Power Mode and Time Machine without a "
    "password, and nothing else. It stops accidental changes, not a malicious program on your account.";

} // namespace

AboutSection::AboutSection(PartsPage& page, const SettingsContext& context)
    : context_(context),
      version_(new ValueRow("Version")),
      setup_(new QStackedWidget),
      done_(new TextLabel("Done", TextStyle::body, Tone::secondary)),
      setUp_(new Button("Set Up…", Button::Style::bordered, Button::Size::small)),
      sessions_(new FormSection("Recent Lid-Closed Sessions")),
      note_(new TextRow("", Tone::secondary))
{
    AppServices& services = context_.services;
    auto* about = page.addSection(new FormSection);
    about->add(version_);
    done_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Both widgets share one place in the row, and `refresh` picks which of them is seen.
    setup_->addWidget(done_);
    setup_->addWidget(setUp_);
    about->add(new FormRow("Setup", setup_))->setToolTip(setupHelp);
    QObject::connect(setUp_, &QAbstractButton::clicked, setUp_,
                     [&services] { services.runSetup(); });
    const std::vector<std::string> actions{std::string(KeepAwakeIntent::title), std::string(LetSleepIntent::title),
                                           std::string(StatusIntent::title)};
    auto* shortcuts = about->add(new ValueRow("Shortcuts"));
    // The count comes from the list itself, so the three titles above read "3 actions" and the
    // tooltip cannot disagree with it.
    shortcuts->showValue(QString::fromStdString(std::to_string(actions.size()) + " actions"));
    shortcuts->setToolTip(QString::fromStdString(Text::joined(actions, ", ")));

    page.addSection(sessions_);

    auto* removal = page.addSection(new FormSection({}, "Puts everything back and removes Quorvello's helper."));
    auto* remove = new Button("Remove Quorvello…", Button::Style::plain);
    remove->setTone(Tone::red);
    remove->setFillsWidth(Qt::AlignLeft);
    removal->add(new FormRow(remove));
    removal->add(note_);
    QObject::connect(remove, &QAbstractButton::clicked, remove, [this] {
        // A returned text means failure and becomes the note; without one, the note is `removed`.
        const auto failure = context_.ui.whilePinned([this] { return context_.services.uninstallHelper(); });
        context_.state.note = failure.value_or(std::string(removed));
    });
}

void AboutSection::refresh()
{
    const AppServices& services = context_.services;
    version_->showValue(QString::fromStdString(services.appVersion().value_or("—")));
    if (services.setupReady())
        setup_->setCurrentWidget(done_);
    else
        setup_->setCurrentWidget(setUp_);
    showSessions();
    const auto& note = context_.state.note.get();
    // An empty note hides the whole row, so no blank line stays under the removal button.
    note_->setVisible(note.has_value());
    note_->label()->setText(QString::fromStdString(note.value_or("")));
}

// The rows are made again only when what they say changes.
void AboutSection::showSessions()
{
    // The labels are made relative to this time, so a row's text may change although the session
    // itself has not. That is why the comparison below looks at the finished texts rather than at
    // the sessions.
    const Time now = Host::current().clock->now();
    std::vector<Listed> listed;
    for (const auto& session : RecentSessions::newestFirst(context_.services.lidClosedSessions()))
        listed.push_back({RecentSessions::label(session, now), RecentSessions::sessionLine(session)});
    // Visibility is set before the early return: on the first call with no sessions the empty list
    // equals the initial `listed_`, and the section would otherwise stay visible with only its
    // title.
    sessions_->setVisible(!listed.empty());
    if (listed == listed_)
        return;
    listed_ = std::move(listed);
    for (FormRow* row : sessionRows_) {
        // `deleteLater` destroys the row only when control is back in the event loop, so the row
        // is hidden at once to keep it from showing beside its replacement.
        row->hide();
        row->deleteLater();
    }
    // The pointers are dropped here because the rows they name are about to be destroyed; the loop
    // below fills the list again.
    sessionRows_.clear();
    // A summary and its date and agent rarely fit side by side in the popover's width: the summary goes under them,
    // on as many lines as it needs, so that neither squeezes the other.
    for (const Listed& entry : listed_) {
        auto* content = new QWidget;
        // Given `content` as its parent, the layout installs itself there, and the labels added to
        // it become children of `content`. Deleting `content` therefore deletes them too.
        auto* lines = new QVBoxLayout(content);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(sessionLineSpacing);
        auto* when = new TextLabel(QString::fromStdString(entry.label), TextStyle::body);
        when->setOneLine();
        lines->addWidget(when);
        auto* summary = new TextLabel(QString::fromStdString(entry.line), TextStyle::body, Tone::secondary);
        summary->setWordWrap(true);
        lines->addWidget(summary);
        sessionRows_.push_back(sessions_->add(new FormRow(content)));
    }
}

} // namespace quorvello
