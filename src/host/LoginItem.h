#pragma once

namespace quorvello {

// The app's registration to open when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // This app is registered and enabled to open at login.
    virtual bool enabled() = 0;
    // Registers this app to open at login (true) or takes its registration away (false); false when that failed.
    virtual bool setEnabled(bool on) = 0;
};

} // namespace quorvello
