#include "menubar/FocusRing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace quorvello::FocusRing {

namespace {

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
            byKeys = false;
            if (QWidget* focused = QApplication::focusWidget())
                focused->update();
        }
        return QObject::eventFilter(watched, event);
    }
};

// The application's follower, which the application owns.
Follower& follower()
{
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

} // namespace quorvello::FocusRing
