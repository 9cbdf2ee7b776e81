#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

// Installed as an event filter, counts the Page Down (or another page key's)
// events that reach a widget: first presses, releases and auto-repeats
// (press or release) apart. Lets every event through.
class PageDownCounter : public QObject
{
public:
    explicit PageDownCounter(int key = Qt::Key_PageDown) : key_(key) {}
    int presses = 0;
    int releases = 0;
    int repeats = 0;

    void clear() { presses = releases = repeats = 0; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != key_)
            return false;
        if (key->isAutoRepeat())
            ++repeats;
        else if (event->type() == QEvent::KeyPress)
            ++presses;
        else
            ++releases;
        return false;
    }

private:
    int key_;
};
