#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QThread>

#include <functional>

// Holds the program up on each press of a key that the X server gives a
// chosen kind of widget (a menu, a message box), as a loaded computer does:
// the player's finger lets go meanwhile. Watches while it lives; with no
// time given it does nothing.
class BusyOnKey : public QObject
{
public:
    BusyOnKey(int key, int milliseconds, std::function<bool(QObject *)> takes)
        : key_(key), milliseconds_(milliseconds), takes_(std::move(takes))
    {
        if (milliseconds_ > 0)
            qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && takes_(watched)) {
            const auto *press = static_cast<QKeyEvent *>(event);
            // One press passes the widget and its parents: one hold-up each.
            if (press->key() == key_ && press->timestamp() != 0 && press->timestamp() != heldUpAt_) {
                heldUpAt_ = press->timestamp();
                QThread::msleep(milliseconds_);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int key_;
    int milliseconds_;
    std::function<bool(QObject *)> takes_;
    quint64 heldUpAt_ = 0;
};
