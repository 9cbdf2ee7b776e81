#pragma once

#include <memory>

// What one read of the foot-switch line handed the tick.
struct LineRead
{
    // True when the read took a byte; false when it gave up with none.
    bool took = false;
    // The byte taken, a '^' read as 0 (as the link reads it); 0 when none.
    unsigned char byte = 0;
};

// What a judge makes of a read.
enum class EchoVerdict {
    // Turn the page now.
    Turn,
    // Read the next byte and hand it over too, before anything is thrown away.
    ReadOn,
    // No turn on what has been read so far.
    Wait,
};

// Which receive and transmit queues a tick empties.
enum class QueuesToEmpty { None, Receive, Both };

// The page-turn decision of one full tick, apart from the serial I/O that
// feeds it. The tick calls, in order: beginTick; startRead for its first
// read and for each further one the judge asks for with ReadOn; probeSent;
// then, when endReadWanted, endRead. pageTurned comes whenever the page
// turned. A judge does no I/O, runs no event loop and keeps all it knows of
// the line in itself, so several judges can be compared on one line.
class EchoJudge
{
public:
    virtual ~EchoJudge() = default;
    // Forgets every echo, confirmation and bit of line history: a port has
    // been opened afresh.
    virtual void restart() = 0;
    // The start-up probe went out with `digit`.
    virtual void startUpProbeSent(unsigned char digit) = 0;
    // A full tick begins; `afterDelay` when the ticks before it counted the
    // switch delay. Returns what the tick empties before its first read.
    virtual QueuesToEmpty beginTick(bool afterDelay) = 0;
    // A read before the tick's probe.
    virtual EchoVerdict startRead(const LineRead &read) = 0;
    // Whether the tick empties the receive queue just before its probe (a
    // tick that turned has emptied both already).
    virtual bool emptiesBeforeProbe() const = 0;
    // The tick's probe went out with `digit`; 0 when it sent none.
    virtual void probeSent(unsigned char digit) = 0;
    // Whether the tick reads once more after its probe.
    virtual bool endReadWanted() const = 0;
    // The read after the probe.
    virtual EchoVerdict endRead(const LineRead &read) = 0;
    // The page turned (on this judge's verdict or the back switch).
    virtual void pageTurned() = 0;
    // True while the line delivers bytes nobody sent often enough to be
    // reported: about a second of them, until it has been quiet as long.
    virtual bool lineNoisy() const = 0;
};

// The program's judge. Only the echo of a probe turns the page: the digit of
// the last probe at the first read of the next tick, confirmed at once by
// the '^' behind it, or the digit of this tick's probe at the read right
// after it; and only when, of the two first reads before it, at most one
// took a byte no probe put on the line (after one such read, the digit the
// end read took waits for its '^' at the next tick). When ticks bunch up
// after a stall, the echo of the probe before the last counts too, and the
// tail of an echo at a tick's first read is read past, so an echo already
// waiting when a tick begins is judged before the tick empties the queue.
std::unique_ptr<EchoJudge> makeListeningJudge();
