#include "platform/key_injection.h"

#include "platform/key_injection_x11.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool wentThroughXTest = false;

void sendToFocusWidget()
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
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
