// A gig under a real window manager (metacity) on an X display of the test's
// own: the foot switch's page turn reaches the pane and never a dialog of
// ours, Escape held to answer a message box ends nothing while the next
// fresh one ends the gig, a held key pedal turns at the foot switch's pace,
// and the screen stays on (the desktop is asked over a private bus; the X
// server's own saver stays off).

#include "private_bus.h"
#include "support/long_song.h"
#include "support/busy_on_key.h"
#include "support/modal_answer.h"
#include "support/test_support.h"
#include "support/window_manager.h"
#include "support/x11_key_chord.h"
#include "support/x11_keys.h"

#include "footswitch/page_turn.h"
#include "platform/screen_awake.h"
#include "platform/session_requests.h"
#include "ui/dialogs.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "store/song_library.h"
#include "ui/song_selector.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QThread>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

constexpr unsigned long EscapeKeysym = 0xff1b;
constexpr unsigned long PageDownKeysym = 0xff56;

// What a dialog shows the player: the current item of every list and the
// text of every field in it.
QStringList dialogState(QWidget *dialog)
{
    QStringList state;
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>())
        state << view->objectName() + '=' + view->currentIndex().data().toString();
    for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
        state << edit->objectName() + '=' + edit->text();
    return state;
}

} // namespace

class X11GigTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dialogsNeverSeeATurn_data();
    void dialogsNeverSeeATurn();
    void heldEscapeOnAMessageBoxEndsNothing();
    void escapeThatAnswersABoxLeavesTheNextOneFresh_data();
    void escapeThatAnswersABoxLeavesTheNextOneFresh();
    void heldPageDownIsPaced();
    void screenStaysOn();

private:
    // Waits until the program's session requests have reached the bus.
    bool requestsSettled();
    // Chooses a song that cannot be loaded, which shows a message box.
    void showLoadError();

    PrivateBus bus_;
    WindowManager manager_;
    std::unique_ptr<TempWorkDir> dir_;
    std::unique_ptr<TForm1> window_;
};

void X11GigTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(bus_.start());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
    QVERIFY2(manager_.start(QStringLiteral("metacity"), qgetenv("DISPLAY")), qPrintable(manager_.errorString()));
}

void X11GigTest::cleanupTestCase()
{
    manager_.stop();
}

void X11GigTest::init()
{
    dir_ = std::make_unique<TempWorkDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(writeBytes(dir_->filePath("song.txt"), longSong(200, QStringLiteral("\r\n")).toUtf8()));
    QVERIFY(writeBytes(dir_->filePath("songlist.ini"), QFile::encodeName(dir_->filePath("song.txt")) + "\r\n"));
    // Foot switch off: the test turns the page through the window's route.
    QVERIFY(writeBytes(dir_->filePath("cfg.cfg"), "0\r\n1\r\n0\r\n"));
    resetProgramState();
    window_ = std::make_unique<TForm1>();
    window_->show();
    QVERIFY(activateWindowForTest(window_.get()));
    QCOMPARE(window_->RichEdit1->verticalScrollBar()->value(), 0);
}

void X11GigTest::cleanup()
{
    window_.reset();
    dir_.reset();
}

void X11GigTest::showLoadError()
{
    // The selector names a song the library no longer holds.
    window_->ComboBox1->replaceItems({QByteArray("/nonexistent/song.txt")});
    resetSongLibrary();
    window_->ComboBox1->selectIndex(0);
    emit window_->ComboBox1->activated(0);
}

bool X11GigTest::requestsSettled()
{
    return QTest::qWaitFor([] { return !sessionRequestsPending(); }, 10000);
}

// While a dialog of ours is open and active, a step on the switch turns the
// pane one page; the dialog's lists and fields stay as the player left them,
// and closing it changes nothing the turn could have touched.
void X11GigTest::dialogsNeverSeeATurn_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("nominal: the Font dialog") << "font";
    QTest::newRow("nominal: Add To Library's file dialog") << "file";
}

