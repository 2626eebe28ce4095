/*
 * Lays out the alert settings in two sections and keeps them in step with the config and the
 * shared state. The notification and chime rows write to the config through the page's store(),
 * and refresh() reads the chime's values back. The topic goes through the shared state, where an
 * edit waits until saveTopic(). Suggest and Send Test are one button, whose action depends on
 * whether the topic is empty.
 */
#include "settings/AlertsSection.h"

#include "core/Uuid.h"
#include "machine/Sounds.h"
#include "platform/NtfyServer.h"
#include "remote/Notifier.h"

#include <QHBoxLayout>

#include <algorithm>

namespace quorvello {

namespace {

// Each choice's number is the list's size before it is added: 0 for the first, 1 for the second.
// That equals its place in Sounds::standard(), which chimeIndex() looks up and `onPick` uses to
// find the name again.
std::vector<PickerRow::Choice> chimeChoices()
{
    std::vector<PickerRow::Choice> choices;
    for (const std::string_view name : Sounds::standard())
        choices.push_back({static_cast<int>(choices.size()), QString::fromUtf8(name.data(), name.size())});
    return choices;
}

// The chime's place in the list; -1 for a name that is not on it (set by hand), which selects nothing.
int chimeIndex(std::string_view name)
{
    const auto& names = Sounds::standard();
    const auto it = std::ranges::find(names, name);
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

QString publicHost()
{
    return QString::fromUtf8(NtfyServer::publicHost.data(), NtfyServer::publicHost.size());
}

} // namespace

AlertsSection::AlertsSection(PartsPage& parts, const SettingsContext& context)
    : context_(context),
      sound_(new PickerRow("Chime")),
      topic_(new QLineEdit),
      topicAction_(new Button("Suggest", Button::Style::bordered, Button::Size::small)),
      note_(new TextRow("", Tone::secondary))
{
    AppServices& services = context_.services;
    auto* chimes = parts.addSection(new FormSection({}, "When an agent has been quiet for 2 minutes."));
    notify_ = parts.addToggle(chimes, "Notify me when an agent goes idle", &Config::notifyDone);
    // Not made with addToggle() like the row above, because switching it on also plays the chime.
    // Its value is therefore shown by hand in refresh().
    chime_ = chimes->add(new ToggleRow("Play a chime too"));
    chime_->onToggle = [&parts, &services](bool on) {
        parts.store([on](Config& config) { config.doneChime = on; });
        if (on)
            Notifier::play(services.config().chimeSound);
    };
    chimes->add(sound_);
    sound_->onPick = [&parts](int index) {
        const std::string name(Sounds::standard().at(static_cast<std::size_t>(index)));
        // The lambda borrows the local `name`, so this relies on store() running it before it
        // returns.
        parts.store([&name](Config& config) { config.chimeSound = name; });
        Notifier::play(name);
    };

    auto* phone = parts.addSection(
        new FormSection("On Your Phone", "Get the free ntfy app and subscribe to this topic. Alerts go through "
                                             + publicHost() + " as plain text, not encrypted like phone control."));
    auto* field = new QWidget;
    auto* line = new QHBoxLayout(field);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    topic_->setAccessibleName("ntfy topic");
    topic_->setPlaceholderText("ntfy topic (off)");
    line->addWidget(topic_, 1);
    line->addWidget(topicAction_);
    phone->add(new FormRow(field));
    phone->add(note_);

    SettingsState& state = context_.state;
    // Only a person's edit: showing the stored topic in the field is no edit.
    QObject::connect(topic_, &QLineEdit::textEdited, topic_, [&state](const QString& text) {
        state.topic = text.toStdString();
        state.topicDirty = true;
    });
    QObject::connect(topic_, &QLineEdit::returnPressed, topic_, [&state] { state.saveTopic(); });
    QObject::connect(topicAction_, &QAbstractButton::clicked, topicAction_, [this] {
        // Decided at the click from the same test that sets the button's title in refresh(), so
        // the two have to change together.
        if (context_.state.topic.get().empty())
            suggest();
        else
            sendTest();
    });
}

void AlertsSection::refresh()
{
    const Config& config = context_.services.config();
    chime_->showValue(config.doneChime);
    sound_->setVisible(config.doneChime);
    sound_->showValue(chimeChoices(), chimeIndex(config.chimeSound));

    const SettingsState& state = context_.state;
    const QString topic = QString::fromStdString(state.topic.get());
    // While a person types, the state already holds the field's text and nothing is set. Setting
    // it anyway would move the cursor to the end on each refresh.
    if (topic_->text() != topic)
        topic_->setText(topic);
    topicAction_->setText(state.topic.get().empty() ? "Suggest" : "Send Test");
    const auto& note = state.note.get();
    note_->setVisible(note.has_value());
    note_->label()->setText(QString::fromStdString(note.value_or("")));
}

void AlertsSection::suggest()
{
    SettingsState& state = context_.state;
    state.topic = "quorvello-" + Uuid::lowercaseDigits(12);
    // Marked as unsaved just as a typed topic is, then saved at once without waiting for Return.
    state.topicDirty = true;
    state.saveTopic();
}

void AlertsSection::sendTest()
{
    SettingsState& state = context_.state;
    // Saved first, so that a topic just typed is stored before the test goes to it. The callback
    // below holds the shared state, not this section.
    state.saveTopic();
    test_ = Notifier::push(context_.loop, state.topic.get(), std::string(testTitle), std::string(testBody),
                           [&state](bool accepted) {
                               state.note = accepted ? "Sent. Check the ntfy app on your phone."
                                                     : "Couldn't reach " + std::string(NtfyServer::publicHost)
                                                           + ". Check the topic and your connection.";
                           });
}

} // namespace quorvello
