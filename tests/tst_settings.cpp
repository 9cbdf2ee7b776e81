#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "base/failure.h"
#include "footswitch/serial_link_testing.h"
#include "platform/port_resolver.h"
#include "store/base_dir.h"
#include "store/settings.h"
#include "store/song_library.h"
#include "support/pty_switch.h"
#include "support/test_support.h"
#include "ui/main_window.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startUpAppliesSettingsFile_data();
    void startUpAppliesSettingsFile();
    void convertsLineThree_data();
    void convertsLineThree();
    void savesOneLine_data();
    void savesOneLine();
    void delayItemsSetTicksAndWriteLineTwo_data();
    void delayItemsSetTicksAndWriteLineTwo();
    void startFolderThatIsGoneKeepsNamesRelative();
};

using Lines = QList<QByteArray>;

void TestSettings::init()
{
    resetProgramState();
}

void TestSettings::cleanup()
{
    // The port is global and can outlast a test that ended early, so it is closed here before its
    // device override is withdrawn.
    CloseComPort();
    setComDeviceOverride(std::nullopt);
}

// The real window's start-up reads cfg.cfg and applies line 1 (the port)
// and line 2 (the switch delay); a library of two songs makes it read line 3.
void TestSettings::startUpAppliesSettingsFile_data()
{
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<char>("port");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Lines>("settings");

    const QString noMessage;
    // A default QByteArray is null and means that no file is written. The list still gets three
    // entries, and three seconds become 30 ticks.
    QTest::newRow("nominal: missing file gives defaults in memory")
        << QByteArray() << '1' << 30 << noMessage << Lines{"1", "3", "0"};
    QTest::newRow("nominal: COM2, five seconds") << QByteArray("2\r\n5\r\n1\r\n") << '2' << 50 << noMessage << Lines{"2", "5", "1"};
    // Lines ending in a bare LF are read like those ending in CR LF.
    QTest::newRow("nominal: no port, one second") << QByteArray("0\n1\n0\n") << '0' << 10 << noMessage << Lines{"0", "1", "0"};
    QTest::newRow("nominal: fourth line kept") << QByteArray("4\r\n4\r\n0\r\nextra\r\n") << '4' << 40 << noMessage
                                               << Lines{"4", "4", "0", "extra"};
    // The list keeps the text as read, even where it matches no port or delay. Only the port and
    // the ticks stay at their start values, '1' and 30.
    QTest::newRow("robustness: unknown values leave the start values")
        << QByteArray("7\r\n9\r\n0\r\n") << '1' << 30 << noMessage << Lines{"7", "9", "0"};
    QTest::newRow("robustness: blanks make no match") << QByteArray(" 2\r\n3 \r\n0\r\n") << '1' << 30 << noMessage
                                                      << Lines{" 2", "3 ", "0"};
    QTest::newRow("robustness: COM2 is no port digit") << QByteArray("COM2\r\n2\r\n0\r\n") << '1' << 20 << noMessage
                                                       << Lines{"COM2", "2", "0"};
    QTest::newRow("robustness: BOM before line 1") << QByteArray("\xEF\xBB\xBF" "2\r\n2\r\n0\r\n") << '1' << 20
                                                   << noMessage << Lines{"\xEF\xBB\xBF" "2", "2", "0"};
    // Empty but not null, so a file of no bytes is written. The defaults do not step in for it,
    // and reading the first entry fails.
    QTest::newRow("error: empty file") << QByteArray("") << '1' << 30 << "List index out of bounds (0)" << Lines{};
    QTest::newRow("error: no line 2 keeps the port") << QByteArray("3\r\n") << '3' << 30
                                                     << "List index out of bounds (1)" << Lines{"3"};
    // An octal escape takes at most three digits, so this is a NUL followed by the character 0,
    // ten bytes in all. The length is given because the literal holds a NUL; reading stops there
    // and leaves two entries.
    QTest::newRow("error: NUL after line 2 leaves no line 3")
        << QByteArray("2\r\n4\r\n\0000\r\n", 10) << '2' << 40 << "List index out of bounds (2)" << Lines{"2", "4"};
    QTest::newRow("error: line 3 not a number") << QByteArray("2\r\n4\r\n2a\r\n") << '2' << 40
                                                << "'2a' is not a valid integer value" << Lines{"2", "4", "2a"};
    // An empty line is an entry of its own, so the error is about the number and not about the
    // index.
    QTest::newRow("error: line 3 empty") << QByteArray("2\r\n4\r\n\r\n") << '2' << 40
                                         << "'' is not a valid integer value" << Lines{"2", "4", ""};
}

