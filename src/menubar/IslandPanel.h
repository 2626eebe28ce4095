#pragma once

#include "menubar/StaysAbove.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace quorvello {

// A window of the notch island: borderless and transparent, above other windows at its level (StaysAbove), on every
// workspace and outside the taskbar, never taking the focus; on X11 it bypasses the window manager. Its one child
// fills it. It shows while ordered front and its shape is not empty; outside its shape it neither draws nor takes the
// pointer, which matters on desktops without a compositor, where a transparent window shows black.
class IslandPanel final : public QWidget {
public:
    // `name` is the window's object name, for tests and tools.
    IslandPanel(const QString& name, QWidget* content, int level);

    // Moves and sizes the panel and its content at once.
    void place(const QRect& frame);
    // Ordered front (true) or out.
    void setOrdered(bool front);
    bool ordered() const { return ordered_; }
    // Mouse events pass through the panel to what lies below.
    void setIgnoresMouse(bool ignore);
    bool ignoresMouse() const;
    // The part of the panel that shows, in its coordinates; all of it until one is set. An empty shape hides the
    // panel.
    void setShape(const QPainterPath& shape);

private:
    void sync();

    QWidget* content_;
    bool ordered_ = false;
    std::optional<QRegion> shape_;
    StaysAbove above_;
};

} // namespace quorvello
