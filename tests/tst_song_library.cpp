/*
 * Drives a real main window through start-up, choosing a song, adding to the library and saving,
 * and checks the result in the widgets, in the SongList and SettingsList globals and in the bytes
 * on disk. A test first fills a temporary folder with song files, cfg.cfg and usually
 * songlist.ini, then builds the window, because loading happens while the window is constructed.
 * Program state is global, so freshStart() has to run before a window is made. A MessageRecorder
 * created ahead of the window collects error messages, which are compared as text. The
 * table-driven tests describe files and actions in small string codes that the test bodies
 * interpret.
 */
#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "footswitch/serial_link_testing.h"
#include "store/lyric_file.h"
#include "store/settings.h"
#include "store/song_library.h"
#include "support/modal_answer.h"
#include "support/test_support.h"
#include "ui/dialogs.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"

#include <QAction>
#include <QDir>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLineEdit>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Lines = QList<QByteArray>;

namespace {

// "%D" in fixture texts stands for the test's folder.
QByteArray inDir(const TempWorkDir &dir, QByteArray text)
{
    // The text arrives by value, so the in-place replacement changes only this copy. The folder
    // goes in as encoded file name bytes, the form in which the tests compare paths, not as
    // display text.
    return text.replace("%D", QFile::encodeName(dir.path()));
}

// A socket file: it exists, but opening it for reading fails, even for root.
bool makeUnopenableFile(const QString &path)
{
    // Binding a Unix socket creates its node in the file system, and open() refuses such a node
    // whatever the permissions are. The node outlasts the descriptor, so closing the descriptor
    // below still leaves the file for the program to stumble on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name must leave at least one byte of sun_path free for the closing zero. A name as long
    // as the array is therefore refused, not cut short.
    if (fd < 0 || size_t(name.size()) >= sizeof address.sun_path)
        return false;
    // Copies no terminator: the structure was zeroed above, and the length check keeps a zero byte
    // after the name.
    memcpy(address.sun_path, name.constData(), name.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Starts the program's state afresh in the current folder; the port is
// marked failed so that no start-up step opens a serial device.
void freshStart()
{
    // The failed mark is set after the reset, so it stands whatever the reset does to the port's
    // state. A window built next relies on it to leave serial devices alone.
    resetProgramState();
    setPortFailedForTesting(true);
}

// Runs Add To Library and answers its file-open dialog: a path to choose,
// or a null array to cancel. The file the dialog offered, when asked for,
// goes to *offered. Empty when the dialog was answered, else what went wrong.
QString addToLibrary(TForm1 &window, const QByteArray &path, QString *offered = nullptr)
{
    // Has to exist before the action is triggered: the dialog is found and answered while
    // trigger() is still running, and by the time trigger() returns the answer is either in or
    // missed.
    const ModalAnswer answer(
        QStringLiteral("Add To Library's file dialog"), [&window] { return window.OpenDialog1->activeDialog(); },
        [path, offered](QFileDialog *dialog) {
            // Read before the dialog is answered, since choosing a path would replace the
            // selection. value(0) gives an empty string when nothing is selected.
            if (offered)
                *offered = dialog->selectedFiles().value(0);
            // The test is for null, not for empty: QByteArray() cancels, while an empty but
            // non-null array would be passed on as a name to choose.
            if (path.isNull()) {
                dialog->reject();
                return;
            }
            chooseInFileDialog(dialog, QFile::decodeName(path));
        });
    window.AddToLibrary1->trigger();
    return answer.answered() ? QString() : answer.report();
}

// Paragraph ends come back as "\n", so a file holding "song a\r\n" is expected here as "song a\n",
// whatever line ends it has on disk.
QString paneText(const TForm1 &window)
{
    return window.RichEdit1->document()->toPlainText();
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with its _data twin by name, running it
// once per row. A renamed test needs its _data slot renamed too, or it runs without its rows.
// Nothing is carried from one test to the next: folder, recorder and window are locals, and
// freshStart() renews the globals.
class TestSongLibrary : public QObject
{
    Q_OBJECT

private slots:
    void startUp_data();
    void startUp();
    void libraryFlow();
    void choosingByKeyboardLoadsTheSong();
    void onlyAChoiceInTheListLoadsASong_data();
    void onlyAChoiceInTheListLoadsASong();
    void loadedSongShowsFromItsStart();
    void choosingFailures_data();
    void choosingFailures();
    void addToLibraryFailures_data();
    void addToLibraryFailures();
    void addToLibraryThenSaveWritesTheAddedFile();
    void saveTargets_data();
    void saveTargets();
    void plainTextInheritsThePaneFont();
    void richTextStaysFormattedAfterSave();
};

void TestSongLibrary::startUp_data()
{
    // The two file columns have three special cases: a null array leaves the file out, an empty
    // one creates an empty file, and the word "socket" creates a file that cannot be opened. Other
    // content is written with %D filled in. A null message means that start-up must report
    // nothing, and selected is -1 when no entry is current.
    QTest::addColumn<QByteArray>("songlist");
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QByteArray>("selectorText");
    QTest::addColumn<QString>("pane");
    QTest::addColumn<Lines>("settings");
    QTest::addColumn<bool>("portStepRuns");

    const QByteArray three("%D/a.txt\r\n%D/b.txt\r\n%D/c.txt\r\n");
    // Null on purpose: QByteArray("") would create an empty file, which is a different case with
    // its own row below.
    const QByteArray none;
    // With no cfg.cfg the settings in memory are expected to be "1", "3" and "0". They stay in
    // memory: the test also checks that start-up leaves the folder's file list unchanged.
    QTest::newRow("nominal: neither file")
        << none << none << QString() << 0 << -1 << QByteArray() << QString() << Lines{"1", "3", "0"} << true;
    QTest::newRow("nominal: library without settings")
        << three << none << QString() << 3 << -1 << QByteArray() << QString() << Lines{"1", "3", "0"} << true;
    QTest::newRow("nominal: last song restored")
        << three << QByteArray("0\r\n3\r\n1\r\n") << QString() << 3 << 1 << QByteArray("%D/b.txt") << "song b"
        << Lines{"0", "3", "1"} << true;
    // The blank does not stop the number from being read as 2, yet the settings keep the line as
    // it was, " 2", not a tidied "2".
    QTest::newRow("nominal: line 3 with a leading blank")
        << three << QByteArray("0\r\n3\r\n 2\r\n") << QString() << 3 << 2 << QByteArray("%D/c.txt") << "song c"
        << Lines{"0", "3", " 2"} << true;
    // A lone E9 byte followed by a dot is not valid UTF-8. The path must reach the selector with
    // its bytes unchanged and still open the file; a round trip through UTF-8 text would lose the
    // byte.
    QTest::newRow("robustness: song path not in UTF-8")
        << QByteArray("%D/a.txt\r\n%D/\xE9.txt\r\n") << QByteArray("0\r\n3\r\n1\r\n") << QString() << 2 << 1
        << QByteArray("%D/\xE9.txt") << "song e" << Lines{"0", "3", "1"} << true;
    // With songs in the library "zz" would be reported as a bad integer, as "2a" is below. The
    // absence of a message shows that the line is not parsed when there is nothing to select.
    QTest::newRow("boundary: line 3 unread with an empty library")
        << none << QByteArray("0\r\n3\r\nzz\r\n") << QString() << 0 << -1 << QByteArray() << QString()
        << Lines{"0", "3", "zz"} << true;
    // Index 5 in a list of three selects nothing, so the open fails with an empty file name; this
    // is why the expected message ends in a blank. The next row expects the same for -1.
    QTest::newRow("error: index names no song")
        << three << QByteArray("0\r\n3\r\n5\r\n") << "Cannot open file " << 3 << -1 << QByteArray() << QString()
        << Lines{"0", "3", "5"} << true;
    QTest::newRow("error: negative index")
        << three << QByteArray("0\r\n3\r\n-1\r\n") << "Cannot open file " << 3 << -1 << QByteArray() << QString()
        << Lines{"0", "3", "-1"} << true;
    QTest::newRow("error: line 3 not a number")
        << three << QByteArray("0\r\n3\r\n2a\r\n") << "'2a' is not a valid integer value" << 3 << -1 << QByteArray()
        << QString() << Lines{"0", "3", "2a"} << true;
    QTest::newRow("error: no line 3")
        << three << QByteArray("0\r\n3\r\n") << "List index out of bounds (2)" << 3 << -1 << QByteArray() << QString()
        << Lines{"0", "3"} << true;
    // The selector keeps the entry although its file is gone: index and path stay on gone.txt and
    // only the pane is empty.
    QTest::newRow("error: song file missing")
        << QByteArray("%D/a.txt\r\n%D/gone.txt\r\n") << QByteArray("0\r\n3\r\n1\r\n") << "Cannot open file %D/gone.txt"
        << 2 << 1 << QByteArray("%D/gone.txt") << QString() << Lines{"0", "3", "1"} << true;
    QTest::newRow("error: empty cfg.cfg")
        << three << QByteArray("") << "List index out of bounds (0)" << 3 << -1 << QByteArray() << QString() << Lines{}
        << false;
    QTest::newRow("error: cfg.cfg without line 2")
        << three << QByteArray("0\r\n") << "List index out of bounds (1)" << 3 << -1 << QByteArray() << QString()
        << Lines{"0"} << false;
    QTest::newRow("error: cfg.cfg cannot be opened")
        << three << QByteArray("socket") << "Cannot open file %D/cfg.cfg" << 3 << -1 << QByteArray() << QString()
        << Lines{} << false;
    // The cfg.cfg in this row is sound, yet the settings are expected empty: a failure on
    // songlist.ini ends start-up before cfg.cfg is read.
    QTest::newRow("error: songlist.ini cannot be opened")
        << QByteArray("socket") << QByteArray("0\r\n3\r\n0\r\n") << "Cannot open file %D/songlist.ini" << 0 << -1
        << QByteArray() << QString() << Lines{} << false;
}

void TestSongLibrary::startUp()
{
    QFETCH(QByteArray, songlist);
    QFETCH(QByteArray, cfg);
    QFETCH(QString, message);
    QFETCH(int, items);
    QFETCH(int, selected);
    QFETCH(QByteArray, selectorText);
    QFETCH(QString, pane);
    QFETCH(Lines, settings);
    QFETCH(bool, portStepRuns);

    TempWorkDir dir;
    for (const char *song : {"a", "b", "c"})
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("%1.txt").arg(song)), QByteArray("song ") + song + "\r\n"));
    {
        // A file name in Latin-1, made by its raw bytes.
        QFile latin1;
        // Going through open() keeps Qt from encoding the name. AutoCloseHandle hands the
        // descriptor to the QFile, so the end of this block flushes and closes the file before the
        // window may read it.
        const int fd = ::open(QFile::encodeName(dir.path()).append("/\xE9.txt").constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0 && latin1.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
        latin1.write("song e\r\n");
    }
    // Content that is null matches neither branch and leaves the file absent. The comparison with
    // "socket" comes first, so that word can never be written as ordinary content.
    for (const auto &[name, content] : {std::pair{QStringLiteral("songlist.ini"), songlist}, std::pair{QStringLiteral("cfg.cfg"), cfg}}) {
        if (content == "socket")
            QVERIFY(makeUnopenableFile(dir.filePath(name)));
        else if (!content.isNull())
            QVERIFY(writeBytes(dir.filePath(name), inDir(dir, content)));
    }
    // QDir::System is needed for the socket files to be listed, as QDir::Files alone skips them.
    // The same listing after start-up must match, which proves that no file was created or
    // removed.
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::System);
    freshStart();
    // Must come before the window, whose constructor already reports the start-up errors.
    MessageRecorder messages;
    TForm1 window;

    // The whole list is compared, so a second message fails the row as much as a missing one. The
    // detour through UTF-8 bytes lets inDir() fill in %D.
    QCOMPARE(messages.texts(), message.isNull() ? QStringList() : QStringList{errorDisplayText(QString::fromUtf8(inDir(dir, message.toUtf8())))});
    QCOMPARE(window.ComboBox1->count(), items);
    QCOMPARE(window.ComboBox1->currentIndex(), selected);
    QCOMPARE(window.ComboBox1->textPath(), inDir(dir, selectorText));
    // The song files end in a line break and the pane keeps it; trimming lets the table give just
    // the words.
    QCOMPARE(paneText(window).trimmed(), pane);
    QCOMPARE(SettingsList, settings);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System), filesBefore);
    // The start-up port step runs once the settings are read, and only then.
    QCOMPARE(PreviousEcho == '5', portStepRuns);
}

