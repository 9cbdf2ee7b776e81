#include "footswitch/serial_link.h"

#include "platform/message_boxes.h"
#include "platform/port_resolver.h"

#include <algorithm>

namespace {

// The port a fresh start names before the settings are read.
constexpr char StartPortDigit = '1';

} // namespace

char ComPortName[5] = {'C', 'O', 'M', StartPortDigit, '\0'};
char &PortDigit = ComPortName[3];
std::uint8_t PortFailed = 0;
unsigned char RxBuffer[151] = {};
std::uint32_t BytesRead = 0;
const std::uint32_t ReadTimeoutMs = 1;
PortHandle ComHandle;
SerialLineSettings ComSettings;

namespace {

TickTimerControl *linkTimer = nullptr;

QString portName()
{
    return QString::fromLatin1(ComPortName);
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

void releaseLinkTimer(TickTimerControl *timer)
{
    if (linkTimer == timer)
        linkTimer = nullptr;
}

namespace {

// The port did not open, or opened but refused its line settings.
void failOpen()
{
    ComHandle.setFailed();
    // Set before the message: a tick inside the box's event loop must not
    // read a port that failed to open.
    PortFailed = 1;
    showPlainMessage(QStringLiteral("Couldn't open ") + portName());
}

} // namespace

void OpenComPort()
{
    if (PortDigit == '0')
        return;
    const QString path = resolveComDevice(portName());
    std::unique_ptr<SerialDevice> device = createSerialDevice();
    if (path.isEmpty() || !device->open(path)) {
        failOpen();
        return;
    }
    device->setReadTimeout(int(ReadTimeoutMs));
    ComSettings.baudRate = 9600;
    ComSettings.byteSize = 8;
    device->applyLineSettings(ComSettings);
    // An adapter left at other settings would never turn a page, so the
    // player is told, as for a port that does not open.
    if (device->refusedLineSettings()) {
        device->close();
        failOpen();
        return;
    }
    device->purgeTransmit();
    device->purgeReceive();
    ComHandle.setOpen(std::move(device));
}

unsigned char ReadComByte()
{
    if (PortDigit == '0' || PortFailed)
        return RxBuffer[0];
    SerialDevice *device = ComHandle.device();
    unsigned char byte = 0;
    const SerialReadResult result = device ? device->readByte(byte) : SerialReadResult::Failed;
    if (result == SerialReadResult::Failed) {
        BytesRead = 0;
        if (linkTimer)
            linkTimer->stopTicks();
        PortFailed = 1;
        showPlainMessage(QStringLiteral("Reading Error on ") + portName());
        return RxBuffer[0];
    }
    if (result == SerialReadResult::Byte) {
        BytesRead = 1;
        RxBuffer[0] = byte;
    } else {
        BytesRead = 0;
    }
    if (RxBuffer[0] == '^')
        RxBuffer[0] = 0;
    return RxBuffer[0];
}

void WriteComMessage(const QByteArray &text)
{
    if (PortDigit == '0' || PortFailed)
        return;
    QByteArray message = text.left(5);
    while (message.size() < 5)
        message.append('^');
    if (SerialDevice *device = ComHandle.device())
        device->write(message);
}

void CloseComPort()
{
    if (ComHandle.held())
        ComHandle.close();
}

void PurgeComQueues()
{
    if (SerialDevice *device = ComHandle.device()) {
        device->purgeTransmit();
        device->purgeReceive();
    }
}

void PurgeComReceive()
{
    if (SerialDevice *device = ComHandle.device())
        device->purgeReceive();
}

void ChooseComPort(char digit)
{
    CloseComPort();
    PortFailed = 0;
    if (linkTimer)
        linkTimer->enableTicks();
    PortDigit = digit;
    OpenComPort();
}

void chooseNoPort()
{
    PortDigit = '0';
}

void restorePortDigit(char digit)
{
    PortDigit = digit;
}

void forgetLastByte()
{
    RxBuffer[0] = 0;
}

void StartUpPortOpen()
{
    if (!PortFailed && PortDigit != '0') {
        OpenComPort();
        WriteComMessage(QByteArrayLiteral("5"));
    }
}

void resetSerialLink()
{
    CloseComPort();
    PortDigit = StartPortDigit;
    PortFailed = 0;
    std::fill(std::begin(RxBuffer), std::end(RxBuffer), 0);
    BytesRead = 0;
    ComSettings = SerialLineSettings{};
}
