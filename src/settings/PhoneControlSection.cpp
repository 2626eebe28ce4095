/*
 * Pairs, lists and revokes phones by calling the remote and then showing what its record says.
 * Clicks end in pair(), revoke(), revokeAll(), switchOff() or closePairing(), which change the
 * remote or pairing_ and then call refresh(); the remote's own changes lead there too. refresh()
 * picks between the introduction and the managed sections and updates their widgets from the
 * record. The state kept here is the open pairing and whether the last attempt was refused.
 */
#include "settings/PhoneControlSection.h"

#include "core/RelativeDate.h"
#include "host/Host.h"
#include "menubar/Symbol.h"
#include "remote/RemoteControl.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvello {

namespace {

constexpr int introSpacing = 10;
constexpr double symbolPoints = 34;

// The size is passed on because a string_view need not end in a null character.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

TextLabel* centredText(const QString& words, TextStyle style, Tone tone)
{
    auto* label = new TextLabel(words, style, tone);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

Button* destructive(const QString& title)
{
    auto* button = new Button(title, Button::Style::plain);
    button->setTone(Tone::red);
    return button;
}

// A row leaves its section at once, and is deleted once the click that may have removed it is over.
void discard(QWidget* row)
{
    row->hide();
    row->setParent(nullptr);
    row->deleteLater();
}

std::string usedLine(const PairedPhone& phone, Time now)
{
    if (!phone.lastSeen)
        return "Not used yet";
    return "Used " + RelativeDate::text(fromUnixSeconds(*phone.lastSeen), now, RelativeDate::Position::inSentence);
}

} // namespace

// The content widget has to exist before the FormRow base is built and be at hand again in the
// constructor's body, so it is made here and handed to the private constructor.
PhoneRow::PhoneRow(std::string id, QWidget* parent) : PhoneRow(std::move(id), new QWidget, parent) {}

PhoneRow::PhoneRow(std::string id, QWidget* content, QWidget* parent)
    : FormRow(content, parent),
      id_(std::move(id)),
      name_(new TextLabel({}, TextStyle::body)),
      used_(new TextLabel({}, TextStyle::caption, Tone::secondary)),
      revoke_(destructive("Revoke"))
{
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    auto* label = new QVBoxLayout;
    label->setSpacing(2);
    label->addWidget(name_);
    label->addWidget(used_);
    line->addLayout(label, 1);
    line->addWidget(revoke_, 0, Qt::AlignVCenter);
    revoke_->setToolTip(text(PhoneControlSection::revokeHelp));
}

void PhoneRow::showPhone(const PairedPhone& phone, Time now)
{
    name_->setText(text(phone.name));
    used_->setText(text(usedLine(phone, now)));
}

PhoneControlSection::PhoneControlSection(PartsPage& parts, const SettingsContext& context)
    : remote_(context.remote),
      pairFirst_(new Button("Pair a Phone", Button::Style::prominent, Button::Size::large)),
      refusal_(centredText({}, TextStyle::caption, Tone::secondary)),
      revokeAllFirst_(destructive("Revoke All Phones")),
      pairAnother_(new Button("Pair Another Phone", Button::Style::plain)),
      status_(new ValueRow("Status")),
      enabled_(new ToggleRow("Phone control"))
{
    introduction_ = parts.addSection(new FormSection);
    auto* intro = new QWidget;
    auto* column = new QVBoxLayout(intro);
    column->setContentsMargins(0, introSpacing, 0, introSpacing);
    column->setSpacing(introSpacing);
    column->addWidget(new SymbolView("iphone.gen3", symbolPoints, Tone::accent), 0, Qt::AlignHCenter);
    column->addWidget(centredText("Use Quorvello from your phone", TextStyle::headline, Tone::primary));
    column->addWidget(centredText("See it working, wake it or let it sleep, from anywhere.", TextStyle::callout,
                                  Tone::secondary));
    pairFirst_->setFillsWidth(Qt::AlignHCenter);
    column->addWidget(pairFirst_);
    column->addWidget(refusal_);
    column->addWidget(revokeAllFirst_, 0, Qt::AlignHCenter);
    introduction_->add(new FormRow(intro));

    phones_ = parts.addSection(new FormSection("Your Phones"));
    phones_->add(new FormRow(pairAnother_));

    control_ = parts.addSection(new FormSection(
        {}, "Commands are end-to-end encrypted. A phone can't loosen the battery limit or the heat guard."));
    control_->add(status_);
    control_->add(enabled_);
    auto* revokeEvery = destructive("Revoke All Phones");
    revokeAllRow_ = control_->add(new FormRow(revokeEvery));

    QObject::connect(pairFirst_, &QAbstractButton::clicked, pairFirst_, [this] { pair(); });
    QObject::connect(pairAnother_, &QAbstractButton::clicked, pairAnother_, [this] { pair(); });
    QObject::connect(revokeAllFirst_, &QAbstractButton::clicked, revokeAllFirst_, [this] { revokeAll(); });
    QObject::connect(revokeEvery, &QAbstractButton::clicked, revokeEvery, [this] { revokeAll(); });
    // The switch shows only while the remote is on, so switching on has nothing to store;
    // refresh() puts the recorded value back on it.
    enabled_->onToggle = [this](bool on) {
        if (on)
            refresh();
        else
            switchOff();
    };
    if (remote_)
        remoteChanges_ = remote_->subscribe([this] { refresh(); });
}

// False without a remote, which is what lets the code after refresh()'s early return use remote_
// unchecked.
bool PhoneControlSection::managed() const
{
    return remote_ && remote_->settings().enabled && (!remote_->settings().phones.empty() || pairing_);
}

void PhoneControlSection::refresh()
{
    // A phone revoked elsewhere takes its pairing view with it: its code no longer works.
    if (pairing_ && remote_
        && std::ranges::none_of(remote_->settings().phones,
                                [this](const PairedPhone& phone) { return phone.id == pairing_->id; }))
        pairing_.reset();
    const bool showsManaged = managed();
    // Forgotten once phones are managed, so that an old refusal does not come back with the
    // introduction.
    if (showsManaged)
        refused_ = false;
    introduction_->setVisible(!showsManaged);
    phones_->setVisible(showsManaged);
    control_->setVisible(showsManaged);

    pairFirst_->setEnabled(remote_ != nullptr);
    const std::optional<std::string> status = remote_ ? remote_->status() : std::nullopt;
    refusal_->setText(refused_ && status ? text(*status) : QString());
    refusal_->setVisible(!refusal_->text().isEmpty());
    // With the record full, the introduction offers to clear it, since the phones' own rows are
    // hidden then.
    revokeAllFirst_->setVisible(remote_ && remote_->settings().phones.size() >= RemoteControl::mostPhones);
    if (!showsManaged)
        return;

    // The pairing view comes first because showPhones() counts it when it places the rows.
    showPairing();
    showPhones();
    pairAnother_->setEnabled(!pairing_);
    status_->showValue(text(status.value_or("Starting…")));
    enabled_->showValue(remote_->settings().enabled);
    // With a single phone, the Revoke in its row does the same.
    revokeAllRow_->setVisible(remote_->settings().phones.size() >= 2);
}

// Keeps the open view while both its key and its link still match, since refresh() runs on many
// changes that do not concern it. The link is compared as well because it is made from the
// remote's settings, which can change under the same pairing.
void PhoneControlSection::showPairing()
{
    const std::optional<std::string> link = pairing_ ? remote_->settings().pairingLink(*pairing_) : std::nullopt;
    if (pairingView_ && pairing_ && pairingView_->key() == pairing_->key && pairingView_->link() == link)
        return;
    // The view's parent is discarded, so that the row around it leaves the section too.
    if (pairingView_)
        discard(pairingView_->parentWidget());
    pairingView_ = nullptr;
    if (!pairing_)
        return;
    pairingView_ = new PairingView(link, pairing_->key, [this] { closePairing(); });
    phones_->insert(0, new FormRow(pairingView_));
}

// Rows are rebuilt only when the phones' ids or their order differ from what is shown; a new name
// or time of use is written into the existing rows.
void PhoneControlSection::showPhones()
{
    const auto& phones = remote_->settings().phones;
    const bool same = std::ranges::equal(phones, rows_, [](const PairedPhone& phone, const PhoneRow* row) {
        return phone.id == row->id();
    });
    if (!same) {
        for (PhoneRow* row : rows_)
            discard(row);
        rows_.clear();
        // The phones go after the pairing view, if there is one, and before "Pair Another Phone":
        // with the view open, two phones take positions 1 and 2, without it 0 and 1.
        int position = pairingView_ ? 1 : 0;
        for (const PairedPhone& phone : phones) {
            auto* row = phones_->insert(position++, new PhoneRow(phone.id));
            // The handler holds its own copy of the id, as revoking takes the phone out of the
            // record that this one is read from.
            QObject::connect(&row->revoke(), &QAbstractButton::clicked, row,
                             [this, id = phone.id] { revoke(id); });
            rows_.push_back(row);
        }
    }
    const Time now = Host::current().clock->now();
    // Here rows_ matches the phones one to one, either found equal or just rebuilt, so one index
    // serves both.
    for (std::size_t i = 0; i < phones.size(); ++i)
        rows_[i]->showPhone(phones[i], now);
}

void PhoneControlSection::pair()
{
    if (!remote_)
        return;
    // An empty result means the remote refused; it also clears any pairing that was open.
    pairing_ = remote_->pairNewPhone();
    refused_ = !pairing_;
    refresh();
}

void PhoneControlSection::revoke(const std::string& id)
{
    remote_->revoke(id);
    // Only the pairing of this phone closes; one under way for another phone stays open.
    if (pairing_ && pairing_->id == id)
        pairing_.reset();
    refresh();
}

void PhoneControlSection::revokeAll()
{
    remote_->revokeAll();
    pairing_.reset();
    refresh();
}

void PhoneControlSection::switchOff()
{
    remote_->disable();
    pairing_.reset();
    refresh();
}

// Closing the view revokes nothing: the phone stays in the remote's record, and refresh() lists it
// as before.
void PhoneControlSection::closePairing()
{
    pairing_.reset();
    refresh();
}

} // namespace quorvello