void TestSongLibrary::libraryFlow()
{
    TempWorkDir dir;
    freshStart();
    const QByteArray a = QFile::encodeName(dir.filePath("a.txt"));
    const QByteArray b = QFile::encodeName(dir.filePath("b.txt"));
    const QByteArray c = QFile::encodeName(dir.filePath("c.txt"));
    QVERIFY(writeBytes(dir.filePath("a.txt"), "song a\r\n"));
    QVERIFY(writeBytes(dir.filePath("b.txt"), "song b\r\n"));
    QVERIFY(writeBytes(dir.filePath("c.txt"), "song c\r\n"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), a + "\r\n"));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    {
        MessageRecorder messages;
        TForm1 window;
        QCOMPARE(paneText(window), QStringLiteral("song a\n"));

        // The same path twice gives two entries.
        for (int i = 0; i < 2; ++i) {
            const QString miss = addToLibrary(window, b);
            QVERIFY2(miss.isEmpty(), qPrintable(miss));
        }
        QCOMPARE(SongList, (Lines{a, b, b}));
        QCOMPARE(readBytes(dir.filePath("songlist.ini")), a + "\r\n" + b + "\r\n" + b + "\r\n");
        QCOMPARE(window.ComboBox1->count(), 3);
        QCOMPARE(window.ComboBox1->itemPath(2), b);
        QCOMPARE(window.ComboBox1->currentIndex(), 0);
        QCOMPARE(paneText(window), QStringLiteral("song b\n"));
        QCOMPARE(readBytes(dir.filePath("cfg.cfg")), QByteArray("0\r\n3\r\n0\r\n"));

        // A cancelled dialog changes nothing; it offers the file chosen last.
        QString offered;
        const QString cancelMiss = addToLibrary(window, QByteArray(), &offered);
        QVERIFY2(cancelMiss.isEmpty(), qPrintable(cancelMiss));
        QCOMPARE(offered, QFile::decodeName(b));
        QCOMPARE(SongList, (Lines{a, b, b}));
        QCOMPARE(window.ComboBox1->count(), 3);
        QCOMPARE(paneText(window), QStringLiteral("song b\n"));

        // Choosing either copy loads the same file; the choice goes to line 3.
        window.ComboBox1->setCurrentIndex(2);
        emit window.ComboBox1->activated(2);
        QCOMPARE(paneText(window), QStringLiteral("song b\n"));
        QCOMPARE(readBytes(dir.filePath("cfg.cfg")), QByteArray("0\r\n3\r\n2\r\n"));

        // Adding later does not move the song restored at the next start.
        const QString laterMiss = addToLibrary(window, c);
        QVERIFY2(laterMiss.isEmpty(), qPrintable(laterMiss));
        QCOMPARE(paneText(window), QStringLiteral("song c\n"));
        QCOMPARE(messages.texts(), QStringList());
    }
    // The first window has been destroyed and the globals reset, so what the second one shows
    // comes from the files: four entries a, b, b, c with index 2 restored. The file dialog's
    // remembered name is not among the things kept.
    freshStart();
    MessageRecorder messages;
    TForm1 window;
    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(window.ComboBox1->count(), 4);
    QCOMPARE(window.ComboBox1->currentIndex(), 2);
    QCOMPARE(paneText(window), QStringLiteral("song b\n"));
    QCOMPARE(window.OpenDialog1->fileName(), QByteArray());
}

