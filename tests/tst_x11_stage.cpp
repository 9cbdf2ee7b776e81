// The player on stage, with the real window on the X display and the foot
// switch on a pty: whatever control has the focus, a press turns the pane's
// page and never chooses another song; after a failed choice the focus is
// the pane's; and Save never writes a song the pane did not read, also when
// the start folder is read-only.

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "platform/key_injection_x11.h"
#include "platform/message_boxes.h"
#include "platform/port_resolver.h"
#include "support/foreign_window.h"
#include "support/modal_answer.h"
#include "support/page_down_counter.h"
#include "support/pty_switch.h"
#include "support/switch_delay.h"
#include "support/switch_step.h"
#include "support/test_support.h"
#include "ui/dialogs.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QScopeGuard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QScreen>
#include <QtMath>

#include <X11/keysym.h>
#include <sched.h>
#include <sys/mount.h>

namespace {

QByteArray numberedSong(const QByteArray &name, int lines)
{
    QByteArray text;
    for (int i = 1; i <= lines; ++i)
        text += name + " line " + QByteArray::number(i).rightJustified(3, '0') + "\r\n";
    return text;
}

// The paragraph (numbered from 0) of the first line wholly in the pane's
// view, and of the last one.
struct Shown
{
    int top = -1;
    int last = -1;
};

Shown shownLines(const LyricsPane *pane)
{
    Shown shown;
    const int value = pane->verticalScrollBar()->value();
    const int height = pane->viewport()->height();
    const QTextDocument *document = pane->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF box = document->documentLayout()->blockBoundingRect(block);
        if (box.top() >= value && box.bottom() <= value + height) {
            if (shown.top < 0)
                shown.top = block.blockNumber();
            shown.last = block.blockNumber();
        }
    }
    return shown;
}

// Makes `path` read-only for this process alone, root included: a private
// mount namespace with the folder bound read-only onto itself.
bool makeReadOnlyForThisProcess(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    if (::mount(name.constData(), name.constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    return ::mount(nullptr, name.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// The modal box, once it is up and has the keyboard.
QWidget *activeModalBox()
{
    QWidget *box = QApplication::activeModalWidget();
    return box && QApplication::activeWindow() == box ? box : nullptr;
}

// Presses OK on the error display as the player does, with the Enter key
// while the box has the keyboard; again if a press came too early. Counts the
// box in `shown`.
void pressOkWithEnter(QWidget *box, int &shown)
{
    ++shown;
    for (int attempt = 0; attempt < 50 && box->isVisible(); ++attempt) {
        if (QApplication::activeWindow() == box)
            clickKeyThroughXTest(XK_Return);
        if (QTest::qWaitFor([box] { return !box->isVisible(); }, 100))
            break;
    }
}

} // namespace

class TestX11Stage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        work_ = std::make_unique<TempWorkDir>();
        QVERIFY(work_->isValid());
        resetProgramState();
        recorder_ = std::make_unique<MessageRecorder>();
    }
    void cleanup()
    {
        window_.reset();
        pty_.reset();
        recorder_.reset();
        work_.reset();
        setComDeviceOverride(std::nullopt);
    }

    void pressTurnsThePaneWhateverHasTheFocus_data();
    void pressTurnsThePaneWhateverHasTheFocus();
    void pressGoesToAnotherActiveWindow();
    void turnedPageShowsItsTopLineWhole();
    void focusReturnsToThePaneAfterTheErrorDisplay();
    void saveAfterAFailedLoadWritesNothing_data();
    void saveAfterAFailedLoadWritesNothing();
    void readOnlyStartFolder();
    void typingAtTheBottomShowsTheCaretLine();

private:
    // A library of two songs (a.txt, b.txt) in the work folder, cfg.cfg with
    // COM1 on the pty switch, 1 s delay and the first song; the window shown,
    // active, the pane with the focus.
    void openWindow(const QString &songFolder);
    // One step of 250 ms; false when no probe came back through it.
    [[nodiscard]] bool pressSwitch() { return stepOnSwitch(*pty_, 250); }

    std::unique_ptr<TempWorkDir> work_;
    std::unique_ptr<MessageRecorder> recorder_;
    std::unique_ptr<PtySwitch> pty_;
    std::unique_ptr<TForm1> window_;
};

void TestX11Stage::openWindow(const QString &songFolder)
{
    pty_ = std::make_unique<PtySwitch>(PtySwitch::Timing{});
    QVERIFY(pty_->isValid());
    setComDeviceOverride(QHash<QString, QString>{{"COM1", pty_->devicePath()}});
    const QByteArray folder = QFile::encodeName(songFolder);
    QVERIFY(writeBytes(songFolder + "/a.txt", numberedSong("A", 120)));
    QVERIFY(writeBytes(songFolder + "/b.txt", numberedSong("B", 120)));
    QVERIFY(writeBytes(work_->filePath("songlist.ini"), folder + "/a.txt\r\n" + folder + "/b.txt\r\n"));
    QVERIFY(writeBytes(work_->filePath("cfg.cfg"), "1\r\n1\r\n0\r\n"));
    window_ = std::make_unique<TForm1>();
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    window_->RichEdit1->setFocus();
    QTRY_VERIFY(window_->RichEdit1->hasFocus());
    QCOMPARE(recorder_->texts(), QStringList());
    QCOMPARE(shownLines(window_->RichEdit1).top, 0);
    QVERIFY(window_->RichEdit1->document()->toPlainText().startsWith("A line 001"));
}

void TestX11Stage::pressTurnsThePaneWhateverHasTheFocus_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("nominal: the pane has the focus") << "pane";
    QTest::newRow("stage: clicked into the selector's text") << "click";
    QTest::newRow("stage: tabbed into the selector") << "tab";
    QTest::newRow("stage: the selector's list dropped down") << "list";
}

