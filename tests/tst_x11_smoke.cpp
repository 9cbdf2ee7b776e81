// Starts the real program on the X display in a folder whose settings keep
// the foot switch off, waits for its window, takes a screenshot, closes it,
// and checks the exit code and that nothing was written.

#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>

class X11SmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void startsShowsAndCloses();
    void sessionEndStopsQuietly();
};

void X11SmokeTest::startsShowsAndCloses()
{
    const QString executable = qEnvironmentVariable("CHORDLAMP_EXECUTABLE");
    const QString windowShot = qEnvironmentVariable("CHORDLAMP_WINDOW_SHOT");
    if (executable.isEmpty() || windowShot.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the program, window-shot and an X display (run through ctest under xvfb-run)");

    TempWorkDir work;
    const QByteArray settings("0\r\n3\r\n0\r\n");
    QVERIFY(writeBytes(work.filePath("cfg.cfg"), settings));
    QTemporaryDir shots;
    const QString shot = shots.filePath("chordlamp.png");

    QProcess program;
    program.setWorkingDirectory(work.path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(executable, {});
    QVERIFY(program.waitForStarted());

    QProcess finder;
    finder.start(windowShot, {"--title", "Chordlamp V1.0", "--out", shot, "--timeout", "60", "--close"});
    QVERIFY(finder.waitForFinished(90000));
    const QString found = QString::fromUtf8(finder.readAllStandardOutput());
    QCOMPARE(finder.exitCode(), 0);
    QVERIFY2(found.contains("window 0 "), qPrintable(found));

    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // The pane is black, below the selector and the menu bar.
    QImage image(shot);
    QVERIFY(!image.isNull());
    QCOMPARE(image.width(), 640);
    const QRgb paneInside = image.pixel(320, image.height() - 150);
    QCOMPARE(qRed(paneInside) + qGreen(paneInside) + qBlue(paneInside), 0);

    // Closing writes nothing: the folder holds the settings file alone, unchanged.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"cfg.cfg"});
    QCOMPARE(readBytes(work.filePath("cfg.cfg")), settings);
}

// When the desktop session ends the program agrees: it stops with exit code
// 0 and writes nothing.
void X11SmokeTest::sessionEndStopsQuietly()
{
    const QString executable = qEnvironmentVariable("CHORDLAMP_EXECUTABLE");
    const QString windowShot = qEnvironmentVariable("CHORDLAMP_WINDOW_SHOT");
    if (executable.isEmpty() || windowShot.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the program, window-shot and an X display (run through ctest under xvfb-run)");

    TempWorkDir work;
    const QByteArray settings("0\r\n3\r\n0\r\n");
    QVERIFY(writeBytes(work.filePath("cfg.cfg"), settings));
    QProcess program;
    program.setWorkingDirectory(work.path());
    program.start(executable, {});
    QVERIFY(program.waitForStarted());
    QProcess finder;
    finder.start(windowShot, {"--title", "Chordlamp V1.0", "--timeout", "60"});
    QVERIFY(finder.waitForFinished(90000));
    QCOMPARE(finder.exitCode(), 0);

    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(work.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"cfg.cfg"});
    QCOMPARE(readBytes(work.filePath("cfg.cfg")), settings);
}

QTEST_MAIN(X11SmokeTest)
#include "tst_x11_smoke.moc"