// Restored, chosen or added, a long song shows from its first line, with the
// caret there, so the foot switch pages through it from the top.
void TestSongLibrary::loadedSongShowsFromItsStart()
{
    TempWorkDir dir;
    freshStart();
    QByteArray song;
    // Two hundred lines make the text taller than the pane, without which the scroll position
    // could only be 0.
    for (int line = 1; line <= 200; ++line)
        song += "line " + QByteArray::number(line) + "\r\n";
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(writeBytes(dir.filePath(name), song));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), inDir(dir, "%D/a.txt\r\n%D/b.txt\r\n")));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    TForm1 window;
    window.show();
    // The scroll bar's range depends on the pane's real size, so the window has to be on screen
    // before it is read.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto showsStart = [&window] {
        return window.RichEdit1->textCursor().position() == 0 && !window.RichEdit1->textCursor().hasSelection()
            && window.RichEdit1->verticalScrollBar()->value() == 0;
    };
    // Guards the checks that follow: if everything fitted, a scroll value of 0 would prove
    // nothing.
    QVERIFY(window.RichEdit1->verticalScrollBar()->maximum() > 0);
    QVERIFY(showsStart());

    window.ComboBox1->setFocus();
    // On a closed combo box the Down key moves to the next entry and counts as a user choice, so
    // activated() fires without being sent by hand.
    QTest::keyClick(window.ComboBox1, Qt::Key_Down);
    QCOMPARE(window.ComboBox1->currentIndex(), 1);
    QVERIFY(showsStart());

    // c.txt was left out of songlist.ini on purpose, so that this covers a song loaded by adding
    // it.
    const QString miss = addToLibrary(window, QFile::encodeName(dir.filePath("c.txt")));
    QVERIFY2(miss.isEmpty(), qPrintable(miss));
    QVERIFY(showsStart());
    QVERIFY(messages.messages.isEmpty());
}

