// Builds the Debian package, installs it into a temporary root, checks what
// it installs and its dependencies, and starts the installed program.

#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsTheExpectedFiles_data();
    void installsTheExpectedFiles();
    void metadataValidates_data();
    void metadataValidates();
    void dependenciesAreDebianPackages();
    void installedProgramStarts();

private:
    // Runs a command; its standard output, or a failure with its errors.
    QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr);

    QTemporaryDir scratch_;
    QString package_;
    QString root_;
};

QString PackageTest::run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(300000))
        return QString();
    if (exitCode)
        *exitCode = process.exitCode();
    if (process.exitCode() != 0)
        qWarning().noquote() << program << arguments << process.readAllStandardError();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void PackageTest::initTestCase()
{
    const QString binary = qEnvironmentVariable("CHORDLAMP_BINARY_DIR");
    if (binary.isEmpty())
        QSKIP("run through ctest");
    QVERIFY(scratch_.isValid());
    int code = -1;
    run("cpack", {"--config", binary + "/CPackConfig.cmake", "-G", "DEB", "-B", scratch_.filePath("out")}, &code);
    QCOMPARE(code, 0);
    const QStringList debs = QDir(scratch_.filePath("out")).entryList({"*.deb"}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    package_ = scratch_.filePath("out/" + debs.first());
    root_ = scratch_.filePath("root");
    run("dpkg-deb", {"-x", package_, root_}, &code);
    QCOMPARE(code, 0);
}

void PackageTest::installsTheExpectedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the program") << "usr/bin/Chordlamp";
    QTest::newRow("the desktop entry") << "usr/share/applications/org.chordlamp.Chordlamp.desktop";
    QTest::newRow("the AppStream metadata") << "usr/share/metainfo/org.chordlamp.Chordlamp.metainfo.xml";
    QTest::newRow("the scalable icon") << "usr/share/icons/hicolor/scalable/apps/org.chordlamp.Chordlamp.svg";
    QTest::newRow("the 32x32 icon") << "usr/share/icons/hicolor/32x32/apps/org.chordlamp.Chordlamp.png";
}

void PackageTest::installsTheExpectedFiles()
{
    QFETCH(QString, path);
    const QFileInfo file(root_ + "/" + path);
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    QVERIFY(file.size() > 0);
}

void PackageTest::metadataValidates_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop entry") << "desktop-file-validate"
                                   << QStringList{"usr/share/applications/org.chordlamp.Chordlamp.desktop"};
    QTest::newRow("AppStream metadata") << "appstreamcli"
                                        << QStringList{"validate", "--no-net",
                                                       "usr/share/metainfo/org.chordlamp.Chordlamp.metainfo.xml"};
}

void PackageTest::metadataValidates()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    if (QStandardPaths::findExecutable(validator).isEmpty())
        QSKIP("validator not installed (the test command installs it)");
    for (QString &argument : arguments)
        if (argument.startsWith("usr/"))
            argument = root_ + "/" + argument;
    int code = -1;
    const QString output = run(validator, arguments, &code);
    QVERIFY2(code == 0, qPrintable(output));
}

void PackageTest::dependenciesAreDebianPackages()
{
    const QString depends = run("dpkg-deb", {"-f", package_, "Depends"}).trimmed();
    QVERIFY(!depends.isEmpty());
    for (const QString &entry : depends.split(',')) {
        const QString name = entry.trimmed().section(' ', 0, 0);
        int code = -1;
        const QString policy = run("apt-cache", {"policy", name}, &code);
        QVERIFY2(policy.contains("Candidate:") && !policy.contains("Candidate: (none)"), qPrintable(name));
    }
}

void PackageTest::installedProgramStarts()
{
    const QString windowShot = qEnvironmentVariable("CHORDLAMP_WINDOW_SHOT");
    if (windowShot.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs window-shot and an X display (run through ctest under xvfb-run)");
    TempWorkDir work;
    // Foot switch off: the installed program never reaches a port.
    QVERIFY(writeBytes(work.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    QProcess program;
    program.setWorkingDirectory(work.path());
    program.start(root_ + "/usr/bin/Chordlamp", {});
    QVERIFY(program.waitForStarted());
    int code = -1;
    run(windowShot, {"--title", "Chordlamp V1.0", "--timeout", "60", "--close"}, &code);
    QCOMPARE(code, 0);
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(PackageTest)
#include "tst_x11_package.moc"
