#pragma once

#include "core/Clock.h"
#include "core/ChangeNotice.h"
#include "remote/PairedPhone.h"
#include "settings/FormRows.h"
#include "settings/PageParts.h"
#include "settings/PairingView.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvello {

class RemoteControl;

// One paired phone: its name (as the phone sent it, shown as plain text) over when it was last used, and Revoke.
class PhoneRow final : public FormRow {
    Q_OBJECT

public:
    explicit PhoneRow(std::string id, QWidget* parent = nullptr);

    const std::string& id() const { return id_; }
    void showPhone(const PairedPhone& phone, Time now);
    TextLabel& name() const { return *name_; }
    TextLabel& used() const { return *used_; }
    Button& revoke() const { return *revoke_; }

private:
    PhoneRow(std::string id, QWidget* content, QWidget* parent);

    std::string id_;
    TextLabel* name_;
    TextLabel* used_;
    Button* revoke_;
};

// Phone control, first on the Phone tab: while the remote is on and has a phone, or a pairing is under way, the
// phones with Revoke each, the pairing view of the phone being paired, the connection's status and the switch;
// otherwise an introduction whose "Pair a Phone" turns phone control on and pairs the first phone. Follows the
// remote's record and status; which phone's pairing view is open lasts as long as the page.
class PhoneControlSection final : public PagePart {
public:
    PhoneControlSection(PartsPage& parts, const SettingsContext& context);

    void refresh() override;

    static constexpr std::string_view revokeHelp = "This phone, and any copy of its QR code, stops working at once";

private:
    void pair();
    void revoke(const std::string& id);
    void revokeAll();
    void switchOff();
    void closePairing();
    bool managed() const;
    void showPairing();
    void showPhones();

    RemoteControl* remote_;
    Subscription remoteChanges_;
    std::optional<PairedPhone> pairing_;
    // The last "Pair a Phone" was refused: the introduction shows why.
    bool refused_ = false;

    FormSection* introduction_;
    Button* pairFirst_;
    TextLabel* refusal_;
    Button* revokeAllFirst_;

    FormSection* phones_;
    PairingView* pairingView_ = nullptr;
    std::vector<PhoneRow*> rows_;
    Button* pairAnother_;

    FormSection* control_;
    ValueRow* status_;
    ToggleRow* enabled_;
    FormRow* revokeAllRow_;
};

} // namespace quorvello