void TestSongLibrary::choosingByKeyboardLoadsTheSong()
{
    TempWorkDir dir;
    freshStart();
    QVERIFY(writeBytes(dir.filePath("a.txt"), "song a"));
    QVERIFY(writeBytes(dir.filePath("b.txt"), "song b"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), inDir(dir, "%D/a.txt\r\n%D/b.txt\r\n")));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    TForm1 window;
    window.show();
    // Keyboard focus is given only to widgets of an active window, so being exposed is not enough
    // here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ComboBox1->setFocus();
    QTRY_VERIFY(window.ComboBox1->hasFocus());

    QTest::keyClick(window.ComboBox1, Qt::Key_Down);
    QCOMPARE(window.ComboBox1->currentIndex(), 1);
    QCOMPARE(paneText(window), QStringLiteral("song b"));
    QCOMPARE(readBytes(dir.filePath("cfg.cfg")), QByteArray("0\r\n3\r\n1\r\n"));
    // Loading a song passes the focus to the pane. That is why the selector is focused again
    // before the Up key, which would otherwise go to the pane.
    QTRY_VERIFY(window.RichEdit1->hasFocus());

    window.ComboBox1->setFocus();
    QTRY_VERIFY(window.ComboBox1->hasFocus());
    QTest::keyClick(window.ComboBox1, Qt::Key_Up);
    QCOMPARE(paneText(window), QStringLiteral("song a"));
    QCOMPARE(readBytes(dir.filePath("cfg.cfg")), QByteArray("0\r\n3\r\n0\r\n"));
    QCOMPARE(messages.texts(), QStringList());
}

