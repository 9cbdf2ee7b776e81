/*
 * Turns SIGTERM and SIGHUP into an ordinary end of the event loop. The signal handler only writes
 * a byte to a socket pair; a notifier on the other end then calls exit(0) from the event loop.
 */
#include "platform/session_end.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The notifier reads [0], the handler writes [1]; -1 means not set up.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    // A signal handler may only make async-signal-safe calls: write() is one, Qt's are not.
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void watchForSessionEnd()
{
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        const int error = errno;
        signalPipe[0] = signalPipe[1] = -1;
        qWarning("Cannot watch for the end of the session (socketpair: %s); SIGTERM and SIGHUP now end the "
                 "program at once, without exit code 0",
                 std::strerror(error));
        return;
    }
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] ssize_t got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::exit(0);
    });
    // Handlers go in last, once the socket they write to exists.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that a signal interrupts are restarted where possible, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGHUP}) {
        if (::sigaction(number, &action, nullptr) != 0) {
            const int error = errno;
            qWarning("Cannot watch for the end of the session (sigaction SIG%s: %s); SIG%s now ends the program at "
                     "once, without exit code 0",
                     sigabbrev_np(number), std::strerror(error), sigabbrev_np(number));
        }
    }
}
