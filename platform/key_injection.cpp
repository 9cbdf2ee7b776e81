#include "platform/key_injection.h"

#include "platform/key_injection_x11.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QWidget>

namespace {

bool wentThroughXTest = false;

// The application's main window: its visible main window, else its first
// visible plain top-level window.
QWidget *mainWindow()
{
    QWidget *fallback = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->windowType() != Qt::Window)
            continue;
        if (qobject_cast<QMainWindow *>(widget))
            return widget;
        if (!fallback)
            fallback = widget;
    }
    return fallback;
}

// Without XTest the key can only reach this application's own windows. When
// none of them is active (a Wayland compositor never lets a program press
// keys in another program's window), the main window's focused control still
// gets it, so the page turns whichever window has the keyboard.
QWidget *pageDownTarget()
{
    if (QWidget *focus = QApplication::focusWidget())
        return focus;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWidget *window = mainWindow();
    if (!window)
        return nullptr;
    if (QWidget *focus = window->focusWidget())
        return focus;
    return window;
}

} // namespace

// Press and release in one go, from the event loop. A page turn is not
// typing: it must not ask for an on-screen keyboard, which a text control
// does on every key release (and which crashes Qt's Wayland input context on
// a compositor without a seat).
void sendPageDownTo(QWidget *target)
{
    if (!target)
        return;
    QPointer<QWidget> alive(target);
    QMetaObject::invokeMethod(
        target,
        [alive] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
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

void injectPageDownKey()
{
    wentThroughXTest = injectPageDownThroughXTest();
    if (!wentThroughXTest)
        sendPageDownTo(pageDownTarget());
}

bool lastPageDownWentThroughXTest()
{
    return wentThroughXTest;
}