void TestSongLibrary::onlyAChoiceInTheListLoadsASong_data()
{
    // The action is a tiny script that the test matches by its first and last words, and for
    // clicks by its final digit. target is the path the selector's text must name afterwards,
    // whether or not a song was loaded.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("loaded");
    QTest::addColumn<QByteArray>("target");

    // loaded: the index of the song loaded (and written to line 3), -1 for none.
    QTest::newRow("regression: Enter on the chosen song's text") << "enter" << -1 << QByteArray("%D/a.txt");
    QTest::newRow("regression: Enter on another song's typed path") << "type b, enter" << -1 << QByteArray("%D/b.txt");
    QTest::newRow("regression: another song's typed path, then the pane") << "type b, leave" << -1
                                                                             << QByteArray("%D/b.txt");
    QTest::newRow("nominal: mouse picks another song") << "click 1" << 1 << QByteArray("%D/b.txt");
    // Picking the current entry again must reload it. The test can tell because the pane was
    // edited beforehand: "song a edited" has to turn back into "song a".
    QTest::newRow("nominal: mouse picks the chosen song again") << "click 0" << 0 << QByteArray("%D/a.txt");
    QTest::newRow("nominal: keyboard picks another song in the list") << "list down, enter" << 1
                                                                      << QByteArray("%D/b.txt");
    QTest::newRow("nominal: keyboard picks the chosen song again") << "list enter" << 0 << QByteArray("%D/a.txt");
}

// Typed text is only where Save writes; a song loads when the player picks
// it in the list, the one already chosen included.
void TestSongLibrary::onlyAChoiceInTheListLoadsASong()
{
    QFETCH(QString, action);
    QFETCH(int, loaded);
    QFETCH(QByteArray, target);

    TempWorkDir dir;
    freshStart();
    QVERIFY(writeBytes(dir.filePath("a.txt"), "song a"));
    QVERIFY(writeBytes(dir.filePath("b.txt"), "song b"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), inDir(dir, "%D/a.txt\r\n%D/b.txt\r\n")));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    TForm1 window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Unsaved edits in the pane, and a settings file that shows any rewrite.
    window.RichEdit1->setFocus();
    // Moves the caret from the start of the song, where loading leaves it, so the typed words land
    // after the text.
    window.RichEdit1->moveCursor(QTextCursor::End);
    QTest::keyClicks(window.RichEdit1, QStringLiteral(" edited"));
    // Written after start-up has read the real settings. The odd content stays only if the program
    // does not write the file, even with the same values.
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "untouched"));

    SongSelector *selector = window.ComboBox1;
    selector->setFocus();
    QTRY_VERIFY(selector->hasFocus());
    QLineEdit *field = selector->lineEdit();
    // Selecting the old path first makes the typed one replace it instead of joining it.
    if (action.startsWith("type b")) {
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(inDir(dir, "%D/b.txt")));
    }
    // The list actions end in "enter" as well, but their Return belongs to the open list further
    // down, so they are kept out here.
    if (action.endsWith("enter") && !action.startsWith("list"))
        QTest::keyClick(field, Qt::Key_Return);
    if (action.endsWith("leave")) {
        window.RichEdit1->setFocus();
        QTRY_VERIFY(window.RichEdit1->hasFocus());
    }
    if (action.startsWith("click") || action.startsWith("list")) {
        selector->showPopup();
        QAbstractItemView *list = selector->view();
        QTRY_VERIFY(list->isVisible());
        if (action.startsWith("click")) {
            // The last character of the action is the row: "click 1" gives row 1, the entry for
            // b.txt.
            const QPoint item = list->visualRect(selector->model()->index(action.back().digitValue(), 0)).center();
            QTest::mouseMove(list->viewport(), item);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
        } else {
            // The list opens on the current row 0, so Down leads to row 1 before Return picks it.
            // "list enter" leaves the Down out and picks row 0 again.
            if (action.contains("down"))
                QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
        }
        // The popup may close a moment after the pick, so its closing is awaited before results
        // are read.
        QTRY_VERIFY(!list->isVisible());
    }

    QCOMPARE(messages.texts(), QStringList());
    if (loaded < 0) {
        QCOMPARE(paneText(window), QStringLiteral("song a edited"));
        QCOMPARE(readBytes(dir.filePath("cfg.cfg")), QByteArray("untouched"));
    } else {
        // loaded doubles as an offset from 'a': 0 expects "song a" and 1 expects "song b".
        QCOMPARE(paneText(window), QStringLiteral("song ") + QChar('a' + loaded));
        QCOMPARE(readBytes(dir.filePath("cfg.cfg")), "0\r\n3\r\n" + QByteArray::number(loaded) + "\r\n");
        QCOMPARE(selector->currentIndex(), loaded);
    }
    QCOMPARE(selector->textPath(), inDir(dir, target));
}

