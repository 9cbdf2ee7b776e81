/*
 * Puts caught failures on the screen and wraps the window's handlers in guarded().
 */
#include "app/failure_guard.h"

#include "platform/message_boxes.h"

#include <QString>

void showFailure(const std::exception_ptr &failure)
{
    // Rethrowing gives the catch clauses the typed exception behind the pointer.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        showErrorDisplay(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorDisplay(QString());
    }
}

void runGuarded(const std::function<void()> &handler)
{
    guarded(handler);
}
