#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <termios.h>

// A foot switch on a pty pair. The program opens the slave side as its serial
// port; a thread on the master side plays the switch and the adapter: every
// byte the program sends comes back `firstByte` after it was sent (plus a
// random extra of up to `jitter` per burst), the others one byte time
// (1.042 ms at 9600 baud) apart after it. A byte crosses the switch during the
// byte time before it comes back: it is echoed if the contact was closed for
// all of that time, echoed as a random byte if the contact opened or closed
// during it (when garbling is on), and lost otherwise. A bouncing contact
// chatters for `bounceMin` to `bounceMax` after each make and each break: a
// byte crossing it then is lost, garbled (to 0 or a random byte) or garbled
// with an extra byte behind it; with nothing in flight it makes no byte. A
// faulty line can add bytes nobody sent (setNoise). Closing the master side
// is pulling the switch out. The fixture keeps the slave side open itself, so
// the master never sees a hang-up between the program's opens.
class PtySwitch
{
public:
    using Clock = std::chrono::steady_clock;
    struct Timing
    {
        std::chrono::microseconds firstByte{3000};
        std::chrono::microseconds jitter{0};
        bool garble = false;
        std::chrono::microseconds bounceMin{0};
        std::chrono::microseconds bounceMax{0};
    };
    // One byte that came back to the program.
    struct Echo
    {
        qint64 position = 0; // its place in everything the program sent
        Clock::time_point sent; // when the program's write reached the switch
        Clock::time_point back; // when it came back
        char byte = 0;
        bool garbled = false;
        int press = -1; // the number of the press (from 0) it crossed
        bool extra = false; // made by a bouncing contact behind the byte at `position`
    };

    PtySwitch();
    explicit PtySwitch(Timing timing);
    ~PtySwitch();
    PtySwitch(const PtySwitch &) = delete;
    PtySwitch &operator=(const PtySwitch &) = delete;

    // True when the pty pair was made.
    bool isValid() const { return master_ >= 0 && slave_ >= 0; }
    // The slave side's device path, e.g. /dev/pts/7.
    QString devicePath() const { return path_; }

    // Closes the contact: bytes on the line from now on come back.
    void press();
    // Opens the contact: bytes on the line from now on go nowhere.
    void release();
    // Pulls the switch out: the master side is closed for good.
    void unplug();

    // Puts `bytes` on the program's receive line at once, as line noise or a
    // stray device would, whatever the contact does.
    void fromLine(const QByteArray &bytes);
    // From now on puts `byte` (or a random byte when -1) on the program's
    // receive line every `every`, whatever the contact does, as a faulty
    // line would; an `every` of 0 stops it.
    void setNoise(int byte, std::chrono::microseconds every);
    // How many bytes the faulty line has put on the receive line so far.
    int noiseBytes() const { return noiseSent_; }

    // Every byte the program has sent so far, in order.
    QByteArray sent() const;
    // Forgets the bytes sent so far.
    void clearSent();
    // How many bytes have been echoed back so far.
    int echoedCount() const { return echoed_; }
    // Every byte echoed back so far, in order.
    QByteArray echoed() const;
    // Every byte echoed back so far, with its times.
    std::vector<Echo> echoes() const;
    // True when a whole probe (a digit and the four '^' behind it, each
    // byte crossing the closed contact unharmed) has come back during the
    // latest press.
    bool wholeProbeInLastPress() const;
    // The terminal attributes the device has now, as the program left them;
    // false when they cannot be read.
    bool lineSettings(termios &settings) const;
    // True when every byte the program has sent so far has crossed the
    // switch: echoed back, or lost on the open contact.
    bool lineQuiet() const;
    // While the contact is open, loses every byte now on the line at once
    // instead of after its line time; does nothing while it is closed. Lets a
    // test run ticks faster than the line could carry their probes.
    void discardLine();

    // Time one byte takes on a 9600-baud line.
    static constexpr std::chrono::microseconds ByteTime{1042};

private:
    struct Pending
    {
        Clock::time_point due;
        Clock::time_point sent;
        std::chrono::microseconds extra;
        qint64 position;
        char byte;
    };

    // The press the contact was in at `t`, or -1.
    int pressAt(Clock::time_point t) const;
    // The press whose contact chatters at some time in [from, to), or -1.
    int bounceAt(Clock::time_point from, Clock::time_point to) const;
    // A random bounce time from the timing's range.
    std::chrono::microseconds drawBounce();
    // Writes one byte to the program's receive line; true when it went.
    bool toProgram(char byte);

    void run();
    void stopThread();

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    Timing timing_;
    std::atomic<bool> pressed_{false};
    struct Edge
    {
        Clock::time_point at;
        bool closing; // closed (true) or opened
        std::chrono::microseconds bounce;
    };
    std::vector<Edge> edges_;
    int noiseByte_ = -1;
    std::chrono::microseconds noiseEvery_{0};
    Clock::time_point nextNoise_{};
    std::atomic<int> noiseSent_{0};
    int pressCount_ = 0;
    qint64 sentTotal_ = 0;
    std::vector<Echo> echoes_;
    std::mt19937 random_{20261216};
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
