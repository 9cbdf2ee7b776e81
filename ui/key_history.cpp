#include "ui/key_history.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// The server sends a held key's repeats as a release and a press with one
// time stamp; a player's own release and press are far apart.
constexpr quint64 SameMomentMs = 20;

} // namespace

KeyHistory::KeyHistory(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installEventFilter(this);
}

KeyHistory::~KeyHistory()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool KeyHistory::eventFilter(QObject *watched, QEvent *event)
{
    // A key event reaches the window first, then its widgets: the widgets'
    // deliveries are the ones that count.
    if (!watched->isWidgetType() && event->type() != QEvent::ApplicationDeactivate)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        note(static_cast<QKeyEvent *>(event), true);
        break;
    case QEvent::KeyRelease:
        note(static_cast<QKeyEvent *>(event), false);
        break;
    case QEvent::ApplicationDeactivate:
        // Keys released while another program had the keyboard never reach
        // us: nothing counts as held any more.
        down_.clear();
        server_.forgetDownKeys();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void KeyHistory::note(const QKeyEvent *event, bool press)
{
    const int key = event->key();
    const quint64 at = event->timestamp();
    // Keys the program makes itself (a page turn sent to the pane, the
    // Escape that hands a closed menu's keyboard back) carry no time stamp
    // and come without their partner: they tell nothing about a key held.
    if (at == 0) {
        if (press)
            fresh_[key] = !event->isAutoRepeat();
        return;
    }
    // One key event passes the window, the widget it is for and, while none
    // takes it, that widget's parents: it is noted once.
    if (at == (press ? pressedAt_ : releasedAt_).value(key, 0) && down_.value(key, false) == press)
        return;
    if (!press) {
        down_[key] = false;
        releasedAt_[key] = at;
        return;
    }
    bool wasDown = down_.value(key, false);
    quint64 releasedAt = releasedAt_.value(key, 0);
    if (const auto before = server_.beforePress(event->nativeScanCode(), at)) {
        wasDown = before->down;
        releasedAt = before->releasedAt;
    }
    const bool sameMoment = releasedAt != 0 && at >= releasedAt && at - releasedAt <= SameMomentMs;
    fresh_[key] = !event->isAutoRepeat() && !wasDown && !sameMoment;
    down_[key] = true;
    pressedAt_[key] = at;
}