void TestSongLibrary::choosingFailures_data()
{
    // cfg is the file before start-up and cfgAfter the bytes expected after the choice. Setting
    // the pane text beside them shows how far a failed choice gets.
    QTest::addColumn<QByteArray>("cfg");
    QTest::addColumn<bool>("cfgReadOnly");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("cfgAfter");
    QTest::addColumn<QString>("pane");

    // The song shows even when the settings cannot be written, so the pane
    // holds the song the selector names; the focus is the pane's either way.
    QTest::newRow("error: chosen song file missing")
        << QByteArray("0\r\n3\r\n0\r\n") << false << 1 << "Cannot open file %D/gone.txt" << QByteArray("0\r\n3\r\n1\r\n")
        << QString();
    QTest::newRow("error: cfg.cfg read-only")
        << QByteArray("0\r\n3\r\n0\r\n") << true << 2 << "Cannot create file %D/cfg.cfg" << QByteArray("0\r\n3\r\n0\r\n")
        << "song c";
    // With two lines there is no index 2 to set, so the settings are not written and the file
    // keeps its bytes. The song still loads.
    QTest::newRow("error: cfg.cfg without line 3")
        << QByteArray("0\r\n3\r\n") << false << 2 << "List index out of bounds (2)" << QByteArray("0\r\n3\r\n")
        << "song c";
}

void TestSongLibrary::choosingFailures()
{
    QFETCH(QByteArray, cfg);
    QFETCH(bool, cfgReadOnly);
    QFETCH(int, choice);
    QFETCH(QString, message);
    QFETCH(QByteArray, cfgAfter);
    QFETCH(QString, pane);

    TempWorkDir dir;
    freshStart();
    QVERIFY(writeBytes(dir.filePath("a.txt"), "song a"));
    QVERIFY(writeBytes(dir.filePath("c.txt"), "song c"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), inDir(dir, "%D/a.txt\r\n%D/gone.txt\r\n%D/c.txt\r\n")));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), cfg));
    if (cfgReadOnly)
        QVERIFY(QFile::setPermissions(dir.filePath("cfg.cfg"), QFile::ReadOwner));
    MessageRecorder messages;
    TForm1 window;
    messages.messages.clear();
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ComboBox1->setFocus();
    QTRY_VERIFY(window.ComboBox1->hasFocus());

    // Same hand-sent choice as in libraryFlow(). The selector had the focus just before, so
    // finding it in the pane at the end shows that the choice moved it, in spite of the error.
    window.ComboBox1->setCurrentIndex(choice);
    emit window.ComboBox1->activated(choice);

    QCOMPARE(messages.texts(), QStringList{errorDisplayText(QString::fromUtf8(inDir(dir, message.toUtf8())))});
    QCOMPARE(readBytes(dir.filePath("cfg.cfg")), cfgAfter);
    QCOMPARE(paneText(window), pane);
    QCOMPARE(window.ComboBox1->currentIndex(), choice);
    QVERIFY(window.RichEdit1->hasFocus());
}

void TestSongLibrary::addToLibraryFailures_data()
{
    // The kind decides the setup: "missing" never creates new.txt, while "readonly" creates it but
    // locks songlist.ini. One fails at the load, the other at the write that comes before it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("error: typed name of a missing file") << "missing" << "Cannot open file %D/new.txt";
    QTest::newRow("error: songlist.ini read-only") << "readonly" << "Cannot create file %D/songlist.ini";
}