void X11GigTest::dialogsNeverSeeATurn()
{
    QFETCH(QString, dialog);
    LyricsPane *pane = window_->RichEdit1;
    QScrollBar *bar = pane->verticalScrollBar();
    const QFont fontBefore = pane->paneFont();
    const QByteArray libraryBefore = readBytes(dir_->filePath("songlist.ini"));

    QStringList before, after;
    bool activated = false, turned = false;
    int turnedTo = -1;
    const auto answer = [&](QDialog *open) {
        activated = activateWindowForTest(open);
        if (!activated)
            return;
        // Let the dialog settle (lists filled, focus placed) before looking.
        QTest::qWait(300);
        before = dialogState(open);
        window_->pageTurns().pressPageDown();
        turned = QTest::qWaitFor([&] { return bar->value() > 0; }, 5000);
        // Anything a stray key would do has happened by now.
        QTest::qWait(300);
        turnedTo = bar->value();
        after = dialogState(open);
        open->reject();
    };
    // The answer may wait 0.6 s and up to 5 s for the turn, after activating
    // the dialog under the window manager.
    constexpr int deadlineMs = 30000;
    if (dialog == QLatin1String("font")) {
        ModalAnswer font(
            QStringLiteral("the Font dialog"), [this] { return window_->FontDialog1->activeDialog(); }, answer, deadlineMs);
        window_->Font1->trigger();
        QVERIFY2(font.opened(), qPrintable(font.report()));
        QCOMPARE(pane->paneFont(), fontBefore);
    } else {
        ModalAnswer file(
            QStringLiteral("Add To Library's file dialog"), [this] { return window_->OpenDialog1->activeDialog(); }, answer,
            deadlineMs);
        window_->AddToLibrary1->trigger();
        QVERIFY2(file.opened(), qPrintable(file.report()));
        QCOMPARE(readBytes(dir_->filePath("songlist.ini")), libraryBefore);
    }
    QVERIFY(activated);
    QVERIFY2(turned, "the pane did not turn");
    QVERIFY(!before.isEmpty());
    QCOMPARE(after, before);
    // One page, not two: the pane alone saw the press.
    pane->verticalScrollBar()->setValue(0);
    pane->turnPage(true);
    QCOMPARE(turnedTo, bar->value());
}

