// Takes the Debian package scripts/package.sh built (the package_build test),
// runs lintian on it, unpacks it into a temporary root, checks what it
// installs, how its program was built and its dependencies, and starts the
// installed program under both its names.

#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// Judges a built package without installing it. initTestCase unpacks it once, and the later tests
// read either that tree through root_ or the package file through package_; neither changes
// afterwards, so those tests do not depend on each other's order. Outside tools do much of the
// judging, started through run, which hands back their output and exit code. Where a validator,
// lintian or the display is absent, the test is skipped rather than failed.
class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsTheExpectedFiles_data();
    void installsTheExpectedFiles();
    void metadataValidates_data();
    void metadataValidates();
    void lintianFindsNothingToFix();
    void programIsStrippedAndHardened_data();
    void programIsStrippedAndHardened();
    void dependenciesAreDebianPackages();
    void installedProgramStarts_data();
    void installedProgramStarts();

private:
    // Runs a command; its standard output, or a failure with its errors.
    QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr);

    // Owns the folder root_ lies in; QTemporaryDir removes it when the test object goes.
    QTemporaryDir scratch_;
    QString package_;
    QString root_;
};

QString PackageTest::run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.start(program, arguments);
    // Waits up to five minutes. A tool that cannot be started or does not end in time returns here
    // with *exitCode untouched, so callers set it to -1 beforehand and such a run does not pass
    // for exit code 0.
    if (!process.waitForFinished(300000))
        return QString();
    if (exitCode)
        *exitCode = process.exitCode();
    if (process.exitCode() != 0)
        qWarning().noquote() << program << arguments << process.readAllStandardError();
    // Output is returned after a non-zero exit too, so that callers can put the tool's own report
    // into their failure message.
    return QString::fromUtf8(process.readAllStandardOutput());
}

void PackageTest::initTestCase()
{
    const QString folder = qEnvironmentVariable("CHORDLAMP_PACKAGE_DIR");
    // A skip in initTestCase skips the whole class, so no test runs with package_ and root_ empty.
    if (folder.isEmpty())
        QSKIP("run through ctest after package_build (not part of sanitizer builds)");
    QVERIFY(scratch_.isValid());
    const QStringList debs = QDir(folder).entryList({"chordlamp_*.deb"}, QDir::Files);
    // With no package first() would have nothing to return, and with two it would be unclear which
    // one is being tested.
    QCOMPARE(debs.size(), 1);
    package_ = folder + "/" + debs.first();
    root_ = scratch_.filePath("root");
    int code = -1;
    // The -x option only extracts the files: no maintainer script runs, the package database stays
    // as it is, and root_ is created if needed.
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
    // Each size fills both the row name and the folder: 32x32 gives "the 32x32 icon" and
    // usr/share/icons/hicolor/32x32/apps/.
    for (const char *size : {"32x32", "64x64", "128x128", "256x256"})
        QTest::newRow(qPrintable(QStringLiteral("the %1 icon").arg(size)))
            << QStringLiteral("usr/share/icons/hicolor/%1/apps/org.chordlamp.Chordlamp.png").arg(size);
    QTest::newRow("the lower-case command") << "usr/bin/chordlamp";
    QTest::newRow("the manual page") << "usr/share/man/man1/Chordlamp.1.gz";
    QTest::newRow("the manual page under the lower-case name") << "usr/share/man/man1/chordlamp.1.gz";
    QTest::newRow("the copyright") << "usr/share/doc/chordlamp/copyright";
    QTest::newRow("the changelog") << "usr/share/doc/chordlamp/changelog.gz";
}

void PackageTest::installsTheExpectedFiles()
{
    QFETCH(QString, path);
    const QFileInfo file(root_ + "/" + path);
    // isFile follows symbolic links, so a path may be a link as long as its target exists; a
    // dangling link fails here.
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    QVERIFY(file.size() > 0);
}

void PackageTest::metadataValidates_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("desktop entry") << "desktop-file-validate"
                                   << QStringList{"usr/share/applications/org.chordlamp.Chordlamp.desktop"};
    // With --no-net the result does not hang on the network or on the sites the metadata links to.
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
    // The rows give paths relative to the package root. Arguments beginning with usr/ get root_
    // put before them; options such as --no-net pass unchanged.
    for (QString &argument : arguments)
        if (argument.startsWith("usr/"))
            argument = root_ + "/" + argument;
    int code = -1;
    const QString output = run(validator, arguments, &code);
    QVERIFY2(code == 0, qPrintable(output));
}

// No error and no warning; what lintian only notes (I:) is printed.
void PackageTest::lintianFindsNothingToFix()
{
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        QSKIP("lintian not installed (the test command installs it)");
    int code = -1;
    const QString output = run("lintian", {"--fail-on", "error,warning", "--display-info", package_}, &code);
    qInfo().noquote() << (output.isEmpty() ? QStringLiteral("lintian: no tags") : output);
    QVERIFY2(code == 0, qPrintable(output));
    // The exit code already covers errors and warnings; going through the lines as well names the
    // single tag at fault.
    for (const QString &line : output.split('\n', Qt::SkipEmptyParts))
        QVERIFY2(!line.startsWith("E:") && !line.startsWith("W:"), qPrintable(line));
}

