/*
 * Hosts the content in a window of its own, places it beside an anchor and closes it on Escape or,
 * while transient, on loss of focus. event() keeps active_ in step with the window's activation,
 * and setTransient() reads it to decide whether to close at once. Closing ends in hideEvent(),
 * which tells onClosed and then queues the release of the native window.
 */
#include "menubar/Popover.h"

#include "menubar/QtScreens.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace quorvello {

Popover::Popover(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), content_(content)
{
    setWindowTitle("Quorvello");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
}

void Popover::showBeside(const Placement::Anchor& anchor)
{
    // Kept so that setContentSize() can place the window again without being given the anchor.
    anchor_ = anchor;
    place();
    show();
    raise();
    activateWindow();
}

void Popover::setTransient(bool transient)
{
    // True only on the change from pinned to transient; a repeated true leaves a window still
    // waiting for the focus open.
    const bool unpinned = transient && !transient_;
    transient_ = transient;
    if (unpinned && isVisible() && !active_)
        close();
}

void Popover::setContentSize(QSize size)
{
    setFixedSize(size);
    if (isVisible())
        place();
}

void Popover::place()
{
    move(Placement::place(QtScreens::read(), anchor_, size()).topLeft());
}

bool Popover::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        active_ = true;
    else if (event->type() == QEvent::WindowDeactivate) {
        active_ = false;
        // A deactivation may also come from hiding the window, when nothing is left to close.
        if (transient_ && isVisible())
            close();
    }
    return QWidget::event(event);
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    active_ = false;
    if (onClosed)
        onClosed();
    // The window and the picture of it that the screen keeps go once it is hidden, at the loop's next turn (not within
    // its own hiding); showing it again makes them anew.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The popover may have been shown again before this queued call runs; its window must
            // then stay.
            if (!isVisible())
                destroy();
        },
        Qt::QueuedConnection);
}

} // namespace quorvello
