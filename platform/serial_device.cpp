#include "platform/serial_device.h"

#include <QSerialPort>

namespace {

// A serial device over QSerialPort. Qt reports the refused modem-line calls
// of a pty through errorOccurred; those are not failures of the link, so
// only the outcome of each read decides whether the device has failed.
class QtSerialDevice final : public SerialDevice
{
public:
    bool open(const QString &path) override
    {
        port_.setPortName(path);
        return port_.open(QIODevice::ReadWrite);
    }

    void setReadTimeout(int milliseconds) override { readTimeoutMs_ = milliseconds; }

    bool applyLineSettings(const SerialLineSettings &settings) override
    {
        // Every setting is tried, also after one is refused.
        bool taken = port_.setBaudRate(qint32(settings.baudRate));
        taken &= port_.setDataBits(settings.byteSize >= 5 && settings.byteSize <= 8
                                       ? QSerialPort::DataBits(settings.byteSize)
                                       : QSerialPort::Data8);
        taken &= port_.setParity(QSerialPort::NoParity);
        taken &= port_.setStopBits(QSerialPort::OneStop);
        taken &= port_.setFlowControl(QSerialPort::NoFlowControl);
        // A device without modem lines (a pty) refuses these two; the
        // forward switch uses neither, so they do not count.
        port_.setDataTerminalReady(false);
        port_.setRequestToSend(false);
        port_.clearError();
        return taken;
    }

    SerialReadResult readByte(unsigned char &byte) override
    {
        // waitForReadyRead() waits for new bytes even when some are buffered.
        if (port_.bytesAvailable() <= 0) {
            port_.clearError();
            if (!port_.waitForReadyRead(readTimeoutMs_)) {
                const QSerialPort::SerialPortError error = port_.error();
                if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError)
                    return SerialReadResult::TimedOut;
                return SerialReadResult::Failed;
            }
        }
        char c = 0;
        if (!port_.getChar(&c))
            return port_.isOpen() ? SerialReadResult::TimedOut : SerialReadResult::Failed;
        byte = static_cast<unsigned char>(c);
        return SerialReadResult::Byte;
    }

    void purgeTransmit() override { port_.clear(QSerialPort::Output); }

    void purgeReceive() override { port_.clear(QSerialPort::Input); }

    void write(const QByteArray &bytes) override
    {
        port_.write(bytes);
        port_.waitForBytesWritten(SerialWriteTimeoutMs);
        // Whatever the driver did not take in time is dropped, so probes never
        // pile up behind a device that has stopped taking bytes.
        if (port_.bytesToWrite() > 0)
            port_.clear(QSerialPort::Output);
    }

    void close() override { port_.close(); }

    ModemLine raiseRequestToSend() override
    {
        port_.clearError();
        const bool raised = port_.setRequestToSend(true);
        // A pty refuses it ("Inappropriate ioctl for device"); not a failure of the link.
        const bool refused = !raised || port_.error() != QSerialPort::NoError;
        port_.clearError();
        return refused ? ModemLine::Unsupported : ModemLine::On;
    }

    ModemLine readClearToSend() override
    {
        port_.clearError();
        const QSerialPort::PinoutSignals lines = port_.pinoutSignals();
        const bool refused = port_.error() != QSerialPort::NoError;
        port_.clearError();
        if (refused)
            return ModemLine::Unsupported;
        return lines.testFlag(QSerialPort::ClearToSendSignal) ? ModemLine::On : ModemLine::Off;
    }

private:
    QSerialPort port_;
    int readTimeoutMs_ = 1;
};

std::function<std::unique_ptr<SerialDevice>()> &installedFactory()
{
    static std::function<std::unique_ptr<SerialDevice>()> factory;
    return factory;
}

} // namespace

std::unique_ptr<SerialDevice> createSerialDevice()
{
    if (installedFactory())
        return installedFactory()();
    return std::make_unique<QtSerialDevice>();
}

void setSerialDeviceFactory(std::function<std::unique_ptr<SerialDevice>()> factory)
{
    installedFactory() = std::move(factory);
}
