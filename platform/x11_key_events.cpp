#include "platform/x11_key_events.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QHash>

#include <array>

#include <xcb/xcb.h>

namespace {

// Presses are looked up soon after the server sent them: Qt hands a press
// to the widgets once the events read with it have passed here, a handful
// at most. Held keys repeat some 25 times a second, so the record reaches
// back well over a second.
constexpr std::size_t RememberedPresses = 64;

} // namespace

class X11KeyEvents::Filter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const int type = event->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        // A press and a release share one layout.
        const auto *key = static_cast<const xcb_key_press_event_t *>(message);
        Before &state = keys[key->detail];
        if (type == XCB_KEY_PRESS) {
            presses[next] = {key->detail, key->time, state};
            next = (next + 1) % presses.size();
            state.down = true;
        } else {
            state.down = false;
            state.releasedAt = key->time;
        }
        return false;
    }

    struct Press
    {
        quint32 keyCode = 0;
        quint64 timestamp = 0;
        Before before;
    };
    QHash<quint32, Before> keys;
    std::array<Press, RememberedPresses> presses{};
    std::size_t next = 0;
};

X11KeyEvents::X11KeyEvents() : filter_(std::make_unique<Filter>())
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->installNativeEventFilter(filter_.get());
}

X11KeyEvents::~X11KeyEvents()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(filter_.get());
}

std::optional<X11KeyEvents::Before> X11KeyEvents::beforePress(quint32 keyCode, quint64 timestamp) const
{
    if (keyCode == 0)
        return std::nullopt;
    // Newest first: the latest press with this key and time stamp.
    for (std::size_t i = 1; i <= filter_->presses.size(); ++i) {
        const Filter::Press &press = filter_->presses[(filter_->next + filter_->presses.size() - i) % filter_->presses.size()];
        if (press.keyCode == keyCode && press.timestamp == timestamp)
            return press.before;
    }
    return std::nullopt;
}

void X11KeyEvents::forgetDownKeys()
{
    for (Before &state : filter_->keys)
        state.down = false;
}
