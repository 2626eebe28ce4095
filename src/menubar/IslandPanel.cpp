/*
 * Shows, hides and masks one window of the island. Its visibility follows from two inputs, the
 * order and the shape: each setter stores its own, and sync() brings the window in line with both.
 * Letting the mouse through is separate and leaves the visibility alone.
 */
#include "menubar/IslandPanel.h"

#include <QWindow>

namespace quorvello {

IslandPanel::IslandPanel(const QString& name, QWidget* content, int level)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::BypassWindowManagerHint),
      content_(content), above_(*this, level)
{
    setObjectName(name);
    setWindowTitle("Quorvello");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    content_->setParent(this);
    // Creates the native window now; without it windowHandle() would be null if setIgnoresMouse()
    // ran before the first show.
    winId();
}

void IslandPanel::place(const QRect& frame)
{
    setGeometry(frame);
    content_->setGeometry(rect());
    update();
}

void IslandPanel::setOrdered(bool front)
{
    ordered_ = front;
    sync();
}

void IslandPanel::setIgnoresMouse(bool ignore)
{
    // Through the window itself, so that the widget keeps its native window (changing the widget's flags would
    // make a new one and hide it).
    const Qt::WindowFlags flags = windowFlags().setFlag(Qt::WindowTransparentForInput, ignore);
    // Records the flags in the widget alone, where ignoresMouse() reads them; the next line passes
    // them to the native window.
    overrideWindowFlags(flags);
    windowHandle()->setFlags(flags);
}

bool IslandPanel::ignoresMouse() const
{
    return windowFlags().testFlag(Qt::WindowTransparentForInput);
}

void IslandPanel::setShape(const QPainterPath& outline)
{
    const QRegion shape(outline.toFillPolygon().toPolygon(), Qt::WindingFill);
    if (shape_ == shape)
        return;
    shape_ = shape;
    // An empty shape leaves the old mask in place, since sync() hides the panel anyway.
    if (!shape.isEmpty())
        setMask(shape);
    sync();
}

void IslandPanel::sync()
{
    // A shape that was never set does not hide the panel; only one that is set and empty does.
    const bool shows = ordered_ && !(shape_ && shape_->isEmpty());
    if (shows && !isVisible())
        show();
    else if (!shows && isVisible()) {
        hide();
    }
}

} // namespace quorvello
