/*
 * Keeps one serial port for the foot switch and moves single bytes and five-byte messages through
 * it. The state lives in file-level variables that other files see through const references, so it
 * changes only through the functions here. A failed open or read sets portFailed, which turns
 * later reads and writes into no-ops until a port is chosen again or the link is reset. The digit
 * '0' stands for no port and has the same effect on opening, reading and writing.
 */
#include "footswitch/serial_link.h"

#include "footswitch/serial_link_testing.h"
#include "platform/port_resolver.h"

#include <QtGlobal>

#include <algorithm>

namespace {

// The port a fresh start names before the settings are read.
constexpr char StartPortDigit = '1';

} // namespace

namespace {

// The writable state behind the read-only names below.
char comPortName[5] = {'C', 'O', 'M', StartPortDigit, '\0'};
// Refers into comPortName, so setting the digit renames the port in the same step: '3' makes it
// "COM3". There is room for one character only.
char &portDigit = comPortName[3];
std::uint8_t portFailed = 0;
unsigned char rxBuffer[151] = {};
std::uint32_t bytesRead = 0;
std::uint32_t portChoices = 0;
PortHandle comHandle;

} // namespace

const char (&ComPortName)[5] = comPortName;
const char &PortDigit = portDigit;
const std::uint8_t &PortFailed = portFailed;
const unsigned char (&RxBuffer)[151] = rxBuffer;
const std::uint32_t &BytesRead = bytesRead;
const std::uint32_t ReadTimeoutMs = 1;
const std::uint32_t &PortChoices = portChoices;
const PortHandle &ComHandle = comHandle;

namespace {

TickTimerControl *linkTimer = nullptr;
LinkReports *linkReports = nullptr;
// The open port raised RTS and has not refused to report CTS.
bool backSwitchReady = false;

QString portName()
{
    return QString::fromLatin1(comPortName);
}

} // namespace

void PortHandle::setOpen(std::unique_ptr<SerialDevice> device)
{
    device_ = std::move(device);
    state_ = State::Open;
}

void PortHandle::setFailed()
{
    device_.reset();
    state_ = State::Failed;
}

void PortHandle::close()
{
    if (device_)
        device_->close();
    device_.reset();
    state_ = State::None;
}

void setLinkTimer(TickTimerControl *timer)
{
    linkTimer = timer;
}

// Clears the pointer only if it is still this timer, so a late release cannot unhook a timer
// registered since.
void releaseLinkTimer(TickTimerControl *timer)
{
    if (linkTimer == timer)
        linkTimer = nullptr;
}

void setLinkReports(LinkReports *reports)
{
    linkReports = reports;
}

void releaseLinkReports(LinkReports *reports)
{
    if (linkReports == reports)
        linkReports = nullptr;
}

namespace {

void reportFailure(const QString &message)
{
    if (linkReports)
        linkReports->reportPortFailure(message);
    else
        qWarning("%s", qPrintable(message));
}

// The port did not open, or opened but refused its line settings.
void failOpen()
{
    comHandle.setFailed();
    // Set before the report: no tick may read a port that failed to open.
    portFailed = 1;
    reportFailure(QStringLiteral("Couldn't open ") + portName());
}

void noBackSwitch()
{
    backSwitchReady = false;
    qWarning("Foot switch on %s: no back switch; the port cannot raise RTS or report CTS", comPortName);
}

} // namespace

// The device stays local until it has accepted its settings, so comHandle never holds a
// half-prepared port and an early return destroys the device.
void OpenComPort()
{
    if (portDigit == '0')
        return;
    const QString path = resolveComDevice(portName());
    std::unique_ptr<SerialDevice> device = createSerialDevice();
    if (path.isEmpty() || !device->open(path)) {
        failOpen();
        return;
    }
    device->setReadTimeout(int(ReadTimeoutMs));
    // An adapter left at other settings would never turn a page, so the
    // player is told, as for a port that does not open.
    if (!device->applyLineSettings(SerialLineSettings{9600, 8})) {
        device->close();
        failOpen();
        return;
    }
    device->purgeTransmit();
    device->purgeReceive();
    // RTS feeds the back switch; a port without modem lines (a pty, some
    // adapters) refuses it and keeps the forward switch alone.
    backSwitchReady = device->raiseRequestToSend() == ModemLine::On;
    // Comes after the last use of device, which is empty once moved from.
    comHandle.setOpen(std::move(device));
    if (!backSwitchReady)
        noBackSwitch();
}

