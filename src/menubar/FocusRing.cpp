/*
 * Decides whether a focus ring may show, and draws it. One event filter on the application keeps a
 * single flag: a press of Tab sets it and the next mouse press clears it. Controls read the flag
 * through shows() and draw with paint(). The filter is made on first use, so the application
 * object must exist by then.
 */
#include "menubar/FocusRing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace quorvello::FocusRing {

namespace {

constexpr double ringWidth = 2;

// Sees every key press and click of the application before the control it is for.
class Follower final : public QObject {
public:
    explicit Follower(QCoreApplication* application) : QObject(application) { application->installEventFilter(this); }

    bool byKeys = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                byKeys = true;
        } else if (event->type() == QEvent::MouseButtonPress && byKeys) {
            // Such a click may leave the focus in place, so the ring is erased by the repaints
            // asked for here.
            byKeys = false;
            // The control, and its parent, which may draw the ring around it.
            if (QWidget* focused = QApplication::focusWidget()) {
                focused->update();
                if (QWidget* parent = focused->parentWidget())
                    parent->update();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// The application's follower, which the application owns.
Follower& follower()
{
    // A QPointer, as the application deletes its children: a deleted follower reads as null and
    // the next call makes another.
    static QPointer<Follower> one;
    if (!one)
        one = new Follower(QCoreApplication::instance());
    return *one;
}

} // namespace

void follow()
{
    follower();
}

bool shows()
{
    return follower().byKeys;
}

void paint(QPainter& painter, const QRectF& outline, double radius, const QPalette& palette, bool onAccent)
{
    // The stroke is centred on its path: an inset of 1 covers pixels 0 to 2 inside the outline,
    // and an inset of 2, on the accent, covers 1 to 3.
    const double inset = ringWidth / 2 + (onAccent ? 1 : 0);
    QPainterPath ring;
    ring.addRoundedRect(outline.adjusted(inset, inset, -inset, -inset), radius, radius);
    const QColor colour = palette.color(onAccent ? QPalette::HighlightedText : QPalette::Highlight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(ring, QPen(colour, ringWidth));
    painter.restore();
}

} // namespace quorvello::FocusRing
