/*
 * Holds one process-wide guard pointer; handlers go through it, or run directly while null.
 */
#include "ui/handler_guard.h"

namespace {
HandlerGuard installedGuard = nullptr;
}

void setHandlerGuard(HandlerGuard guard)
{
    installedGuard = guard;
}

void runHandler(const std::function<void()> &handler)
{
    if (installedGuard)
        installedGuard(handler);
    else
        handler();
}
