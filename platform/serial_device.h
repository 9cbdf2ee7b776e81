#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The line settings a serial device is given on open. The line always runs
// without parity, with one stop bit, no flow control of any kind, and DTR
// and RTS held low (the link raises RTS afterwards for the back switch).
struct SerialLineSettings
{
    std::uint32_t baudRate = 0;
    std::uint8_t byteSize = 0;
};

// Outcome of a one-byte read.
enum class SerialReadResult { Byte, TimedOut, Failed };

// State of a modem line (RTS, CTS), or Unsupported when the device has none
// or refuses it.
enum class ModemLine { Off, On, Unsupported };

// One open serial device, as the foot-switch link needs it. Results of
// purges, writes and close are not looked at by the link.
class SerialDevice
{
public:
    virtual ~SerialDevice() = default;
    // Opens the device at `path` for exclusive reading and writing; false when
    // it is missing, busy or refused.
    virtual bool open(const QString &path) = 0;
    // Sets the time a one-byte read waits when no byte is waiting.
    virtual void setReadTimeout(int milliseconds) = 0;
    // Applies the line settings, trying every one also after one is refused.
    // False when the device refused any of baud rate, data bits, parity, stop
    // bits or flow control. DTR and RTS do not count: a device without modem
    // lines refuses them, and the forward switch needs neither.
    virtual bool applyLineSettings(const SerialLineSettings &settings) = 0;
    // Reads one byte: at once when one waits, else gives up after the read
    // time-out. Failed when the device has gone or refuses to read.
    virtual SerialReadResult readByte(unsigned char &byte) = 0;
    // Discards what waits in the transmit queue.
    virtual void purgeTransmit() = 0;
    // Discards what waits in the receive queue.
    virtual void purgeReceive() = 0;
    // Hands `bytes` to the device in one write, waiting only a short time.
    virtual void write(const QByteArray &bytes) = 0;
    // Closes the device.
    virtual void close() = 0;
    // Raises RTS: On, or Unsupported when the device has no modem lines (a
    // pty refuses it). A device double without modem lines keeps this one.
    virtual ModemLine raiseRequestToSend() { return ModemLine::Unsupported; }
    // Reads CTS: On, Off, or Unsupported when the device cannot report it.
    virtual ModemLine readClearToSend() { return ModemLine::Unsupported; }
};

// How long a write may hold the caller; five bytes at 9600 baud are handed to
// the driver at once, so this only bounds a device that stops taking bytes.
inline constexpr int SerialWriteTimeoutMs = 5;

// A new, closed serial device of the platform's kind (or the one a test installed).
std::unique_ptr<SerialDevice> createSerialDevice();

// Replaces the kind of device createSerialDevice() makes; an empty function
// restores the platform's own. Lets simulations script a device.
void setSerialDeviceFactory(std::function<std::unique_ptr<SerialDevice>()> factory);