void PackageTest::programIsStrippedAndHardened_data()
{
    QTest::addColumn<QStringList>("readelf");
    QTest::addColumn<QString>("shows");
    // A leading "!" means the text must be absent from readelf's output; without it the text must
    // be present.
    QTest::newRow("stripped: no symbol table") << QStringList{"-S", "-W"} << "!.symtab";
    QTest::newRow("stripped: no compiler notes") << QStringList{"-S", "-W"} << "!.comment";
    // Shared libraries are of type DYN too, so the row asks for the full wording that marks an
    // executable.
    QTest::newRow("hardened: position independent") << QStringList{"-h"} << "DYN (Position-Independent Executable file)";
    QTest::newRow("hardened: read-only relocations") << QStringList{"-l", "-W"} << "GNU_RELRO";
    QTest::newRow("hardened: bound at start (bind now)") << QStringList{"-d", "-W"} << "BIND_NOW";
    QTest::newRow("hardened: stack protector") << QStringList{"--dyn-syms", "-W"} << "__stack_chk_fail";
}

void PackageTest::programIsStrippedAndHardened()
{
    QFETCH(QStringList, readelf);
    QFETCH(QString, shows);
    int code = -1;
    const QString output = run("readelf", readelf + QStringList{root_ + "/usr/bin/Chordlamp"}, &code);
    // Must come before the search: a failed readelf prints no sections, and the rows that want a
    // text absent would then pass on empty output.
    QCOMPARE(code, 0);
    // For "!.symtab", mid(1) drops the mark and ".symtab" is searched for. The dynamic symbol
    // table, .dynsym, does not match and may stay.
    if (shows.startsWith('!'))
        QVERIFY2(!output.contains(shows.mid(1)), qPrintable(output));
    else
        QVERIFY2(output.contains(shows), qPrintable(output));
}

// dpkg-shlibdeps gives the libraries with their version floors; the platform
// plugins and the font are named by hand.
void PackageTest::dependenciesAreDebianPackages()
{
    const QString depends = run("dpkg-deb", {"-f", package_, "Depends"}).trimmed();
    qInfo().noquote() << "Depends:" << depends;
    // The Qt entries end in "(>= 6." so that a version floor must be there, while its minor
    // version is left open.
    for (const QString &expected : {"qt6-qpa-plugins", "fonts-liberation", "libqt6core6 (>= 6.", "libqt6widgets6 (>= 6.",
                                    "libqt6serialport6 (>= 6.", "libqt6dbus6 (>= 6.", "libxtst6", "libc6 (>= "})
        QVERIFY2(depends.contains(expected), qPrintable(expected));
    for (const QString &entry : depends.split(',')) {
        // Keeps only the package name: " libc6 (>= 2.34)" is trimmed and cut at the first space to
        // "libc6". Of alternatives written "a | b", the first is looked up.
        const QString name = entry.trimmed().section(' ', 0, 0);
        int code = -1;
        const QString policy = run("apt-cache", {"policy", name}, &code);
        // For a name apt does not know, policy prints no Candidate line; for one it knows but
        // cannot install, it prints "(none)". Both must fail, hence the two conditions.
        QVERIFY2(policy.contains("Candidate:") && !policy.contains("Candidate: (none)"), qPrintable(name));
    }
}

void PackageTest::installedProgramStarts_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("nominal: Chordlamp") << "Chordlamp";
    QTest::newRow("nominal: the lower-case command") << "chordlamp";
}

// A settings file that cannot be read brings up the error display at start:
// its caption is "Chordlamp" whichever name started the program.
void PackageTest::installedProgramStarts()
{
    QFETCH(QString, command);
    const QString windowShot = qEnvironmentVariable("CHORDLAMP_WINDOW_SHOT");
    if (windowShot.isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs window-shot and an X display (run through ctest under xvfb-run)");
    TempWorkDir work;
    // Foot switch off (a failure ends the start before any port is opened);
    // the third line is no number.
    QVERIFY(writeBytes(work.filePath("songlist.ini"), "/nowhere/song.txt\r\n"));
    // The first two lines are valid numbers, so it is the "x" that cannot be read.
    QVERIFY(writeBytes(work.filePath("cfg.cfg"), "0\r\n3\r\nx\r\n"));
    // Declared after work, so it is destroyed first: if a check below returns early, QProcess
    // kills the program before its folder object goes.
    QProcess program;
    program.setWorkingDirectory(work.path());
    program.start(root_ + "/usr/bin/" + command, {});
    QVERIFY(program.waitForStarted());
    int code = -1;
    // The windows are closed in the order they are expected: the error display first, then the
    // main window, whose title carries the version. The tool's own 60 second limit lies well
    // within the five minutes run allows.
    run(windowShot, {"--title", "Chordlamp", "--timeout", "60", "--close"}, &code);
    QCOMPARE(code, 0);
    run(windowShot, {"--title", "Chordlamp V1.0", "--timeout", "60", "--close"}, &code);
    QCOMPARE(code, 0);
    // With both windows closed the program must end by itself, and the settings error must not
    // show in its exit code.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_MAIN(PackageTest)
#include "tst_x11_package.moc"
