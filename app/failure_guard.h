#pragma once

#include <exception>
#include <functional>
#include <utility>

// Shows a caught failure in the error display: its message, or an empty
// display for a failure that carries none.
void showFailure(const std::exception_ptr &failure);

// Runs one handler, tick or creation handler: a failure ends it and is shown by
// the error display; nothing escapes into Qt's event loop. This is the
// program's only catch site for failures.
template <typename Handler>
void guarded(Handler &&handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        showFailure(std::current_exception());
    }
}

// The guard as the window takes it: runs one of the window's handlers
// through guarded().
void runGuarded(const std::function<void()> &handler);
