#include "footswitch/echo_judge.h"

#include <algorithm>

namespace {

// The line is judged noisy when first reads that took a byte nobody sent
// outnumber the others by this many (about a second of a faulty line), and
// quiet again when the count is back at 0.
constexpr int NoiseScoreToReport = 10;
constexpr int NoiseScoreCap = 20;
// Before the first full tick the line has not been heard quiet yet.
constexpr unsigned NotHeardYet = 0b11;
// How many bytes past an earlier echo a first read looks for the one it
// listens for: one probe's length, the rest of that echo and the digit.
constexpr int CatchUpReads = 5;

class ListeningJudge final : public EchoJudge
{
public:
    void restart() override { *this = ListeningJudge(); }

    void startUpProbeSent(unsigned char digit) override { rememberSent(digit); }

    QueuesToEmpty beginTick(bool afterDelay) override
    {
        phase_ = Phase::First;
        turnedThisTick_ = false;
        if (!afterDelay)
            return QueuesToEmpty::None;
        // Echoes that came in while the switch was ignored belong to a press
        // that has been answered (or ended): they must not turn a page now.
        // Nor may the turn tick's own probe, if the port still holds it
        // back, go out just ahead of this tick's.
        listeningFor_ = 0;
        earlierDigit_ = 0;
        confirmAtStart_ = false;
        return QueuesToEmpty::Both;
    }

    EchoVerdict startRead(const LineRead &read) override
    {
        switch (phase_) {
        case Phase::First:
            return firstRead(read);
        case Phase::CatchingUp:
            return catchUpRead(read);
        case Phase::Confirming:
            // A whole echo has long been back by the next tick: its digit is
            // followed by a '^' (read as 0). A faulty line that happens to
            // deliver the digit listened for is not.
            phase_ = Phase::Confirmed;
            return read.took && read.byte == 0 ? EchoVerdict::Turn : EchoVerdict::Wait;
        case Phase::Confirmed:
            break;
        }
        return EchoVerdict::Wait;
    }

    // The probe goes out on an empty receive queue: the tail of an earlier
    // echo, bytes a bouncing contact made and line noise never stand between
    // a read and this probe's echo.
    bool emptiesBeforeProbe() const override { return true; }

    void probeSent(unsigned char digit) override
    {
        earlierDigit_ = listeningFor_;
        listeningFor_ = 0;
        if (digit == 0)
            return;
        rememberSent(digit);
        // The probe of a tick that turned goes out into the delay.
        if (!turnedThisTick_)
            listeningFor_ = digit;
    }

    // A tick whose first read was confirmed has read what it needs.
    bool endReadWanted() const override { return phase_ != Phase::Confirmed; }

    // A fast adapter hands the echo of the probe just sent to this read; a
    // tick held up after its probe does the same with a slow one. After a
    // first read that took a byte nobody sent (a contact that bounced as it
    // closed, or a line turning faulty), the '^' behind the digit must
    // confirm it at the next tick.
    EchoVerdict endRead(const LineRead &read) override
    {
        const unsigned char byte = read.took ? read.byte : 0;
        if (!listenedFor(byte) || !lineTrusted())
            return EchoVerdict::Wait;
        if (noisyFirstReads_ & 1) {
            confirmAtStart_ = true;
            return EchoVerdict::Wait;
        }
        return EchoVerdict::Turn;
    }

    // Forget the echo that turned the page: the next press's first echo is
    // listened for afresh.
    void pageTurned() override
    {
        listeningFor_ = 0;
        earlierDigit_ = 0;
        confirmAtStart_ = false;
        turnedThisTick_ = true;
    }

    bool lineNoisy() const override { return noiseReported_; }

private:
    enum class Phase { First, CatchingUp, Confirming, Confirmed };

