#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

// A foot switch on a pty pair. The program opens the slave side as its serial
// port; a thread on the master side plays the switch: while pressed, every
// byte the program sends comes back as on a 9600-baud line through a USB
// adapter (the first byte about 3 ms after it was sent, then one byte every
// 1.04 ms); while released, bytes go nowhere. Closing the master side is
// pulling the switch out. The fixture keeps the slave side open itself, so
// the master never sees a hang-up between the program's opens.
class PtySwitch
{
public:
    PtySwitch();
    ~PtySwitch();
    PtySwitch(const PtySwitch &) = delete;
    PtySwitch &operator=(const PtySwitch &) = delete;

    // True when the pty pair was made.
    bool isValid() const { return master_ >= 0 && slave_ >= 0; }
    // The slave side's device path, e.g. /dev/pts/7.
    QString devicePath() const { return path_; }

    // Closes the contact: bytes on the line from now on come back.
    void press() { pressed_ = true; }
    // Opens the contact: bytes on the line from now on go nowhere.
    void release() { pressed_ = false; }
    // Pulls the switch out: the master side is closed for good.
    void unplug();

    // Puts `bytes` on the program's receive line at once, as line noise or a
    // stray device would, whatever the contact does.
    void fromLine(const QByteArray &bytes);

    // Every byte the program has sent so far, in order.
    QByteArray sent() const;
    // Forgets the bytes sent so far.
    void clearSent();
    // How many bytes have been echoed back so far.
    int echoedCount() const { return echoed_; }
    // Every byte echoed back so far, in order.
    QByteArray echoed() const;
    // True when every byte the program has sent so far has crossed the
    // switch: echoed back, or lost on the open contact.
    bool lineQuiet() const;
    // While the contact is open, loses every byte now on the line at once
    // instead of after its line time; does nothing while it is closed. Lets a
    // test run ticks faster than the line could carry their probes.
    void discardLine();

    // Delay from a byte being sent to its echo, and between echoed bytes.
    static constexpr std::chrono::microseconds FirstEchoDelay{3000};
    static constexpr std::chrono::microseconds ByteTime{1042};

private:
    using Clock = std::chrono::steady_clock;
    struct Pending
    {
        Clock::time_point due;
        char byte;
    };

    void run();
    void stopThread();

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::atomic<bool> pressed_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> echoed_{0};
    mutable std::mutex mutex_;
    QByteArray sent_;
    QByteArray echoedBytes_;
    std::deque<Pending> pending_;
    Clock::time_point lastDue_{};
    std::thread thread_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
};