// Each press turns one page of the pane; the selector keeps its song, cfg.cfg
// is not rewritten and the focus stays where the player left it.
void TestX11Stage::pressTurnsThePaneWhateverHasTheFocus()
{
    QFETCH(QString, focus);
    openWindow(work_->path());
    SongSelector *selector = window_->ComboBox1;
    if (focus == "click") {
        QTest::mouseClick(selector->lineEdit(), Qt::LeftButton, {}, QPoint(20, selector->lineEdit()->height() / 2));
        QTRY_VERIFY(selector->hasFocus());
    } else if (focus == "tab") {
        QVERIFY(clickKeyThroughXTest(XK_Tab));
        QTRY_VERIFY(selector->hasFocus());
    } else if (focus == "list") {
        selector->showPopup();
        QTRY_VERIFY(selector->view()->isVisible());
    }
    QWidget *focused = QApplication::focusWidget();
    const QByteArray cfg = readBytes(work_->filePath("cfg.cfg"));
    PageDownCounter keys;
    window_->RichEdit1->installEventFilter(&keys);

    for (int press = 0; press < 3; ++press) {
        const Shown before = shownLines(window_->RichEdit1);
        QVERIFY(pressSwitch());
        QTRY_COMPARE_WITH_TIMEOUT(keys.presses, press + 1, 2000);
        QTRY_COMPARE(shownLines(window_->RichEdit1).top, before.last + 1);
        // The detector listens again once its switch delay is counted out.
        QVERIFY(waitOutSwitchDelay(window_->Timer1, 0));
    }
    QCOMPARE(keys.presses, 3);
    QCOMPARE(keys.releases, 3);
    QCOMPARE(selector->currentIndex(), 0);
    QVERIFY(window_->RichEdit1->document()->toPlainText().startsWith("A line 001"));
    QCOMPARE(readBytes(work_->filePath("cfg.cfg")), cfg);
    QCOMPARE(QApplication::focusWidget(), focused);
    if (focus == "list")
        QVERIFY(selector->view()->isVisible());
    QCOMPARE(recorder_->texts(), QStringList());
}

// While another program's window has the keyboard, the press is a Page Down
// there and the pane stays.
void TestX11Stage::pressGoesToAnotherActiveWindow()
{
    openWindow(work_->path());
    ForeignWindow elsewhere;
    QVERIFY(elsewhere.show(700, 100));
    QTRY_VERIFY(!QApplication::activeWindow());
    PageDownCounter keys;
    window_->RichEdit1->installEventFilter(&keys);

    QVERIFY(pressSwitch());
    QTRY_COMPARE_WITH_TIMEOUT(elsewhere.pageDownPresses(), 1, 2000);
    QTRY_COMPARE(elsewhere.pageDownReleases(), 1);
    QCOMPARE(keys.presses, 0);
    QCOMPARE(shownLines(window_->RichEdit1).top, 0);
}

