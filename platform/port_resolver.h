#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Which device a port name "COM1".."COM4" stands for on this system.
//
// COMn is the n-th serial port the system lists, ordered: on-board ttyS*
// ports by number, then ttyUSB*, then ttyACM*, then the rest by name; a port
// that serves as the system console (/proc/consoles) is left out.
//
// Test seam: when the environment variable CHORDLAMP_COM_DEVICES is set it
// alone decides ("COM1=/dev/pts/5;COM2=/dev/pts/7"; a port it does not name
// has no device), so nothing a test starts can reach a real port. Tests
// running in-process can also install a map with setComDeviceOverride().

// The device path for `portName`, or an empty string when it names none.
QString resolveComDevice(const QString &portName);

// The port names (e.g. "ttyUSB0") in COM order, consoles left out.
QStringList orderSerialPorts(const QStringList &portNames, const QStringList &consoleNames);

// The device names listed in the text of /proc/consoles.
QStringList consoleNamesFrom(const QByteArray &procConsoles);

// The port-name-to-device map of the form CHORDLAMP_COM_DEVICES takes.
QHash<QString, QString> parseComDeviceMap(const QString &text);

// Makes `map` alone decide in this process; std::nullopt restores the
// environment variable and the system's ports.
void setComDeviceOverride(std::optional<QHash<QString, QString>> map);
