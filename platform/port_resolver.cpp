/*
 * Maps a COM port name to a device path. resolveComDevice() asks three sources in a fixed order:
 * the map installed in this process, the environment variable, then the system's serial ports in
 * sorted order. The first source present decides alone, even when it has no entry for the name,
 * and an empty string means no device.
 */
#include "platform/port_resolver.h"

#include <QFile>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>

namespace {

// An installed but empty map differs from std::nullopt: it leaves every port without a device.
std::optional<QHash<QString, QString>> &inProcessOverride()
{
    static std::optional<QHash<QString, QString>> map;
    return map;
}

// Sort key: family (ttyS, ttyUSB, ttyACM, other), number within the family,
// then the name itself.
std::tuple<int, qlonglong, QString> orderKey(const QString &name)
{
    static const QRegularExpression numbered(QStringLiteral("^tty(S|USB|ACM)(\\d+)$"));
    const QRegularExpressionMatch match = numbered.match(name);
    if (!match.hasMatch())
        return {3, 0, name};
    const QString family = match.captured(1);
    const int rank = family == QLatin1String("S") ? 0 : family == QLatin1String("USB") ? 1 : 2;
    // Comparing the number as a number puts ttyUSB2 before ttyUSB10. Digits too long for qlonglong
    // give 0, and the name then settles the order.
    return {rank, match.captured(2).toLongLong(), name};
}

// The 1-based port number of "COM1".."COM9...", or 0.
int comNumber(const QString &portName)
{
    if (!portName.startsWith(QLatin1String("COM")))
        return 0;
    bool ok = false;
    const int number = portName.mid(3).toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// The ports serving as the system console. When /proc/consoles cannot be
// read none is known, so a console port counts as an ordinary port; that is
// said once per process.
QStringList systemConsoleNames()
{
    QFile consoles(QStringLiteral("/proc/consoles"));
    if (consoles.open(QIODevice::ReadOnly))
        return consoleNamesFrom(consoles.readAll());
    static bool warned = false;
    if (!warned) {
        warned = true;
        qWarning("Cannot read /proc/consoles (%s); a port serving as the system console is no longer left out of COM1..COM4",
                 qPrintable(consoles.errorString()));
    }
    return QStringList();
}

} // namespace

QStringList orderSerialPorts(const QStringList &portNames, const QStringList &consoleNames)
{
    // Consoles and duplicates go before ports are counted, so they leave no gap: ttyUSB0, ttyS1
    // and ttyS0 with ttyS0 as console give ttyS1 for COM1 and ttyUSB0 for COM2.
    QStringList ports;
    for (const QString &name : portNames) {
        if (!consoleNames.contains(name) && !ports.contains(name))
            ports << name;
    }
    std::sort(ports.begin(), ports.end(), [](const QString &a, const QString &b) { return orderKey(a) < orderKey(b); });
    return ports;
}

QStringList consoleNamesFrom(const QByteArray &procConsoles)
{
    QStringList names;
    for (const QByteArray &line : procConsoles.split('\n')) {
        // The name is the first field of a line; the empty piece after the final newline gives an
        // empty name and is skipped.
        const QByteArray name = line.simplified().split(' ').value(0);
        if (!name.isEmpty())
            names << QString::fromLocal8Bit(name);
    }
    return names;
}

QHash<QString, QString> parseComDeviceMap(const QString &text)
{
    QHash<QString, QString> map;
    for (const QString &entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // Drops entries with no "=" or with nothing before it. When a name comes twice, the later
        // entry wins.
        if (equals <= 0)
            continue;
        map.insert(entry.left(equals).trimmed(), entry.mid(equals + 1).trimmed());
    }
    return map;
}

void setComDeviceOverride(std::optional<QHash<QString, QString>> map)
{
    inProcessOverride() = std::move(map);
}

QString resolveComDevice(const QString &portName)
{
    if (inProcessOverride())
        return inProcessOverride()->value(portName);
    // Set but empty still counts as set, so no port has a device then.
    if (qEnvironmentVariableIsSet("CHORDLAMP_COM_DEVICES"))
        return parseComDeviceMap(qEnvironmentVariable("CHORDLAMP_COM_DEVICES")).value(portName);
    const int number = comNumber(portName);
    if (number == 0)
        return QString();
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    const QStringList ordered = orderSerialPorts(names, systemConsoleNames());
    if (number > ordered.size())
        return QString();
    return QStringLiteral("/dev/") + ordered.at(number - 1);
}
