/*
 * Checks how lists of raw byte lines are read from and saved to disk, and what is left behind when
 * a save fails. Paths go in as encoded bytes and entries stay bytes throughout, so no text
 * decoding comes between file and list. Failures are caught as Failure and compared by message.
 * Two tests need more than a temporary folder: the full-disk test starts this executable again
 * inside a private mount namespace, and the locked-folder test forks a child that gives up root if
 * it has it and reports through its exit code.
 */
#include "base/failure.h"
#include "store/file_access.h"
#include "store/line_list.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <utime.h>

// Qt Test runs a slot once for each row its `_data` twin adds, so the folders and files made
// inside a test are new for every row.
class TestLineList : public QObject
{
    Q_OBJECT

private slots:
    void readsEntries_data();
    void readsEntries();
    void writesEveryEntryWithCrLf_data();
    void writesEveryEntryWithCrLf();
    void keepsRawBytesThroughRewrite();
    void existenceTest_data();
    void existenceTest();
    void readFailsWithCannotOpen();
    void saveRefusals_data();
    void saveRefusals();
    void saveFollowsSymlinkAndKeepsPermissions();
    void saveFailingHalfWayKeepsOldFile();
    void saveWithoutWritableFolder_data();
    void saveWithoutWritableFolder();
};

using Lines = QList<QByteArray>;

// CR LF, a lone LF and a lone CR each end one entry, and CR LF is matched as a pair first.
// "a\r\r\nb" is therefore CR, then CR LF, giving "a", "", "b", while in "a\n\rb" the two breaks
// are not a pair and leave an empty entry too. A break at the very end opens no further entry.
void TestLineList::readsEntries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Lines>("lines");

    QTest::newRow("nominal: CR LF lines") << QByteArray("1\r\n3\r\n0\r\n") << Lines{"1", "3", "0"};
    QTest::newRow("nominal: LF only") << QByteArray("1\n3\n0\n") << Lines{"1", "3", "0"};
    QTest::newRow("nominal: CR only") << QByteArray("1\r3\r0\r") << Lines{"1", "3", "0"};
    QTest::newRow("nominal: last entry without a break") << QByteArray("a\r\nb") << Lines{"a", "b"};
    QTest::newRow("boundary: empty file") << QByteArray() << Lines{};
    QTest::newRow("boundary: one break only") << QByteArray("\r\n") << Lines{""};
    QTest::newRow("boundary: LF CR gives an empty entry") << QByteArray("a\n\rb") << Lines{"a", "", "b"};
    QTest::newRow("boundary: CR CR gives an empty entry") << QByteArray("a\r\rb") << Lines{"a", "", "b"};
    QTest::newRow("boundary: CR CR LF") << QByteArray("a\r\r\nb") << Lines{"a", "", "b"};
    QTest::newRow("boundary: empty lines inside") << QByteArray("a\r\n\r\n\r\nb\r\n") << Lines{"a", "", "", "b"};
    // The length is given because QByteArray would otherwise stop at the NUL. An octal escape
    // takes at most three digits, so "\0000" is a NUL followed by the character '0': 3 + 3 + 1 + 3
    // = 10 bytes.
    QTest::newRow("robustness: NUL ends the text") << QByteArray("1\r\n3\r\n\0000\r\n", 10) << Lines{"1", "3"};
    QTest::newRow("robustness: NUL inside an entry") << QByteArray("ab\0cd\r\n", 7) << Lines{"ab"};
    QTest::newRow("robustness: NUL first") << QByteArray("\0a", 2) << Lines{};
    QTest::newRow("robustness: no trimming") << QByteArray(" 1 \r\n\t2\r\n") << Lines{" 1 ", "\t2"};
    // The literal is split because a hex escape takes every hex digit that follows, and "\xBF1"
    // would be read as one number.
    QTest::newRow("robustness: BOM stays in the first entry")
        << QByteArray("\xEF\xBB\xBF" "1\r\n3\r\n") << Lines{"\xEF\xBB\xBF" "1", "3"};
    QTest::newRow("robustness: bytes that are not UTF-8")
        << QByteArray("/m\xFCsic/s\xE9.txt\r\n") << Lines{"/m\xFCsic/s\xE9.txt"};
}

// The same bytes go through the parser alone and then through a real file, so a difference between
// the two points at the file reading.
void TestLineList::readsEntries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(Lines, lines);
    QCOMPARE(parseLineList(bytes), lines);

    TempWorkDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("list.ini"));
    QVERIFY(writeBytes(dir.filePath("list.ini"), bytes));
    QCOMPARE(readLineList(path), lines);
}