// What the screen shows of the pane after each of several page turns is what
// the pane draws when drawn afresh: a grab of the real screen right after the
// turn equals one after a full repaint, so no row of the top line is left
// black from the part of the page cut at the foot before the turn.
void TestX11Stage::turnedPageShowsItsTopLineWhole()
{
    openWindow(work_->path());
    LyricsPane *pane = window_->RichEdit1;
    QWidget *view = pane->viewport();
    // Counts the view's paints, so the grab waits until the turn was drawn.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    view->installEventFilter(&counter);
    const auto grab = [&] {
        const QPoint at = view->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), view->width(), view->height()).toImage();
    };
    for (int turn = 1; turn <= 4; ++turn) {
        const int before = pane->verticalScrollBar()->value();
        const int paints = counter.paints;
        pane->turnPage(true);
        QVERIFY(pane->verticalScrollBar()->value() > before);
        QTRY_VERIFY(counter.paints > paints);
        const QImage shown = grab();
        view->repaint();
        const QImage afresh = grab();
        QVERIFY2(shown == afresh, qPrintable(QStringLiteral("turn %1: the screen differs from the pane drawn afresh").arg(turn)));
    }
}

// A choice whose song cannot be read shows the real error display; once the
// player presses Enter on it, the focus is the pane's and the next press
// leaves the selector on the chosen song.
void TestX11Stage::focusReturnsToThePaneAfterTheErrorDisplay()
{
    openWindow(work_->path());
    recorder_.reset(); // the real boxes
    QVERIFY(QFile::remove(work_->filePath("b.txt")));
    SongSelector *selector = window_->ComboBox1;
    selector->setFocus();
    QTRY_VERIFY(selector->hasFocus());

    int boxes = 0;
    ModalAnswer answer(QStringLiteral("the error display"), activeModalBox,
                       [&boxes](QWidget *box) { pressOkWithEnter(box, boxes); });
    selector->setCurrentIndex(1);
    emit selector->activated(1);
    QVERIFY2(answer.answered(), qPrintable(answer.report()));
    QCOMPARE(boxes, 1);
    QTRY_VERIFY(window_->RichEdit1->hasFocus());
    const QByteArray cfg = readBytes(work_->filePath("cfg.cfg"));
    QCOMPARE(cfg, QByteArray("1\r\n1\r\n1\r\n"));

    QVERIFY(pressSwitch());
    QTest::qWait(500);
    QCOMPARE(selector->currentIndex(), 1);
    QCOMPARE(readBytes(work_->filePath("cfg.cfg")), cfg);
    QCOMPARE(boxes, 1);
    QVERIFY2(answer.answered(), qPrintable(answer.report()));
}

void TestX11Stage::saveAfterAFailedLoadWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("stage: a song chosen while its stick was out") << "choose";
    QTest::newRow("stage: a song added while its stick was out") << "add";
    QTest::newRow("stage: the last song restored at start while its stick was out") << "restore";
}

// The song's file is gone for a moment: the load fails, the pane is empty,
// and Save writes nothing over the file, which is back by then. Once the
// player types into the pane, Save writes what the pane holds.
void TestX11Stage::saveAfterAFailedLoadWritesNothing()
{
    QFETCH(QString, how);
    openWindow(work_->path());
    const QString b = work_->filePath("b.txt");
    const QByteArray song = readBytes(b);
    QVERIFY(QFile::rename(b, b + ".away"));
    if (how == "choose") {
        window_->ComboBox1->setCurrentIndex(1);
        emit window_->ComboBox1->activated(1);
    } else if (how == "add") {
        ModalAnswer answer(
            QStringLiteral("Add To Library's file dialog"), [this] { return window_->OpenDialog1->activeDialog(); },
            [&b](QFileDialog *dialog) { chooseInFileDialog(dialog, b); });
        window_->AddToLibrary1->trigger();
        QVERIFY2(answer.answered(), qPrintable(answer.report()));
    } else {
        window_.reset();
        QVERIFY(writeBytes(work_->filePath("cfg.cfg"), "1\r\n1\r\n1\r\n"));
        resetProgramState();
        recorder_->messages.clear();
        window_ = std::make_unique<TForm1>();
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }
    QCOMPARE(recorder_->texts().last(), errorDisplayText("Cannot open file " + b));
    QCOMPARE(window_->RichEdit1->document()->toPlainText(), QString());
    QCOMPARE(window_->ComboBox1->textPath(), QFile::encodeName(b));
    QVERIFY(QFile::rename(b + ".away", b));

    window_->Save1->trigger();
    QCOMPARE(readBytes(b), song);
    window_->RichEdit1->setFont(QFont()); // a new font is no typing
    window_->Save1->trigger();
    QCOMPARE(readBytes(b), song);

    window_->RichEdit1->setFocus();
    QTest::keyClicks(window_->RichEdit1, "new words");
    window_->Save1->trigger();
    QCOMPARE(readBytes(b), QByteArray("new words"));
}