void TestSettings::startUpAppliesSettingsFile()
{
    QFETCH(QByteArray, cfg);
    QFETCH(char, port);
    QFETCH(int, ticks);
    QFETCH(QString, message);
    QFETCH(Lines, settings);

    TempWorkDir dir;
    // Null and empty part here: an empty array still creates the file, a null one leaves it
    // missing.
    if (!cfg.isNull())
        QVERIFY(writeBytes(dir.filePath("cfg.cfg"), cfg));
    QVERIFY(writeBytes(dir.filePath("a.txt"), "first\r\n"));
    QVERIFY(writeBytes(dir.filePath("b.txt"), "second\r\n"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"),
                       QFile::encodeName(dir.filePath("a.txt")) + "\r\n" + QFile::encodeName(dir.filePath("b.txt")) + "\r\n"));
    // Whichever port line 1 names opens the pty, never a real device.
    PtySwitch pty;
    QVERIFY(pty.isValid());
    const QString device = pty.devicePath();
    setComDeviceOverride(QHash<QString, QString>{{"COM1", device}, {"COM2", device}, {"COM3", device}, {"COM4", device}});
    // Comes after the files are in place and before the window, which reads them as it is built.
    resetProgramState();
    MessageRecorder messages;
    {
        TForm1 window;
        // The rows hold the bare error text; errorDisplayText turns it into what the user sees. An
        // empty message means that nothing may be shown.
        QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{errorDisplayText(message)});
        QCOMPARE(PortDigit, port);
        QCOMPARE(SwitchDelayTicks, ticks);
        QCOMPARE(SettingsList, settings);
    }
    // The window is gone by now, so this covers its closing as well: a missing cfg.cfg must stay
    // missing, as the defaults live in memory only.
    QCOMPARE(QFile::exists(dir.filePath("cfg.cfg")), !cfg.isNull());
}

void TestSettings::convertsLineThree_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("nominal: decimal") << QByteArray("2") << true << 2;
    QTest::newRow("nominal: leading blank") << QByteArray(" 2") << true << 2;
    QTest::newRow("nominal: signs") << QByteArray("-7") << true << -7;
    QTest::newRow("nominal: plus sign") << QByteArray("+7") << true << 7;
    // 1 times 16 plus 15 makes 31; lower-case digits are accepted.
    QTest::newRow("nominal: dollar hex") << QByteArray("$1f") << true << 31;
    QTest::newRow("nominal: x hex") << QByteArray("x10") << true << 16;
    QTest::newRow("nominal: 0x hex") << QByteArray("0X10") << true << 16;
    // The sign stands before the prefix, so this is minus 16.
    QTest::newRow("nominal: negative hex") << QByteArray("-$10") << true << -16;
    QTest::newRow("boundary: largest") << QByteArray("2147483647") << true << 2147483647;
    // Written as a long long because 2147483648 does not fit an int, and the minus is applied only
    // after the literal has been read.
    QTest::newRow("boundary: smallest") << QByteArray("-2147483648") << true << int(-2147483648LL);
    // Hex may fill the whole 32-bit pattern, so eight F digits are read as -1, while the decimal
    // 2147483648 is refused as too large.
    QTest::newRow("boundary: hex uses all 32 bits") << QByteArray("$FFFFFFFF") << true << -1;
    QTest::newRow("error: too large") << QByteArray("2147483648") << false << 0;
    QTest::newRow("error: hex too large") << QByteArray("$100000000") << false << 0;
    QTest::newRow("error: trailing letter") << QByteArray("2a") << false << 0;
    // Blanks are skipped in front of the number but not behind it.
    QTest::newRow("error: trailing blank") << QByteArray("2 ") << false << 0;
    QTest::newRow("error: empty") << QByteArray("") << false << 0;
    QTest::newRow("error: blanks only") << QByteArray("  ") << false << 0;
    QTest::newRow("error: sign only") << QByteArray("-") << false << 0;
    QTest::newRow("error: two signs") << QByteArray("+-1") << false << 0;
    QTest::newRow("error: prefix only") << QByteArray("0x") << false << 0;
    QTest::newRow("error: tab is no blank") << QByteArray("\t1") << false << 0;
}

void TestSettings::convertsLineThree()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const std::optional<std::int32_t> result = parseInteger(text);
    // In the failing rows the value column is a mere filler and is not compared.
    QCOMPARE(result.has_value(), valid);
    if (valid)
        QCOMPARE(*result, value);
}

void TestSettings::savesOneLine_data()
{
    QTest::addColumn<Lines>("before");
    QTest::addColumn<QByteArray>("oldFile");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("fileAfter");
    QTest::addColumn<QString>("message");

    QTest::newRow("nominal: first change after the defaults")
        << Lines{"1", "3", "0"} << QByteArray() << false << 2 << QByteArray("1\r\nX\r\n0\r\n") << QString();
    // The old file ends its lines with LF and the new one with CR LF. The bytes 0xFF 0xFE, which
    // are not valid UTF-8, must come through unchanged.
    QTest::newRow("nominal: fourth line and other bytes kept")
        << Lines{"1", "3", "0", "\xFF\xFE keep"} << QByteArray("1\n3\n0\n\xFF\xFE keep\n") << false << 3
        << QByteArray("1\r\n3\r\nX\r\n\xFF\xFE keep\r\n") << QString();
    QTest::newRow("error: line missing from a two-line list")
        << Lines{"1", "3"} << QByteArray("1\r\n3\r\n") << false << 3 << QByteArray("1\r\n3\r\n")
        << "List index out of bounds (2)";
    QTest::newRow("error: empty list") << Lines{} << QByteArray("") << false << 1 << QByteArray("")
                                       << "List index out of bounds (0)";
    QTest::newRow("error: read-only cfg.cfg")
        << Lines{"1", "3", "0"} << QByteArray("1\r\n3\r\n0\r\n") << true << 1 << QByteArray("1\r\n3\r\n0\r\n")
        << "Cannot create file %1/cfg.cfg";
}