// Every entry gets its CR LF, the last one too. That keeps an empty list (0 bytes) distinct from a
// list of two empty entries (4 bytes).
void TestLineList::writesEveryEntryWithCrLf_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("nominal: three settings") << Lines{"1", "3", "0"} << QByteArray("1\r\n3\r\n0\r\n");
    QTest::newRow("boundary: empty list gives an empty file") << Lines{} << QByteArray("");
    QTest::newRow("boundary: empty entries") << Lines{"", ""} << QByteArray("\r\n\r\n");
}

void TestLineList::writesEveryEntryWithCrLf()
{
    QFETCH(Lines, lines);
    QFETCH(QByteArray, bytes);
    TempWorkDir dir;
    writeLineList(QFile::encodeName(dir.filePath("out.ini")), lines);
    QCOMPARE(readBytes(dir.filePath("out.ini")), bytes);
}

// Byte for byte equality holds only because the original uses CR LF throughout and ends with it; a
// file with bare LF would come back with CR LF.
void TestLineList::keepsRawBytesThroughRewrite()
{
    TempWorkDir dir;
    const QByteArray original("/songs/\xC4rger.txt\r\n\xEF\xBB\xBF" "x\r\n4th line \xFF\r\n");
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), original));
    const QByteArray path = QFile::encodeName(dir.filePath("songlist.ini"));
    writeLineList(path, readLineList(path));
    QCOMPARE(readBytes(dir.filePath("songlist.ini")), original);
}

// Only something that resolves to a file counts: links are followed, directories do not count, and
// the file's date must not matter, whether zero or negative.
void TestLineList::existenceTest_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("exists");
    QTest::newRow("nominal: plain file") << "file" << true;
    QTest::newRow("nominal: missing") << "missing" << false;
    QTest::newRow("boundary: file dated 1970") << "file1970" << true;
    QTest::newRow("boundary: file dated before 1970") << "file1900" << true;
    QTest::newRow("boundary: directory") << "directory" << false;
    QTest::newRow("boundary: symlink to a file") << "symlink" << true;
    QTest::newRow("boundary: dangling symlink") << "dangling" << false;
    QTest::newRow("boundary: symlink to a directory") << "dirlink" << false;
}

void TestLineList::existenceTest()
{
    QFETCH(QString, kind);
    QFETCH(bool, exists);
    TempWorkDir dir;
    QVERIFY(writeBytes(dir.filePath("real"), "x\r\n"));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString name = dir.filePath("entry");
    if (kind.startsWith("file")) {
        QVERIFY(writeBytes(name, "x\r\n"));
        // 1900 is 25567 days before 1970, and 25567 * 86400 = 2208988800 seconds, hence the
        // negative time.
        const time_t when = kind == "file1970" ? 0 : kind == "file1900" ? -2208988800LL : time(nullptr);
        struct utimbuf times = {when, when};
        QCOMPARE(::utime(QFile::encodeName(name).constData(), &times), 0);
    } else if (kind == "directory") {
        QVERIFY(QDir(dir.path()).mkdir("entry"));
    } else if (kind == "symlink") {
        QVERIFY(QFile::link(dir.filePath("real"), name));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(dir.filePath("gone"), name));
    } else if (kind == "dirlink") {
        QVERIFY(QFile::link(dir.filePath("folder"), name));
    }
    // For "missing" no branch above ran, so nothing of that name was created.
    QCOMPARE(fileExists(QFile::encodeName(name)), exists);
}

// QFAIL returns from the test, so a read that wrongly succeeds never reaches the end unnoticed.
// The message ends without a period.
void TestLineList::readFailsWithCannotOpen()
{
    TempWorkDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("missing.ini"));
    try {
        readLineList(path);
        QFAIL("a missing file was read");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), "Cannot open file " + dir.filePath("missing.ini"));
    }
}

// All three kinds must give the same "Cannot create file" message with the full path.
void TestLineList::saveRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("error: read-only file") << "readonly";
    QTest::newRow("error: missing folder") << "nofolder";
    QTest::newRow("error: a directory of that name") << "directory";
}

