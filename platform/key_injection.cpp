#include "platform/key_injection.h"

#include "platform/key_injection_x11.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {

Qt::Key qtKey(PageKey key)
{
    return key == PageKey::Down ? Qt::Key_PageDown : Qt::Key_PageUp;
}

} // namespace

// Press and release in one go, from the event loop. A page turn is not
// typing: it must not ask for an on-screen keyboard, which a text control
// does on every key release (and which crashes Qt's Wayland input context on
// a compositor without a seat).
void sendPageKeyTo(QWidget *target, PageKey key)
{
    if (!target)
        return;
    QPointer<QWidget> alive(target);
    const Qt::Key code = qtKey(key);
    QMetaObject::invokeMethod(
        target,
        [alive, code] {
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier);
            QCoreApplication::sendEvent(alive, &press);
            if (!alive)
                return;
            const bool askedForKeyboard = qApp->autoSipEnabled();
            qApp->setAutoSipEnabled(false);
            QCoreApplication::sendEvent(alive, &release);
            qApp->setAutoSipEnabled(askedForKeyboard);
        },
        Qt::QueuedConnection);
}

bool injectPageKeyThroughXTest(PageKey key)
{
    return key == PageKey::Down ? injectPageDownThroughXTest() : injectPageUpThroughXTest();
}
