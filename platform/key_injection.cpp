#include "platform/key_injection.h"

#include "platform/key_injection_x11.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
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

void sendToFocusWidget()
{
    QWidget *target = pageDownTarget();
    if (!target)
        return;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier));
}

} // namespace

void injectPageDownKey()
{
    wentThroughXTest = injectPageDownThroughXTest();
    if (!wentThroughXTest)
        sendToFocusWidget();
}

bool lastPageDownWentThroughXTest()
{
    return wentThroughXTest;
}
