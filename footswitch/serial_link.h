#pragma once

#include "platform/serial_device.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

// The link's state, read-only outside serial_link.cpp: only the functions
// below change it (tests may also set what serial_link_testing.h names).

// The port name handed to the open call: "COM" followed by the port digit.
extern const char (&ComPortName)[5];
// The port digit, the fourth character of ComPortName: '0' no port, '1'..'4'.
extern const char &PortDigit;
// Set when opening or reading the port failed; stops the detector.
extern const std::uint8_t &PortFailed;
// Each read puts its one byte in byte 0.
extern const unsigned char (&RxBuffer)[151];
// 1 when the last read took a byte, else 0.
extern const std::uint32_t &BytesRead;
// Read time-out in milliseconds.
extern const std::uint32_t ReadTimeoutMs;
// How many times a port has been chosen (ChooseComPort): each choice is a new
// line, and the detector hears it afresh.
extern const std::uint32_t &PortChoices;

// The port handle: none (no open tried), failed (the last open failed) or
// open. Failed and open both count as held.
class PortHandle
{
public:
    enum class State { None, Failed, Open };
    // The handle's state.
    State state() const { return state_; }
    // True when failed or open.
    bool held() const { return state_ != State::None; }
    // The open device, or null.
    SerialDevice *device() const { return device_.get(); }
    // Takes an open device.
    void setOpen(std::unique_ptr<SerialDevice> device);
    // Keeps the failure of an open.
    void setFailed();
    // Closes a held handle; back to none.
    void close();

private:
    State state_ = State::None;
    std::unique_ptr<SerialDevice> device_;
};

// The port handle; opened, failed and closed by the functions below.
extern const PortHandle &ComHandle;

// What the link needs of the window's 100 ms timer.
class TickTimerControl
{
public:
    virtual ~TickTimerControl() = default;
    // Stops the ticks.
    virtual void stopTicks() = 0;
    // Starts the ticks again; a running timer goes on unchanged.
    virtual void enableTicks() = 0;
};

// Sets the timer a failed read stops and a port choice enables (not owned).
void setLinkTimer(TickTimerControl *timer);
// Forgets `timer` when it is the one the link holds, so the link never calls
// a timer that is gone.
void releaseLinkTimer(TickTimerControl *timer);

// Where the link reports a port that failed; the window shows the report as a
// plain message once the tick or handler that made it has returned, so no
// message box (and no event loop of its own) ever runs inside a tick.
class LinkReports
{
public:
    virtual ~LinkReports() = default;
    // "Couldn't open COMn" or "Reading Error on COMn": PortFailed is already
    // set, and after a failed read the ticks are already stopped.
    virtual void reportPortFailure(const QString &message) = 0;
};

// Sets where failures are reported (not owned). With none set they are only
// logged.
void setLinkReports(LinkReports *reports);
// Forgets `reports` when it is the one the link holds.
void releaseLinkReports(LinkReports *reports);

// Opens the port named by ComPortName with its time-outs and line settings,
// empties both queues and raises RTS for the back switch; when the port does
// not open or refuses its line settings, sets PortFailed and reports
// "Couldn't open COMn". Does nothing when PortDigit is '0'.
void OpenComPort();
// Reads at most one byte into RxBuffer[0] ('^' becomes 0) and returns
// RxBuffer[0]; on a failed read stops the timer, sets PortFailed and reports
// "Reading Error on COMn". Reads nothing when PortDigit is '0' or PortFailed.
unsigned char ReadComByte();

// The back switch: a second switch from RTS to CTS of the same connector.
enum class BackSwitch {
    // No open port, or one that cannot raise RTS or report CTS.
    Unavailable,
    // CTS off: the switch rests.
    Open,
    // CTS on: the switch is pressed.
    Closed,
};
// Reads CTS of the open port. The first time a port turns out to have no
// modem lines, logs once that the back switch is unavailable on it and asks
// it no more.
BackSwitch ReadBackSwitch();
// Sends the probe: `text` then '^' up to five bytes, in one write. Sends
// nothing when PortDigit is '0' or PortFailed.
void WriteComMessage(const QByteArray &text);
// Closes a held handle.
void CloseComPort();
// Discards the transmit queue, then the receive queue, of an open port.
void PurgeComQueues();
// Discards the receive queue of an open port.
void PurgeComReceive();

// A COM port item: closes a held handle, clears PortFailed, enables the
// timer, sets the digit, counts the choice and opens the port. The caller
// saves settings line 1.
void ChooseComPort(char digit);
// The "no foot switch" item: the digit becomes '0', so probes and reads stop;
// the port stays held. The caller saves settings line 1.
void chooseNoPort();
// Takes the port digit ('0' to '4') the settings named at start; the start-up
// step opens it.
void restorePortDigit(char digit);
// Clears RxBuffer[0], the byte the last read left there.
void forgetLastByte();
// The start-up step's port part: opens the port and sends the start-up probe
// "5^^^^" when PortFailed is clear and a port is chosen.
void StartUpPortOpen();
// Closes a held handle and puts the link's state back to its start values:
// port COM1, no failure, an empty buffer.
void resetSerialLink();
