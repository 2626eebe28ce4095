#pragma once

#include "menubar/AppServices.h"

#include <QWidget>

namespace quorvello {

// A view that shows what the services hold and reads it again after each change, but only while it is on screen:
// hidden (the popover closed, the other page showing) it follows nothing, and it reads everything again as it
// shows. Views of the popover derive from it and build what they show in refresh().
class LiveView : public QWidget {
public:
    explicit LiveView(AppServices& services, QWidget* parent = nullptr) : QWidget(parent), services_(services) {}

protected:
    // Brings what the view shows up to date with the services.
    virtual void refresh() = 0;
    // Refreshes the view, then puts what Tab reaches in the order of the screen, parts made again included.
    void redraw();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    AppServices& services_;

private:
    Subscription changes_;
};

} // namespace quorvello
