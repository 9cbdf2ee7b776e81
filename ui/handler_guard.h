#pragma once

#include <functional>

// How the window runs its handlers: a menu item, the selector, a key, the
// timer's tick, the window's creation and close. The application installs a
// guard that catches a failure and shows it, so nothing escapes into Qt's
// event loop; the window itself never decides what a failure shows.
using HandlerGuard = void (*)(const std::function<void()> &handler);

// Installs the guard every later handler runs through.
void setHandlerGuard(HandlerGuard guard);

// Runs one handler through the installed guard; with none installed the
// handler runs bare and a failure it throws ends the program loudly.
void runHandler(const std::function<void()> &handler);