// With the start folder read-only, a choice shows "Cannot create file
// .../cfg.cfg." and the song still loads: selector and pane agree, the focus
// is the pane's, presses turn the pane, and Save writes the chosen song's own
// text back.
void TestX11Stage::readOnlyStartFolder()
{
    TempWorkDir songs;
    QVERIFY(songs.isValid());
    QDir::setCurrent(work_->path());
    openWindow(songs.path());
    if (!makeReadOnlyForThisProcess(work_->path()))
        QSKIP("no private mount namespace here (needs root or a user namespace)");
    auto writable = qScopeGuard([this] { ::umount(QFile::encodeName(work_->path()).constData()); });
    QVERIFY(!writeBytes(work_->filePath("probe"), "x"));
    const QByteArray a = readBytes(songs.filePath("a.txt"));
    const QByteArray b = readBytes(songs.filePath("b.txt"));

    window_->ComboBox1->setFocus();
    QTRY_VERIFY(window_->ComboBox1->hasFocus());
    window_->ComboBox1->setCurrentIndex(1);
    emit window_->ComboBox1->activated(1);
    QCOMPARE(recorder_->texts(), QStringList{errorDisplayText("Cannot create file " + work_->filePath("cfg.cfg"))});
    QVERIFY(window_->RichEdit1->document()->toPlainText().startsWith("B line 001"));
    QCOMPARE(window_->ComboBox1->currentIndex(), 1);
    QTRY_VERIFY(window_->RichEdit1->hasFocus());

    const Shown before = shownLines(window_->RichEdit1);
    QVERIFY(pressSwitch());
    QTRY_COMPARE_WITH_TIMEOUT(shownLines(window_->RichEdit1).top, before.last + 1, 2000);
    QCOMPARE(window_->ComboBox1->currentIndex(), 1);

    window_->Save1->trigger();
    QCOMPARE(recorder_->texts().size(), 1);
    QCOMPARE(readBytes(songs.filePath("b.txt")), b);
    QCOMPARE(readBytes(songs.filePath("a.txt")), a);
}

// Typing a new line at the bottom of the pane brings it into view whole, so
// it is drawn, with the caret on it; nothing shows below it.
void TestX11Stage::typingAtTheBottomShowsTheCaretLine()
{
    openWindow(work_->path());
    LyricsPane *pane = window_->RichEdit1;
    const Shown shown = shownLines(pane);
    QTextCursor cursor(pane->document()->findBlockByNumber(shown.last));
    cursor.movePosition(QTextCursor::EndOfBlock);
    pane->setTextCursor(cursor);
    QTest::keyClick(pane, Qt::Key_Return);
    QTest::keyClicks(pane, QStringLiteral("MMMM new words"));
    QCOMPARE(pane->textCursor().blockNumber(), shown.last + 1);
    QCoreApplication::processEvents();
    QTest::qWait(100);

    const QRect caret = pane->cursorRect();
    const int height = pane->viewport()->height();
    QVERIFY2(caret.top() >= 0 && caret.bottom() < height, "the caret's line is in view whole");
    const QPoint origin = pane->viewport()->mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), pane->viewport()->width(), height).toImage();
    auto inkIn = [&](int from, int to) {
        for (int y = std::max(from, 0); y < std::min(to, shot.height()); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if ((shot.pixel(x, y) & 0xffffff) != 0)
                    return true;
            }
        }
        return false;
    };
    QVERIFY2(inkIn(caret.top(), caret.bottom() + 1), "the typed line is drawn");
    const QTextBlock typed = pane->textCursor().block();
    const int typedBottom = qCeil(pane->document()->documentLayout()->blockBoundingRect(typed).bottom())
                            - pane->verticalScrollBar()->value();
    QVERIFY(!inkIn(typedBottom, height));
}

QTEST_MAIN(TestX11Stage)
#include "tst_x11_stage.moc"