void TestSettings::savesOneLine()
{
    QFETCH(Lines, before);
    QFETCH(QByteArray, oldFile);
    QFETCH(bool, readOnly);
    QFETCH(int, line);
    QFETCH(QByteArray, fileAfter);
    QFETCH(QString, message);

    TempWorkDir dir;
    // No window is built here, so the test sets up the base folder itself, after the temporary
    // folder has become current. The path in the read-only row's message shows that the save
    // builds on it.
    resetBaseDir();
    appendBaseDirSeparator();
    const QString path = dir.filePath("cfg.cfg");
    if (!oldFile.isNull())
        QVERIFY(writeBytes(path, oldFile));
    if (readOnly)
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    // The list as start-up reads it from the old file (its defaults when
    // there is none).
    readSettings();
    // Confirms the starting point: the before column must agree with what the old file really
    // gives.
    QCOMPARE(SettingsList, before);

    QString caught;
    try {
        // The text X is neither a port nor a delay, which shows that the save stores what it is
        // given without checking it.
        SaveSettingLine(line, "X");
    } catch (const Failure &failure) {
        caught = failure.message();
    }
    // Puts the temporary folder in place of %1; messages without a place marker stay as they are.
    QCOMPARE(caught, message.arg(dir.path()));
    QCOMPARE(readBytes(path), fileAfter);
    // The list holds the new entry even when the file could not be written.
    if (line <= before.size())
        QCOMPARE(SettingsList.at(line - 1), QByteArray("X"));
    else
        QCOMPARE(SettingsList, before);
}

void TestSettings::delayItemsSetTicksAndWriteLineTwo_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QByteArray>("line2");
    // One second is ten ticks, so the item for N seconds must give N times 10 in memory and the
    // digit N in the file.
    QTest::newRow("nominal: 1 Sec.") << "N1Sec1" << 10 << QByteArray("1");
    QTest::newRow("nominal: 2 Sec.") << "N2Sec1" << 20 << QByteArray("2");
    QTest::newRow("nominal: 3 Sec.") << "N3Sec1" << 30 << QByteArray("3");
    QTest::newRow("nominal: 4 Sec") << "N4Sec1" << 40 << QByteArray("4");
    QTest::newRow("nominal: 5 Sec.") << "N5Sec1" << 50 << QByteArray("5");
}

void TestSettings::delayItemsSetTicksAndWriteLineTwo()
{
    QFETCH(QString, item);
    QFETCH(int, ticks);
    QFETCH(QByteArray, line2);

    TempWorkDir dir;
    // The fourth line is there to show that changing the delay keeps lines the program does not
    // use.
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n4th\r\n"));
    resetProgramState();
    MessageRecorder messages;
    TForm1 window;
    QCOMPARE(SwitchDelayTicks, 30);
    window.findChild<QAction *>(item)->trigger();
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(SwitchDelayTicks, ticks);
    QCOMPARE(readBytes(dir.filePath("cfg.cfg")), "0\r\n" + line2 + "\r\n0\r\n4th\r\n");
}

// Started from a folder deleted under a running shell, the program cannot
// name its start folder: its files are then plain names in the current
// directory, never the root folder's.
void TestSettings::startFolderThatIsGoneKeepsNamesRelative()
{
    TempWorkDir dir;
    const QString gone = dir.filePath("gone");
    QVERIFY(QDir().mkdir(gone));
    QVERIFY(QDir::setCurrent(gone));
    // The process stays in a folder that no longer exists, so asking for the current path fails
    // from here on.
    QVERIFY(QDir().rmdir(gone));
    // Noted beforehand because the machine may have such a file of its own; the last check asks
    // that nothing changed, not that it is absent.
    const bool rootHadSettings = QFile::exists("/cfg.cfg");

    resetProgramState();
    setPortFailedForTesting(true); // no serial device is opened at start-up
    MessageRecorder messages;
    TForm1 window;
    QCOMPARE(messages.texts(), QStringList());
    // Checked before anything is written, so that a failure cannot reach "/".
    QCOMPARE(BaseDir, QByteArray());
    QCOMPARE(settingsFilePath(), QByteArray("cfg.cfg"));
    QCOMPARE(libraryFilePath(), QByteArray("songlist.ini"));
    // There is no file to read in the vanished folder, so the list holds the defaults.
    QCOMPARE(SettingsList, (Lines{"1", "3", "0"}));

    // A settings change writes cfg.cfg in the vanished folder, which fails.
    window.N2Sec1->trigger();
    // The message names the file without a folder, which confirms that the save went to the
    // relative name.
    QCOMPARE(messages.texts(), QStringList{errorDisplayText("Cannot create file cfg.cfg")});
    QCOMPARE(QFile::exists("/cfg.cfg"), rootHadSettings);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