    EchoVerdict firstRead(const LineRead &read)
    {
        const unsigned char byte = read.took ? read.byte : 0;
        // The last end read took the digit it listened for right after a
        // first read that took a byte nobody sent: this read takes the byte
        // behind that digit and decides whether it was an echo.
        const bool confirming = confirmAtStart_;
        const bool tail = confirming && read.took && byte == 0;
        const bool echo = !confirming && listenedFor(byte);
        confirmAtStart_ = false;
        noteFirstRead(!echo && unsentByte(byte));
        if (tail)
            return EchoVerdict::Turn;
        if (echo)
            return lineTrusted() ? confirm() : EchoVerdict::Wait;
        // Ticks that bunched up after a stall sent the next probe before the
        // last one's echo was back: the tail of that echo, or what a contact
        // that bounced made of it, now stands in front of the one listened
        // for. Read past it rather than throw both away.
        if (!confirming && read.took && listeningFor_ != 0) {
            phase_ = Phase::CatchingUp;
            catchUpLeft_ = CatchUpReads;
            return EchoVerdict::ReadOn;
        }
        return EchoVerdict::Wait;
    }

    EchoVerdict catchUpRead(const LineRead &read)
    {
        if (!read.took)
            return EchoVerdict::Wait;
        if (listenedFor(read.byte))
            return lineTrusted() ? confirm() : EchoVerdict::Wait;
        return --catchUpLeft_ == 0 ? EchoVerdict::Wait : EchoVerdict::ReadOn;
    }

    EchoVerdict confirm()
    {
        phase_ = Phase::Confirming;
        return EchoVerdict::ReadOn;
    }

    // The digit of the last probe, or of the one before it: when ticks bunch
    // up after a stall, the next tick comes before that one's echo is back,
    // and the echo is still one this program waits for.
    bool listenedFor(unsigned char byte) const { return byte != 0 && (byte == listeningFor_ || byte == earlierDigit_); }

    void rememberSent(unsigned char digit)
    {
        sentDigits_[1] = sentDigits_[0];
        sentDigits_[0] = digit;
    }

    // A byte that no probe of the last two put on the line: not a '^' (read
    // as 0), not a digit this program sent. A foot switch only loops back
    // what it is sent, so such a byte came from a faulty line or a bouncing
    // contact.
    bool unsentByte(unsigned char byte) const { return byte != 0 && byte != sentDigits_[0] && byte != sentDigits_[1]; }

    // An echo turns the page only when the line has been quiet enough: of
    // the last two first reads before it, at most one took a byte nobody
    // sent. A bouncing contact garbles the probe in flight when it closes,
    // and that is one such read; a faulty line delivers them at every tick.
    bool lineTrusted() const { return (noisyFirstReads_ & 0b11) != 0b11; }

    void noteFirstRead(bool unsent)
    {
        noisyFirstReads_ = (noisyFirstReads_ << 1) | (unsent ? 1u : 0u);
        noiseScore_ = std::clamp(noiseScore_ + (unsent ? 1 : -1), 0, NoiseScoreCap);
        if (noiseScore_ >= NoiseScoreToReport)
            noiseReported_ = true;
        else if (noiseScore_ == 0)
            noiseReported_ = false;
    }

    // The digit of the probe whose echo the next read listens for: the probe
    // the last full tick sent (for a first read) or this tick's (for an end
    // read). 0 when no probe is listened for: before the first full tick,
    // after a turn and after the delay.
    unsigned char listeningFor_ = 0;
    // The digit listened for before listeningFor_, until the next probe.
    unsigned char earlierDigit_ = 0;
    // The digits of the last two probes sent, the start-up probe's included:
    // their echoes are bytes this program sent, even when nothing listens
    // for them any more.
    unsigned char sentDigits_[2] = {0, 0};
    // One bit per full tick, the last one in bit 0: set when that tick's
    // first read took a byte nobody sent.
    unsigned noisyFirstReads_ = NotHeardYet;
    int noiseScore_ = 0;
    bool noiseReported_ = false;
    // The last end read took the digit it listened for right after a first
    // read that took a byte nobody sent: the next first read decides.
    bool confirmAtStart_ = false;
    Phase phase_ = Phase::First;
    int catchUpLeft_ = 0;
    bool turnedThisTick_ = false;
};

} // namespace

std::unique_ptr<EchoJudge> makeListeningJudge()
{
    return std::make_unique<ListeningJudge>();
}