void TestSongLibrary::addToLibraryFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    TempWorkDir dir;
    freshStart();
    const QByteArray a = QFile::encodeName(dir.filePath("a.txt"));
    const QByteArray added = QFile::encodeName(dir.filePath("new.txt"));
    QVERIFY(writeBytes(dir.filePath("a.txt"), "song a"));
    if (kind == "readonly")
        QVERIFY(writeBytes(dir.filePath("new.txt"), "song new"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), a + "\r\n"));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    if (kind == "readonly")
        QVERIFY(QFile::setPermissions(dir.filePath("songlist.ini"), QFile::ReadOwner));
    // No clearing is needed here, as both setups start up without an error: a.txt exists, and a
    // read-only songlist.ini can still be read.
    MessageRecorder messages;
    TForm1 window;

    const QString miss = addToLibrary(window, added);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));

    QCOMPARE(messages.texts(), QStringList{errorDisplayText(QString::fromUtf8(inDir(dir, message.toUtf8())))});
    // Holds for both kinds: the entry is in memory and in the selector before anything can fail,
    // and a failure does not take it out again.
    QCOMPARE(SongList, (Lines{a, added}));
    QCOMPARE(window.ComboBox1->itemPath(1), added);
    if (kind == "missing") {
        // The list is on disk although the song could not be opened, so the library is written
        // before the file is loaded. The selector's text already names the missing file, which
        // makes it the Save target.
        QCOMPARE(readBytes(dir.filePath("songlist.ini")), a + "\r\n" + added + "\r\n");
        QCOMPARE(paneText(window), QString());
        QCOMPARE(window.ComboBox1->textPath(), added);
    } else {
        // Nothing written, the pane and the Save target unchanged.
        QCOMPARE(readBytes(dir.filePath("songlist.ini")), a + "\r\n");
        QCOMPARE(paneText(window), QStringLiteral("song a"));
        QCOMPARE(window.ComboBox1->textPath(), a);
    }
}

// After adding, the selector's index still points at a while the pane holds b. Save has to follow
// the selector's text, not its index, or it would overwrite a.txt with b's words.
void TestSongLibrary::addToLibraryThenSaveWritesTheAddedFile()
{
    TempWorkDir dir;
    freshStart();
    const QByteArray a = QFile::encodeName(dir.filePath("a.txt"));
    const QByteArray b = QFile::encodeName(dir.filePath("b.txt"));
    QVERIFY(writeBytes(dir.filePath("a.txt"), "song a\r\n"));
    QVERIFY(writeBytes(dir.filePath("b.txt"), "song b\r\n"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), a + "\r\n"));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    TForm1 window;
    const QString miss = addToLibrary(window, b);
    QVERIFY2(miss.isEmpty(), qPrintable(miss));

    // A cursor of its own on the document edits the text without focus or key events. The file's
    // final line break leaves an empty last paragraph, so the new words start on a line of their
    // own.
    QTextCursor cursor(window.RichEdit1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText("more of b");
    window.Save1->trigger();

    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(readBytes(dir.filePath("a.txt")), QByteArray("song a\r\n"));
    QCOMPARE(readBytes(dir.filePath("b.txt")), QByteArray("song b\r\nmore of b"));
    QCOMPARE(window.ComboBox1->currentIndex(), 0);
    QCOMPARE(readBytes(dir.filePath("cfg.cfg")), QByteArray("0\r\n3\r\n0\r\n"));
}

void TestSongLibrary::saveTargets_data()
{
    // written names the file expected in the test's folder, and null means that the row has no
    // file to check. message is null when the save must succeed.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("message");
    QTest::newRow("nominal: name without a folder is in the current directory") << "typed.txt" << "typed.txt" << QString();
    QTest::newRow("nominal: full path") << "%D/full.txt" << "full.txt" << QString();
    // An empty selector text gives a message with nothing after its last blank. QString() in the
    // written column is null, which the test tells apart from an empty name.
    QTest::newRow("error: empty text") << "" << QString() << "Cannot create file ";
    QTest::newRow("error: missing folder") << "%D/none/x.txt" << QString() << "Cannot create file %D/none/x.txt";
    QTest::newRow("error: read-only file") << "%D/locked.txt" << QString() << "Cannot create file %D/locked.txt";
}

