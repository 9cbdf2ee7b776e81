/*
 * Checks how serial port names are ordered, how console names and a port-to-device map are read
 * from text, and how a COM name becomes a device path. The first three are table-driven: a row
 * feeds lists or text to a function and its return value is compared with the last column. The
 * device lookup also depends on an override kept outside the test object, so it has to be cleared
 * before the next test runs.
 */
#include "platform/port_resolver.h"

#include <QProcess>
#include <QTest>

class TestPortResolver : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, failed ones included. A failing
    // QCOMPARE leaves testsReachNoRealPort() early, and its COM2 override would otherwise stay in
    // force.
    void cleanup() { setComDeviceOverride(std::nullopt); }

    void ordering_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("consoles");
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("nominal: on-board, then USB, then ACM")
            << QStringList{"ttyACM0", "ttyUSB0", "ttyS1", "ttyS0"} << QStringList{}
            << QStringList{"ttyS0", "ttyS1", "ttyUSB0", "ttyACM0"};
        // Compared as text, ttyS10 would come before ttyS9 and ttyUSB10 before ttyUSB2.
        QTest::newRow("nominal: numbers, not text, within a family")
            << QStringList{"ttyUSB10", "ttyUSB2", "ttyS10", "ttyS9"} << QStringList{}
            << QStringList{"ttyS9", "ttyS10", "ttyUSB2", "ttyUSB10"};
        // The family decides first: rfcomm0 sorts before ttyACM1 as text but still follows it.
        QTest::newRow("nominal: other ports last, by name")
            << QStringList{"ttyXRUSB0", "rfcomm0", "ttyACM1", "ttyAMA0"} << QStringList{}
            << QStringList{"ttyACM1", "rfcomm0", "ttyAMA0", "ttyXRUSB0"};
        // tty0 is a console that is not among the listed ports, so naming it removes nothing.
        QTest::newRow("safety: the console port is left out")
            << QStringList{"ttyS0", "ttyS1", "ttyUSB0"} << QStringList{"tty0", "ttyS0"}
            << QStringList{"ttyS1", "ttyUSB0"};
        QTest::newRow("edge: only the console") << QStringList{"ttyS0"} << QStringList{"ttyS0"} << QStringList{};
        QTest::newRow("edge: a port listed twice counts once")
            << QStringList{"ttyUSB0", "ttyUSB0"} << QStringList{} << QStringList{"ttyUSB0"};
    }
    void ordering()
    {
        QFETCH(QStringList, listed);
        QFETCH(QStringList, consoles);
        QFETCH(QStringList, ordered);
        QCOMPARE(orderSerialPorts(listed, consoles), ordered);
    }

    void consoles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("names");
        // The name is the first field of the line; the flags and device numbers after it must not
        // end up in the result.
        QTest::newRow("nominal: serial console") << QByteArray("ttyS0                -W- (EC  p a)    4:64\n") << QStringList{"ttyS0"};
        QTest::newRow("nominal: two consoles")
            << QByteArray("tty0                 -WU (EC p  )    4:7\nttyS0                -W- (E  p a)    4:64\n")
            << QStringList{"tty0", "ttyS0"};
        QTest::newRow("edge: empty") << QByteArray() << QStringList{};
    }
    void consoles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, names);
        QCOMPARE(consoleNamesFrom(text), names);
    }

    void deviceMap_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("nominal: named port") << "COM1=/dev/pts/5;COM3=/dev/pts/7" << "COM3" << "/dev/pts/7";
        QTest::newRow("nominal: unnamed port has no device") << "COM1=/dev/pts/5" << "COM2" << "";
        QTest::newRow("safety: empty map names nothing") << "" << "COM1" << "";
        QTest::newRow("robustness: stray separators and spaces") << ";; COM2 = /dev/pts/9 ;junk" << "COM2" << "/dev/pts/9";
    }
    void deviceMap()
    {
        QFETCH(QString, text);
        QFETCH(QString, port);
        QFETCH(QString, device);
        QCOMPARE(parseComDeviceMap(text).value(port), device);
    }

    // Under the test runner no COM port names a device, in this process and
    // in any program a test starts, unless a test points it at a pty.
    void testsReachNoRealPort()
    {
        // Checks only that the variable is set, not what it holds. Child processes inherit the
        // environment by default, which is how the setting reaches programs a test starts.
        QVERIFY(qEnvironmentVariableIsSet("CHORDLAMP_COM_DEVICES"));
        for (const char *port : {"COM1", "COM2", "COM3", "COM4"})
            QCOMPARE(resolveComDevice(QString::fromLatin1(port)), QString());
        setComDeviceOverride(QHash<QString, QString>{{"COM2", "/dev/pts/42"}});
        QCOMPARE(resolveComDevice("COM2"), QString("/dev/pts/42"));
        // The override names COM2 alone, so COM1 must stay without a device.
        QCOMPARE(resolveComDevice("COM1"), QString());
        setComDeviceOverride(std::nullopt);
        QCOMPARE(resolveComDevice("COM2"), QString());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output is included below, after the
// class.
QTEST_MAIN(TestPortResolver)
#include "tst_port_resolver.moc"