// Returns rxBuffer[0] whether or not a byte came. After a '3', a read that times out returns '3'
// again, with bytesRead at 0, so callers must check BytesRead to tell the two apart.
unsigned char ReadComByte()
{
    if (portDigit == '0' || portFailed)
        return rxBuffer[0];
    SerialDevice *device = comHandle.device();
    unsigned char byte = 0;
    const SerialReadResult result = device ? device->readByte(byte) : SerialReadResult::Failed;
    if (result == SerialReadResult::Failed) {
        bytesRead = 0;
        // Ticks are stopped and portFailed is set before the report, so no tick reads the port
        // again while the report is being handled.
        if (linkTimer)
            linkTimer->stopTicks();
        portFailed = 1;
        reportFailure(QStringLiteral("Reading Error on ") + portName());
        return rxBuffer[0];
    }
    if (result == SerialReadResult::Byte) {
        bytesRead = 1;
        rxBuffer[0] = byte;
    } else {
        bytesRead = 0;
    }
    // '^' is the padding WriteComMessage adds, so its echo counts as no digit.
    if (rxBuffer[0] == '^')
        rxBuffer[0] = 0;
    return rxBuffer[0];
}

BackSwitch ReadBackSwitch()
{
    SerialDevice *device = comHandle.device();
    if (!device || !backSwitchReady || portFailed)
        return BackSwitch::Unavailable;
    switch (device->readClearToSend()) {
    case ModemLine::On:
        return BackSwitch::Closed;
    case ModemLine::Off:
        return BackSwitch::Open;
    case ModemLine::Unsupported:
        break;
    }
    // Clears backSwitchReady, so the warning is logged once and later calls return early until a
    // port is opened again.
    noBackSwitch();
    return BackSwitch::Unavailable;
}

void WriteComMessage(const QByteArray &text)
{
    if (portDigit == '0' || portFailed)
        return;
    // Every message is exactly five bytes: "7" goes out as "7^^^^", and longer text is cut.
    QByteArray message = text.left(5);
    while (message.size() < 5)
        message.append('^');
    if (SerialDevice *device = comHandle.device())
        device->write(message);
}

void CloseComPort()
{
    backSwitchReady = false;
    if (ComHandle.held())
        comHandle.close();
}

void PurgeComQueues()
{
    if (SerialDevice *device = comHandle.device()) {
        device->purgeTransmit();
        device->purgeReceive();
    }
}

void PurgeComReceive()
{
    if (SerialDevice *device = comHandle.device())
        device->purgeReceive();
}

// The old port is closed and its failure cleared before the new one opens, because OpenComPort may
// set portFailed again. The count rises even when the same digit is chosen, which is how
// PageTurnTick knows to restart its judge.
void ChooseComPort(char digit)
{
    CloseComPort();
    portFailed = 0;
    if (linkTimer)
        linkTimer->enableTicks();
    portDigit = digit;
    ++portChoices;
    OpenComPort();
}

void chooseNoPort()
{
    portDigit = '0';
}

void restorePortDigit(char digit)
{
    portDigit = digit;
}

// Makes a read that times out return 0 rather than the byte taken before.
void forgetLastByte()
{
    rxBuffer[0] = 0;
}

void StartUpPortOpen()
{
    if (!portFailed && portDigit != '0') {
        OpenComPort();
        // Sends nothing if the open failed, since portFailed is then set.
        WriteComMessage(QByteArrayLiteral("5"));
    }
}

// portChoices keeps its value: counting again from 0 could reach the number PageTurnTick last saw
// and hide a new choice.
void resetSerialLink()
{
    CloseComPort();
    portDigit = StartPortDigit;
    portFailed = 0;
    std::fill(std::begin(rxBuffer), std::end(rxBuffer), 0);
    bytesRead = 0;
}

void setPortFailedForTesting(bool failed)
{
    portFailed = failed ? 1 : 0;
}