void TestSongLibrary::saveTargets()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, message);

    TempWorkDir dir;
    freshStart();
    // Created for each row, not just for the read-only one, so the check at the end also proves
    // that the other targets leave it alone.
    QVERIFY(writeBytes(dir.filePath("locked.txt"), "old"));
    QVERIFY(QFile::setPermissions(dir.filePath("locked.txt"), QFile::ReadOwner));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    TForm1 window;
    window.RichEdit1->setPlainText(QStringLiteral("line 1\nline 2"));
    typed.replace("%D", dir.path());
    message.replace("%D", dir.path());
    // Sets the text without choosing an entry, as typing would. The library is empty here, so the
    // text is the only thing Save can go by.
    window.ComboBox1->setEditText(typed);
    window.Save1->trigger();

    QCOMPARE(messages.texts(), message.isNull() ? QStringList() : QStringList{errorDisplayText(message)});
    if (!written.isNull())
        QCOMPARE(readBytes(dir.filePath(written)), QByteArray("line 1\r\nline 2"));
    QCOMPARE(readBytes(dir.filePath("locked.txt")), QByteArray("old"));
    // Saving to a new path does not make it a library entry: the list stays empty and songlist.ini
    // is not created.
    QCOMPARE(SongList, Lines{});
    QVERIFY(!QFile::exists(dir.filePath("songlist.ini")));
}

void TestSongLibrary::plainTextInheritsThePaneFont()
{
    TempWorkDir dir;
    freshStart();
    // Mixes the three line-end styles in one file; "\r\n", "\r" and "\n" each have to count as a
    // single break.
    QVERIFY(writeBytes(dir.filePath("a.txt"), "first\r\nsecond\rthird\n"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), inDir(dir, "%D/a.txt\r\n")));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    TForm1 window;
    QTextDocument *document = window.RichEdit1->document();
    QCOMPARE(document->toPlainText(), QStringLiteral("first\nsecond\nthird\n"));

    // Visits the text runs of each paragraph. A font or colour stored on a run would override the
    // document's default, and that song would then ignore the font set for the pane.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            QVERIFY(!format.hasProperty(QTextFormat::FontFamilies));
            QVERIFY(!format.hasProperty(QTextFormat::FontPixelSize));
            QVERIFY(!format.hasProperty(QTextFormat::FontPointSize));
            QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
        }
    }
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(31);
    window.RichEdit1->setPaneFont(font);
    // Both sides go through QFontInfo, which reports the font actually matched, so the comparison
    // does not depend on DejaVu Serif being installed. The line after checks that the requested
    // size of 31 reached the document itself.
    QCOMPARE(QFontInfo(QTextCursor(document).charFormat().font()).pixelSize(),
             QFontInfo(document->defaultFont()).pixelSize());
    QCOMPARE(document->defaultFont().pixelSize(), 31);
}

void TestSongLibrary::richTextStaysFormattedAfterSave()
{
    TempWorkDir dir;
    freshStart();
    QVERIFY(writeBytes(dir.filePath("a.rtf"), "{\\rtf1\\ansi {\\b Bold} plain\\par}"));
    QVERIFY(writeBytes(dir.filePath("b.txt"), "song b"));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), inDir(dir, "%D/a.rtf\r\n%D/b.txt\r\n")));
    // Index 1 starts the program on the plain b.txt, so the rich text song is loaded into a pane
    // that has already held plain text.
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n1\r\n"));
    MessageRecorder messages;
    TForm1 window;
    window.Save1->trigger();
    // The plain song must come back byte for byte, with no rich text wrapping and no line break
    // added.
    QCOMPARE(readBytes(dir.filePath("b.txt")), QByteArray("song b"));

    window.ComboBox1->setCurrentIndex(0);
    emit window.ComboBox1->activated(0);
    QCOMPARE(messages.texts(), QStringList());
    const QString text = paneText(window);
    QVERIFY2(!text.contains("\\rtf"), qPrintable(text));
    QVERIFY(text.contains("Bold plain"));
    QTextCursor cursor(window.RichEdit1->document());
    // A cursor reports the format of the character before it. One past the index of "Bold"
    // therefore reads the format of the "B" itself.
    cursor.setPosition(text.indexOf("Bold") + 1);
    QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold));

    // Save writes the formatted song back as rich text, bold and all.
    window.Save1->trigger();
    QVERIFY(readBytes(dir.filePath("a.rtf")).startsWith("{\\rtf"));
    QTextDocument saved;
    // Reads the saved file into a separate document, so the check rests on what was written and
    // not on formatting still held by the window.
    loadLyricFile(QFile::encodeName(dir.filePath("a.rtf")), &saved);
    QCOMPARE(saved.firstBlock().text(), "Bold plain");
    // The first run of the first paragraph is the word "Bold". If the weight had been lost, this
    // run would carry another weight.
    QCOMPARE(saved.firstBlock().begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
}

// Supplies main() with the application object that the widgets need. The .moc include below is
// required because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(TestSongLibrary)
#include "tst_song_library.moc"
