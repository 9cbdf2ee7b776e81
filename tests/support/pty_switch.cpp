#include "pty_switch.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

namespace {

// A process that closes its serial port on a pty whose master is already gone
// frees the pty's number as it closes the device, and deletes its lock file
// ("LCK..pts_N", in the first of these folders Qt's serial port may write)
// just after. The next pty made, in any process, gets that number first, and
// opened while the lock file is still there, it fails as locked. The file
// goes within moments: a new pty waits for it, for up to five seconds.
void waitForLockOfEarlierOwner(const QString &devicePath)
{
    const QString name = QStringLiteral("LCK..") + devicePath.mid(int(qstrlen("/dev/"))).replace(QLatin1Char('/'), QLatin1Char('_'));
    const QStringList folders{QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
                              QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (const QString &folder : folders) {
        while (QFile::exists(folder + QLatin1Char('/') + name) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

PtySwitch::PtySwitch() : PtySwitch(Timing{}) {}

PtySwitch::PtySwitch(Timing timing) : timing_(timing)
{
    char name[128] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    path_ = QString::fromLocal8Bit(name);
    waitForLockOfEarlierOwner(path_);
    // Raw on both sides: no line discipline may echo or rewrite the bytes.
    termios raw{};
    if (tcgetattr(slave_, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    int wake[2];
    if (pipe(wake) == 0) {
        wakeRead_ = wake[0];
        wakeWrite_ = wake[1];
    }
    thread_ = std::thread([this] { run(); });
}

PtySwitch::~PtySwitch()
{
    unplug();
    if (slave_ >= 0)
        ::close(slave_);
    if (wakeRead_ >= 0)
        ::close(wakeRead_);
    if (wakeWrite_ >= 0)
        ::close(wakeWrite_);
}

void PtySwitch::stopThread()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    if (wakeWrite_ >= 0) {
        const char c = 0;
        [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &c, 1);
    }
    thread_.join();
}

void PtySwitch::unplug()
{
    stopThread();
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}

void PtySwitch::fromLine(const QByteArray &bytes)
{
    std::lock_guard lock(mutex_);
    if (master_ >= 0 && !bytes.isEmpty())
        [[maybe_unused]] ssize_t n = ::write(master_, bytes.constData(), size_t(bytes.size()));
}

void PtySwitch::setNoise(int byte, std::chrono::microseconds every)
{
    {
        std::lock_guard lock(mutex_);
        noiseByte_ = byte;
        noiseEvery_ = every;
        nextNoise_ = Clock::now();
    }
    if (wakeWrite_ >= 0) {
        const char c = 0;
        [[maybe_unused]] ssize_t n = ::write(wakeWrite_, &c, 1);
    }
}

std::chrono::microseconds PtySwitch::drawBounce()
{
    if (timing_.bounceMax.count() <= 0)
        return std::chrono::microseconds{0};
    return std::chrono::microseconds{
        std::uniform_int_distribution<long long>(timing_.bounceMin.count(), timing_.bounceMax.count())(random_)};
}

void PtySwitch::press()
{
    std::lock_guard lock(mutex_);
    if (pressed_)
        return;
    pressed_ = true;
    edges_.push_back({Clock::now(), true, drawBounce()});
}

void PtySwitch::release()
{
    std::lock_guard lock(mutex_);
    if (!pressed_)
        return;
    pressed_ = false;
    edges_.push_back({Clock::now(), false, drawBounce()});
}

int PtySwitch::pressAt(Clock::time_point t) const
{
    int closings = 0;
    bool closed = false;
    for (const Edge &edge : edges_) {
        if (edge.at > t)
            break;
        closings += edge.closing;
        closed = edge.closing;
    }
    return closed ? closings - 1 : -1;
}

int PtySwitch::bounceAt(Clock::time_point from, Clock::time_point to) const
{
    int closings = 0;
    for (const Edge &edge : edges_) {
        if (edge.at >= to)
            break;
        closings += edge.closing;
        if (from < edge.at + edge.bounce)
            return closings - 1;
    }
    return -1;
}

bool PtySwitch::toProgram(char byte)
{
    return master_ >= 0 && ::write(master_, &byte, 1) == 1;
}

std::vector<PtySwitch::Echo> PtySwitch::echoes() const
{
    std::lock_guard lock(mutex_);
    return echoes_;
}

bool PtySwitch::wholeProbeInLastPress() const
{
    std::lock_guard lock(mutex_);
    const int last = int(std::count_if(edges_.begin(), edges_.end(), [](const Edge &edge) { return edge.closing; })) - 1;
    if (last < 0)
        return false;
    // Bytes come back in the order they were sent: a probe is a digit and
    // the next four bytes the program sent, all back whole in this press.
    int run = 0;
    qint64 next = -1;
    for (const Echo &echo : echoes_) {
        const bool whole = echo.press == last && !echo.garbled && !echo.extra;
        if (whole && echo.byte >= '1' && echo.byte <= '9')
            run = 1;
        else if (whole && echo.byte == '^' && run > 0 && echo.position == next)
            ++run;
        else
            run = 0;
        next = echo.position + 1;
        if (run == 5)
            return true;
    }
    return false;
}

bool PtySwitch::lineSettings(termios &settings) const
{
    return slave_ >= 0 && tcgetattr(slave_, &settings) == 0;
}

QByteArray PtySwitch::sent() const
{
    std::lock_guard lock(mutex_);
    return sent_;
}

void PtySwitch::clearSent()
{
    std::lock_guard lock(mutex_);
    sent_.clear();
}

QByteArray PtySwitch::echoed() const
{
    std::lock_guard lock(mutex_);
    return echoedBytes_;
}

bool PtySwitch::lineQuiet() const
{
    std::lock_guard lock(mutex_);
    if (master_ < 0)
        return true;
    // A write on the program's side reaches this side through the kernel's
    // tty buffer work, which a busy machine may run milliseconds later; until
    // then no byte counts as unread here. Polling with nothing to read yet
    // runs that work at once, so the count below includes every byte written.
    pollfd master{master_, POLLIN, 0};
    if (::poll(&master, 1, 0) > 0 && (master.revents & POLLIN))
        return false;
    int unread = 0;
    if (ioctl(master_, FIONREAD, &unread) != 0)
        unread = 0;
    return unread == 0 && pending_.empty();
}

void PtySwitch::discardLine()
{
    std::lock_guard lock(mutex_);
    if (pressed_)
        return;
    if (master_ >= 0) {
        char bytes[256];
        ssize_t n;
        while ((n = ::read(master_, bytes, sizeof bytes)) > 0) {
            sent_.append(bytes, n);
            sentTotal_ += n;
        }
    }
    pending_.clear();
    lastDue_ = {};
}

void PtySwitch::run()
{
    while (!stop_) {
        // Send every echo byte that is due; each byte on the line comes back
        // only if the contact is closed when it crosses it.
        const Clock::time_point now = Clock::now();
        std::unique_lock lock(mutex_);
        while (!pending_.empty() && pending_.front().due <= now) {
            const Pending &next = pending_.front();
            const Clock::time_point wireTo = next.due - next.extra;
            const int atStart = pressAt(wireTo - ByteTime);
            const int atEnd = pressAt(wireTo);
            Echo echo{next.position, next.sent, now, next.byte, false, atStart};
            bool back = atStart == atEnd && atStart >= 0;
            if (atStart != atEnd && timing_.garble) {
                echo.byte = char(std::uniform_int_distribution<int>(0, 255)(random_));
                echo.garbled = true;
                echo.press = atStart >= 0 ? atStart : atEnd;
                back = true;
            }
            // A chattering contact loses the byte, garbles it (a chopped byte
            // often reads as 0), or garbles it and makes one more behind it.
            const int bouncing = bounceAt(wireTo - ByteTime, wireTo);
            int extras = 0;
            if (bouncing >= 0) {
                auto garbage = [&] {
                    return std::uniform_int_distribution<int>(0, 1)(random_) ? char(0) : char(std::uniform_int_distribution<int>(0, 255)(random_));
                };
                const int fate = std::uniform_int_distribution<int>(0, 2)(random_);
                back = fate > 0;
                extras = fate == 2 ? 1 : 0;
                echo.byte = garbage();
                echo.garbled = true;
                echo.press = bouncing;
                if (back && toProgram(echo.byte)) {
                    echo.back = Clock::now();
                    ++echoed_;
                    echoedBytes_.append(echo.byte);
                    echoes_.push_back(echo);
                }
                for (int i = 0; i < extras; ++i) {
                    Echo more = echo;
                    more.byte = garbage();
                    more.extra = true;
                    if (toProgram(more.byte)) {
                        more.back = Clock::now();
                        ++echoed_;
                        echoedBytes_.append(more.byte);
                        echoes_.push_back(more);
                    }
                }
                back = false;
            }
            if (back && toProgram(echo.byte)) {
                // When the byte reached the program's side, not when it was due.
                echo.back = Clock::now();
                ++echoed_;
                echoedBytes_.append(echo.byte);
                echoes_.push_back(echo);
            }
            pending_.pop_front();
        }

        // Bytes of a faulty line, whatever the contact does.
        while (noiseEvery_.count() > 0 && nextNoise_ <= now) {
            const char byte = noiseByte_ >= 0 ? char(noiseByte_) : char(std::uniform_int_distribution<int>(0, 255)(random_));
            if (toProgram(byte))
                ++noiseSent_;
            nextNoise_ += noiseEvery_;
        }

        timespec timeout{0, 50'000'000};
        Clock::time_point wake = Clock::time_point::max();
        if (!pending_.empty())
            wake = pending_.front().due;
        if (noiseEvery_.count() > 0)
            wake = std::min(wake, nextNoise_);
        if (wake != Clock::time_point::max()) {
            const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - Clock::now());
            const long long ns = std::max<long long>(0, wait.count());
            timeout = timespec{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
        }
        lock.unlock();
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        const int ready = ppoll(fds, wakeRead_ >= 0 ? 2 : 1, &timeout, nullptr);
        if (ready <= 0)
            continue;
        if (fds[1].revents & POLLIN) {
            char drain[16];
            [[maybe_unused]] ssize_t n = ::read(wakeRead_, drain, sizeof drain);
        }
        if (fds[0].revents & POLLIN) {
            // Read and queued under the lock, so lineQuiet() never sees bytes
            // that have left the master side but are not yet queued.
            std::lock_guard guard(mutex_);
            char bytes[256];
            const ssize_t n = ::read(master_, bytes, sizeof bytes);
            const Clock::time_point arrived = Clock::now();
            if (n > 0) {
                sent_.append(bytes, n);
                const std::chrono::microseconds extra{
                    timing_.jitter.count() > 0 ? std::uniform_int_distribution<long long>(0, timing_.jitter.count())(random_) : 0};
                for (ssize_t i = 0; i < n; ++i) {
                    const Clock::time_point due = std::max(arrived + timing_.firstByte + extra, lastDue_ + ByteTime);
                    pending_.push_back({due, arrived, extra, sentTotal_++, bytes[i]});
                    lastDue_ = due;
                }
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // Nobody holds the slave side open but the fixture: nothing to do.
            timespec pause{0, 1'000'000};
            nanosleep(&pause, nullptr);
        }
    }
}