// A message box is open; the player holds Escape to answer it. The box
// closes on the press, the server's auto-repeats then reach the pane: no log
// off and no power off may go out. A fresh press in the pane still does.
void X11GigTest::heldEscapeOnAMessageBoxEndsNothing()
{
    CallRecorder recorder(bus_.address(), QStringLiteral("escapeRecorder"));
    QVERIFY(recorder.own(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(recorder.own(QStringLiteral("org.gnome.SessionManager")));

    bool held = false, closed = false;
    ModalAnswer answer(QStringLiteral("the error display"), QApplication::activeModalWidget, [&](QWidget *box) {
        if (!activateWindowForTest(box->window()))
            return;
        // About 1.5 s: the server repeats a held key after about 660 ms.
        held = holdKeyThroughXTest(EscapeKeysym, 1500);
        closed = !box->isVisible();
    });
    showLoadError();
    QVERIFY2(answer.opened(), qPrintable(answer.report()));
    QVERIFY(held);
    QVERIFY2(closed, "Escape did not close the box");
    QTRY_VERIFY(window_->RichEdit1->hasFocus());
    QTest::qWait(300);
    QVERIFY(requestsSettled());
    QCOMPARE(recorder.calls.size(), 0);

    // The control: a fresh Escape in the pane asks for both.
    QVERIFY(holdKeyThroughXTest(EscapeKeysym, 50));
    QTRY_COMPARE(recorder.calls.size(), 2);
}

void X11GigTest::escapeThatAnswersABoxLeavesTheNextOneFresh_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("nominal: released at once") << false;
    QTest::newRow("robustness: the computer busy as the finger lets go") << true;
}

// The player answers a message box with one Escape, as a finger does (down
// some 80 ms). The box closes on the press; the release goes to a box that
// is gone when the computer was still busy closing it. The next Escape, in
// the pane, is a fresh one: it asks for the log-off and the power-off.
void X11GigTest::escapeThatAnswersABoxLeavesTheNextOneFresh()
{
    QFETCH(bool, busy);
    CallRecorder recorder(bus_.address(), QStringLiteral("escapeRecorder"));
    QVERIFY(recorder.own(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(recorder.own(QStringLiteral("org.gnome.SessionManager")));

    bool pressed = false;
    ModalAnswer answer(QStringLiteral("the error display"), QApplication::activeModalWidget, [&](QWidget *box) {
        if (activateWindowForTest(box->window()) && pressChordThroughXTest({EscapeKeysym}, busy ? 80 : 0))
            pressed = QTest::qWaitFor([box] { return !box->isVisible(); }, 5000);
    });
    {
        const BusyOnKey slow(Qt::Key_Escape, busy ? 150 : 0, [](QObject *widget) { return qobject_cast<QMessageBox *>(widget); });
        showLoadError();
        QVERIFY2(answer.answered(), qPrintable(answer.report()));
    }
    QVERIFY(pressed);
    QTRY_VERIFY(window_->RichEdit1->hasFocus());
    QTest::qWait(300);
    QVERIFY(requestsSettled());
    QCOMPARE(recorder.calls.size(), 0);

    QVERIFY(pressChordThroughXTest({EscapeKeysym}, busy ? 80 : 0));
    QTRY_COMPARE(recorder.calls.size(), 2);
}

// A key pedal (a pedal that types Page Down) held down for 2.5 s, switch
// delay 1 s: the server repeats the key some 40 times, yet the pane turns
// once at the press and then at most once more per switch delay, as the foot
// switch held down does.
void X11GigTest::heldPageDownIsPaced()
{
    QSignalSpy turns(window_->RichEdit1, &LyricsPane::pageTurned);
    QVERIFY(holdKeyThroughXTest(PageDownKeysym, 2500));
    QTest::qWait(300);
    QVERIFY2(turns.size() >= 2 && turns.size() <= 4, qPrintable(QString::number(turns.size())));
    for (const QList<QVariant> &turn : turns)
        QCOMPARE(turn.at(0).toBool(), true);
}

// The desktop is asked to keep the screen on, with the program's name and a
// reason, and given its cookie back at the end. The X server's own saver,
// set to come on after 2 s of no input, stays off while the program keeps
// the screen awake, and comes on once it has let go.
void X11GigTest::screenStaysOn()
{
    // The recorder answers from a thread of its own: the release at the end
    // waits for the desktop's answer, holding this thread.
    auto *recorder = new CallRecorder(bus_.address(), QStringLiteral("saverRecorder"));
    QVERIFY(recorder->own(QStringLiteral("org.freedesktop.ScreenSaver")));
    recorder->replies.insert(QStringLiteral("Inhibit"), {QVariant::fromValue(uint(4711))});
    QThread answering;
    recorder->moveToThread(&answering);
    answering.start();
    auto stop = qScopeGuard([&] {
        QMetaObject::invokeMethod(recorder, [recorder] { delete recorder; }, Qt::BlockingQueuedConnection);
        answering.quit();
        answering.wait();
    });
    const auto calls = [recorder] {
        QList<QDBusMessage> copy;
        QMetaObject::invokeMethod(recorder, [&] { copy = recorder->calls; }, Qt::BlockingQueuedConnection);
        return copy;
    };

    QCOMPARE(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("2"), QStringLiteral("0")}), 0);
    auto restore = qScopeGuard([] { QProcess::execute(QStringLiteral("xset"), {QStringLiteral("s"), QStringLiteral("off")}); });
    QCoreApplication::setApplicationName(QStringLiteral("Chordlamp"));

    keepScreenAwake();
    QTRY_COMPARE(calls().size(), 1);
    const QDBusMessage inhibit = calls().first();
    QCOMPARE(inhibit.interface() + '.' + inhibit.member(), QStringLiteral("org.freedesktop.ScreenSaver.Inhibit"));
    QCOMPARE(inhibit.path(), QStringLiteral("/org/freedesktop/ScreenSaver"));
    QCOMPARE(inhibit.arguments(), (QVariantList{QStringLiteral("Chordlamp"), QStringLiteral("Showing lyrics on stage")}));

    // Twice the saver's time-out with no input at all.
    QTest::qWait(4000);
    QVERIFY2(!xScreenSaverOn(), "the X screen saver came on");

    releaseScreenAwake();
    QCOMPARE(calls().size(), 2);
    const QDBusMessage release = calls().last();
    QCOMPARE(release.member(), QStringLiteral("UnInhibit"));
    QCOMPARE(release.arguments(), QVariantList{QVariant::fromValue(uint(4711))});
    // The control: let go, the saver does come on.
    QTRY_VERIFY_WITH_TIMEOUT(xScreenSaverOn(), 10000);
}

QTEST_MAIN(X11GigTest)
#include "tst_x11_gig.moc"
