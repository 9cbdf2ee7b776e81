// Starts the real program on the X display in a folder whose settings keep
// the foot switch off, waits for its window, takes a screenshot, closes it,
// and checks the exit code and that nothing was written.

#include "test_support.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <memory>

class X11SmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void startsShowsAndCloses();
    void sessionEndStopsQuietly();

private:
    // Starts the program in work_, whose settings keep the foot switch off,
    // and waits until its window shows; window-shot gets `shotArguments`.
    void startProgram(QProcess &program, const QStringList &shotArguments);

    QString executable_;
    QString windowShot_;
    std::unique_ptr<TempWorkDir> work_;
    const QByteArray settings_{"0\r\n3\r\n0\r\n"};
};

void X11SmokeTest::init()
{
    executable_ = qEnvironmentVariable("CHORDLAMP_EXECUTABLE");
    windowShot_ = qEnvironmentVariable("CHORDLAMP_WINDOW_SHOT");
    if (executable_.isEmpty() || windowShot_.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the program, window-shot and an X display (run through ctest under xvfb-run)");
    work_ = std::make_unique<TempWorkDir>();
    QVERIFY(writeBytes(work_->filePath("cfg.cfg"), settings_));
}

void X11SmokeTest::startProgram(QProcess &program, const QStringList &shotArguments)
{
    program.setWorkingDirectory(work_->path());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(executable_, {});
    QVERIFY(program.waitForStarted());
    QProcess finder;
    finder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    finder.start(windowShot_, QStringList{"--title", "Chordlamp V1.0", "--timeout", "60"} + shotArguments);
    QVERIFY(finder.waitForFinished(90000));
    const QString found = QString::fromUtf8(finder.readAllStandardOutput());
    QCOMPARE(finder.exitCode(), 0);
    QVERIFY2(found.contains("window 0 "), qPrintable(found));
}

void X11SmokeTest::startsShowsAndCloses()
{
    QTemporaryDir shots;
    const QString shot = shots.filePath("chordlamp.png");
    QProcess program;
    startProgram(program, {"--out", shot, "--close"});
    if (QTest::currentTestFailed())
        return;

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
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"cfg.cfg"});
    QCOMPARE(readBytes(work_->filePath("cfg.cfg")), settings_);
}

// When the desktop session ends the program agrees: it stops with exit code
// 0 and writes nothing.
void X11SmokeTest::sessionEndStopsQuietly()
{
    QProcess program;
    startProgram(program, {});
    if (QTest::currentTestFailed())
        return;

    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QDir(work_->path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"cfg.cfg"});
    QCOMPARE(readBytes(work_->filePath("cfg.cfg")), settings_);
}

QTEST_MAIN(X11SmokeTest)
#include "tst_x11_smoke.moc"