void TestLineList::saveRefusals()
{
    QFETCH(QString, kind);
    TempWorkDir dir;
    QString name = dir.filePath("cfg.cfg");
    const QByteArray old("1\r\n3\r\n0\r\n");
    if (kind == "readonly") {
        QVERIFY(writeBytes(name, old));
        // The folder stays writable, so replacing the file by a rename would be possible; the save
        // has to heed the file's own permissions.
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (kind == "nofolder") {
        name = dir.filePath("nowhere/cfg.cfg");
    } else {
        QVERIFY(QDir(dir.path()).mkdir("cfg.cfg"));
    }
    try {
        writeLineList(QFile::encodeName(name), {"2", "3", "0"});
        QFAIL("the save did not fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), "Cannot create file " + name);
    }
    if (kind == "readonly")
        QCOMPARE(readBytes(name), old);
    // Hidden files are listed so that a leftover temporary file with a leading dot would be
    // counted. Folders are not, so the directory case expects 0.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), kind == "readonly" ? 1 : 0);
}

// The save must go through the link: the link stays a link, and its target gets the new content
// and keeps its mode.
void TestLineList::saveFollowsSymlinkAndKeepsPermissions()
{
    TempWorkDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString target = dir.filePath("real/cfg.cfg");
    QVERIFY(writeBytes(target, "old\r\n"));
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    QVERIFY(QFile::link(target, dir.filePath("cfg.cfg")));

    writeLineList(QFile::encodeName(dir.filePath("cfg.cfg")), {"new"});

    QVERIFY(QFileInfo(dir.filePath("cfg.cfg")).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("new\r\n"));
    // The mask keeps the owner, group and other digits and drops 0x0700, the bits Qt reports for
    // the current user. What is compared here is 0x6040: owner read and write, group read.
    QCOMPARE(QFileInfo(target).permissions() & 0x7077, permissions & 0x7077);
}

namespace {

// Set in the environment of this executable when it runs one test function
// again inside a private mount namespace.
constexpr char InMountNamespace[] = "CHORDLAMP_TEST_IN_MOUNT_NAMESPACE";

// Runs the test function `function` of this executable again in a private
// mount namespace of its own, where it may mount a small tmpfs: as root a
// mount namespace alone, as any other user inside a user namespace too
// (`unshare -Urm`). Nothing mounted there is seen outside. Skips when this
// machine gives no such namespace.
void runInMountNamespace(const char *function)
{
    const QStringList unshare = ::geteuid() == 0 ? QStringList{"--mount"}
                                                 : QStringList{"--user", "--map-root-user", "--mount"};
    // Tries the same namespace with the harmless command `true` first, so a machine that refuses
    // it leads to a skip and not to a failure.
    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start("unshare", unshare + QStringList{"true"});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        // UnknownError is what QProcess reports when it has no error of its own; then unshare did
        // run, and its output tells why it failed. Otherwise, as when unshare is not installed,
        // the reason is in errorString().
        const QString why = probe.error() == QProcess::UnknownError ? QString::fromLocal8Bit(probe.readAll()).trimmed()
                                                                    : probe.errorString();
        QSKIP(qPrintable("no private mount namespace here (unshare " + unshare.join(' ') + ": " + why + ")"));
    }

    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Tells the second run that it is already inside, so it goes on to the test body instead of
    // starting yet another run.
    environment.insert(InMountNamespace, "1");
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start("unshare", unshare + QStringList{QCoreApplication::applicationFilePath(), QString::fromLatin1(function)});
    QVERIFY(run.waitForFinished(300000));
    const QByteArray output = run.readAll();
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
    // A run that skipped the test also exits with 0, so the PASS line itself is required.
    QVERIFY2(output.contains("PASS   : TestLineList::" + QByteArray(function) + "()"), output.constData());
}

// A small tmpfs mounted on a folder for the life of the object.
class SmallFilesystem
{
public:
    explicit SmallFilesystem(const QString &where) : where_(QFile::encodeName(where))
    {
        mounted_ = ::mount("tmpfs", where_.constData(), "tmpfs", 0, "size=256k") == 0;
    }
    ~SmallFilesystem()
    {
        // A mount that failed must not be undone. MNT_DETACH takes the filesystem off the folder
        // even while a file on it is still open.
        if (mounted_)
            ::umount2(where_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    // Kept encoded, since the destructor needs the same path again for the unmount.
    QByteArray where_;
    bool mounted_ = false;
};

} // namespace

// A full disk in the middle of a save leaves the old file whole and no
// temporary file behind; the player sees "Stream write error" and the log
// says why. Runs in a mount namespace of its own, as any user.
void TestLineList::saveFailingHalfWayKeepsOldFile()
{
    // A QSKIP or QVERIFY in the helper returns from the helper only, so the outer run leaves right
    // after it and never tries to mount anything itself.
    if (!qEnvironmentVariableIsSet(InMountNamespace)) {
        runInMountNamespace(QTest::currentTestFunction());
        return;
    }
    TempWorkDir dir;
    QVERIFY(QDir(dir.path()).mkdir("disk"));
    // Declared after `dir`, so it is destroyed first and the tmpfs is unmounted before the
    // temporary folder goes.
    SmallFilesystem disk(dir.filePath("disk"));
    QVERIFY2(disk.mounted(), "a tmpfs mounts in a private mount namespace");

    const QString name = dir.filePath("disk/songlist.ini");
    Lines oldLines;
    for (int i = 0; i < 100; ++i)
        oldLines << QByteArray("/songs/song number ") + QByteArray::number(i) + ".txt";
    writeLineList(QFile::encodeName(name), oldLines);
    const QByteArray oldBytes = readBytes(name);

    // Fill the rest of the filesystem.
    QFile filler(dir.filePath("disk/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'f');
    // QFile buffers its writes, so without the flush a write could report success although the
    // disk had no room left.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    // The longer list comes to about 60 kB, far more than a full 256k filesystem can still take,
    // so the save must break off.
    Lines newLines = oldLines;
    for (int i = 0; i < 2000; ++i)
        newLines << QByteArray("/songs/another song ") + QByteArray::number(i) + ".txt";
    // Has to be announced before the save. Qt Test also fails the test if the warning never comes,
    // so this checks the log as well.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Cannot save " + name + ": No space left on device"));
    try {
        writeLineList(QFile::encodeName(name), newLines);
        QFAIL("the save on a full filesystem did not fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), QStringLiteral("Stream write error"));
    }
    QCOMPARE(readBytes(name), oldBytes);
    // The list comes sorted by name; a temporary file left by the save would show up as a third
    // entry.
    QCOMPARE(QDir(dir.filePath("disk")).entryList(QDir::Files | QDir::Hidden),
             QStringList({"filler", "songlist.ini"}));
}

void TestLineList::saveWithoutWritableFolder_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("contentAfter");
    // Outcome: 0 saved, 1 "Cannot create file", 2 anything else. The user who
    // saves may write the file under 0666; under 0464 only its group may.
    QTest::newRow("nominal: writable file in a locked folder is rewritten in place") << 0666 << 0 << QByteArray("new\r\n");
    // 0464 does have a write bit, the group's, so looking for just any write bit would give the
    // wrong answer. The owner is judged by the first digit, 4, which is read only.
    QTest::newRow("error: file not writable for this user") << 0464 << 1 << QByteArray("old\r\n");
}

void TestLineList::saveWithoutWritableFolder()
{
    QFETCH(int, fileMode);
    QFETCH(int, outcome);
    QFETCH(QByteArray, contentAfter);

    TempWorkDir dir;
    QVERIFY(QDir(dir.path()).mkdir("locked"));
    const QByteArray folder = QFile::encodeName(dir.filePath("locked"));
    const QByteArray file = folder + "/cfg.cfg";
    QVERIFY(writeBytes(QFile::decodeName(file), "old\r\n"));
    // A child running as another user must be able to pass through this folder to reach the locked
    // one.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // Without write permission on the folder no file can be created or renamed in it, so only
    // rewriting the existing file is left.
    QCOMPARE(::chmod(folder.constData(), 0555), 0);
    // The folder's owner must be able to empty it again.
    auto unlock = qScopeGuard([&folder] { ::chmod(folder.constData(), 0755); });
    QCOMPARE(::chmod(file.constData(), mode_t(fileMode)), 0);

    // Permissions do not stop root, so root saves as nobody, whom the folder
    // does not let write; any other user saves as itself.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves through _exit, so its copies of `unlock` and `dir` are not destroyed under
    // the parent and the test run does not go on in two processes.
    if (child == 0) {
        // 2 stands until something better is known, so a failed change of user is not taken for a
        // save or a refusal.
        int result = 2;
        // The group goes first: once setuid has given up root, setgid would be refused.
        if (::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0)) {
            try {
                writeLineList(file, {"new"});
                result = 0;
            } catch (const Failure &failure) {
                result = failure.message() == "Cannot create file " + QFile::decodeName(file) ? 1 : 2;
            }
        }
        ::_exit(result);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by itself and not by a signal.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), outcome);
    QCOMPARE(readBytes(QFile::decodeName(file)), contentAfter);
    QCOMPARE(QDir(QFile::decodeName(folder)).entryList(QDir::Files | QDir::Hidden), QStringList{"cfg.cfg"});
}

// No window is needed, but QProcess and applicationFilePath() want an application object, and this
// main supplies a QCoreApplication.
QTEST_GUILESS_MAIN(TestLineList)
#include "tst_line_list.moc"
