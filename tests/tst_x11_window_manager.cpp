// The real window under real window managers (metacity and openbox), on an X
// display of the test's own: the start-up size, in the window and on the
// screen of the program itself, maximise and restore, a maximise the window
// manager does the moment the window maps, and wide screens where the pane
// must not reach below the window.
//
// The test starts its own Xvfb with a 1920 x 1200 screen, larger than the
// shared test display, so 1920 x 1080 windows fit with their frames, and so
// no window manager ever runs on the display the other X11 tests share.

#include "ui/mul_div.h"
#include "platform/key_injection_x11.h"
#include "support/test_support.h"
#include "support/window_manager.h"
#include "ui/layout_scaler.h"
#include "ui/layout_scaler_testing.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/set_cue.h"
#include "ui/song_selector.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QWindow>

#include <cstdio>
#include <memory>

// X11 headers last: they define KeyPress, None and friends.
#include <X11/keysym.h>

namespace {

constexpr QSize ScreenSize(1920, 1200);

// The part of the screen the player sees of a widget's viewport, in screen
// coordinates.
QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Which lines of the pane's text the player sees: the first line with any
// part in view, and the last one wholly in view (-1 when none is).
struct LinesSeen
{
    int first = -1;
    int lastWhole = -1;
};

// Lines are counted over the text's laid-out lines, so a wrapped paragraph
// counts as the lines it shows. What is seen is the pane's viewport cut to
// the window's client area.
LinesSeen linesSeen(const TForm1 &window)
{
    const LyricsPane *pane = window.RichEdit1;
    const QRect seen = onScreen(pane->viewport()).intersected(onScreen(window.clientArea()->viewport()));
    const int top = pane->viewport()->mapToGlobal(QPoint(0, 0)).y() - pane->verticalScrollBar()->value();
    LinesSeen lines;
    int index = 0;
    const QTextDocument *document = pane->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QPointF origin = document->documentLayout()->blockBoundingRect(block).topLeft();
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i, ++index) {
            const QRectF line = layout->lineAt(i).rect().translated(origin);
            const int lineTop = top + qFloor(line.top());
            const int lineBottom = top + qCeil(line.bottom()); // one past the last row
            if (lineBottom > seen.top() && lineTop <= seen.bottom() && lines.first < 0)
                lines.first = index;
            if (lineTop >= seen.top() && lineBottom <= seen.bottom() + 1)
                lines.lastWhole = index;
        }
    }
    return lines;
}

// The first and last lines wholly in the pane's view: where each starts in
// the text, and how far the first one's top is below the pane's top edge.
struct WholeLines
{
    int firstStart = -1; // character position
    int firstOffset = -1; // pixels below the viewport's top
    int lastStart = -1;
    int lastBottom = -1; // pixels below the viewport's top, one past the last row
    int nextStart = -1; // the line after the last whole one
};

WholeLines wholeLines(const LyricsPane *pane)
{
    WholeLines lines;
    const int value = pane->verticalScrollBar()->value();
    const int height = pane->viewport()->height();
    const QTextDocument *document = pane->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const qreal blockTop = document->documentLayout()->blockBoundingRect(block).top();
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int top = qFloor(blockTop + line.y());
            const int bottom = qCeil(blockTop + line.y() + line.height());
            if (lines.lastStart >= 0 && lines.nextStart < 0 && bottom > value + height)
                lines.nextStart = block.position() + line.textStart();
            if (top < value || bottom > value + height)
                continue;
            if (lines.firstStart < 0) {
                lines.firstStart = block.position() + line.textStart();
                lines.firstOffset = top - value;
            }
            lines.lastStart = block.position() + line.textStart();
            lines.lastBottom = bottom - value;
        }
    }
    return lines;
}

// Short numbered lines, and every seventh a paragraph long enough to wrap
// over several lines at every width.
QString wrappingSong()
{
    QStringList lines;
    for (int i = 1; i <= 150; ++i) {
        QString line = QStringLiteral("Line %1").arg(i, 3, 10, QLatin1Char('0'));
        if (i % 7 == 0) {
            for (int word = 1; word <= 60; ++word)
                line += QStringLiteral(" w%1").arg(word);
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// A song as a word processor saves it: a 28-point title, 14-point verses
// and a 10-point credit line.
const QByteArray RtfSong = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n"
                           "\\pard\\fs56 The Title\\par\n"
                           "\\fs28 First verse line\\par\n"
                           "Second verse line\\par\n"
                           "\\fs20 words and music by nobody\\par\n}";

// The height of each paragraph's first line, in pixels.
QList<qreal> lineHeights(const QTextDocument *document)
{
    QList<qreal> heights;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() > 0)
            heights << block.layout()->lineAt(0).height();
    }
    return heights;
}

QString numberedSong()
{
    QStringList lines;
    for (int i = 1; i <= 240; ++i)
        lines << QStringLiteral("Line %1").arg(i, 3, 10, QLatin1Char('0'));
    return lines.join(QLatin1Char('\n'));
}

// A long song as a word processor saves it, its lines at sizes of their own
// in turn (14, 20 and 10 points) under a 28-point title: the line grid is
// uneven.
QByteArray longRtfSong()
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n\\pard\\fs56 The Title\\par\n";
    const char *const sizes[] = {"\\fs28 ", "\\fs40 ", "\\fs20 "};
    for (int i = 1; i <= 150; ++i)
        rtf += sizes[i % 3] + QByteArray("Line ") + QByteArray::number(i) + "\\par\n";
    return rtf + "}";
}

} // namespace

class TestX11WindowManager : public QObject
{
    Q_OBJECT

public:
    explicit TestX11WindowManager(QByteArray display) : display_(std::move(display)) {}

private:
    QByteArray display_;
    std::unique_ptr<TempWorkDir> dir_;
    WindowManager manager_;
    std::unique_ptr<TForm1> window_;

    void addManagerColumn()
    {
        QTest::addColumn<QString>("manager");
    }

    // Starts the row's window manager; skips when it is not installed.
    void startManager()
    {
        QFETCH(QString, manager);
        if (QStandardPaths::findExecutable(manager).isEmpty())
            QSKIP(qPrintable(manager + QStringLiteral(" is not installed")));
        QVERIFY2(manager_.start(manager, display_), qPrintable(manager_.errorString()));
    }

    // A fresh window, as at start-up, not yet shown.
    TForm1 &newWindow()
    {
        window_.reset();
        resetProgramState();
        window_ = std::make_unique<TForm1>();
        return *window_;
    }

    // Shows the window and waits until its layout settled in its frame and
    // the window manager granted the size the window settled at.
    void showAndSettle(TForm1 &window)
    {
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(layoutSettled(window), 20000);
        QTRY_VERIFY(!window.windowHandle()->frameMargins().isNull());
        waitForSteadyWidth(window);
    }

    // Waits until the window's width is the one the scaling last saw, and
    // stays so for a moment (the window manager's answers have arrived).
    static void waitForSteadyWidth(TForm1 &window)
    {
        QDeadlineTimer deadline(15000);
        for (int steady = 0; steady < 5 && !deadline.hasExpired();) {
            const QRect before = window.windowHandle()->frameGeometry();
            QTest::qWait(40);
            steady = window.windowHandle()->frameGeometry() == before && window.outerWidth() == PreviousWidth ? steady + 1 : 0;
        }
        QCOMPARE(window.outerWidth(), PreviousWidth);
    }

    // Runs wmctrl on the window: "add" or "remove" the maximised state.
    static bool maximise(const TForm1 &window, const QString &addOrRemove, bool wait)
    {
        const QStringList arguments{QStringLiteral("-i"), QStringLiteral("-r"),
                                    QStringLiteral("0x%1").arg(window.winId(), 0, 16), QStringLiteral("-b"),
                                    addOrRemove + QStringLiteral(",maximized_vert,maximized_horz")};
        if (!wait)
            return QProcess::startDetached(QStringLiteral("wmctrl"), arguments);
        return QProcess::execute(QStringLiteral("wmctrl"), arguments) == 0;
    }

    // Runs wmctrl on the window: "add" or "remove" the full-screen state.
    static bool setFullScreen(const TForm1 &window, const QString &addOrRemove)
    {
        return QProcess::execute(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"),
                                                            QStringLiteral("0x%1").arg(window.winId(), 0, 16),
                                                            QStringLiteral("-b"), addOrRemove + QStringLiteral(",fullscreen")}) == 0;
    }

    // Sets the window's size with its frame, as a user's drag does, and waits
    // until the window manager granted it and the scaling ran.
    static void resizeOuter(TForm1 &window, QSize outer)
    {
        const QSize frame = window.windowHandle()->frameGeometry().size() - window.size();
        window.resize(outer - frame);
        QTRY_VERIFY_WITH_TIMEOUT(window.windowHandle()->frameGeometry().size() == outer && PreviousWidth == outer.width(), 10000);
        waitForSteadyWidth(window);
    }

    // Every part of the pane lies inside the client area, no scroll bar shows,
    // and the pane shows its kept bounds, cut only in height.
    static void checkWholePaneShown(const TForm1 &window)
    {
        const QRect client = onScreen(window.clientArea()->viewport());
        const QRect pane = onScreen(window.RichEdit1);
        QVERIFY2(client.contains(pane), qPrintable(QStringLiteral("pane %1,%2 %3x%4 in client %5,%6 %7x%8")
                                                       .arg(pane.x()).arg(pane.y()).arg(pane.width()).arg(pane.height())
                                                       .arg(client.x()).arg(client.y()).arg(client.width()).arg(client.height())));
        QVERIFY(QRect(window.mapToGlobal(QPoint(0, 0)), window.size()).contains(client));
        QVERIFY(!window.clientArea()->verticalScrollBar()->isVisible());
        QVERIFY(!window.clientArea()->horizontalScrollBar()->isVisible());
        QCOMPARE(window.RichEdit1->geometry().topLeft(), paneBounds(window).topLeft());
        QCOMPARE(window.RichEdit1->width(), paneBounds(window).width());
    }

    // The controls and fonts as one scaling step from the layout at width
    // `from` to width `to` leaves them.
    static void checkScaledFromLayout(const TForm1 &window, int from, int to)
    {
        auto scaled = [&](int a) { return MulDiv(a, to, from); };
        const QRect pane(scaled(8), scaled(40), scaled(8 + 617) - scaled(8), scaled(40 + 385) - scaled(40));
        QCOMPARE(paneBounds(window), pane);
        QCOMPARE(window.ComboBox1->geometry().topLeft(), QPoint(scaled(8), scaled(8)));
        QCOMPARE(window.ComboBox1->width(), scaled(8 + 609) - scaled(8));
        const int dpi = screenDpiY(&window);
        QCOMPARE(fontPoints(window.RichEdit1->paneFont(), dpi), scaled(14));
        QCOMPARE(fontPoints(window.clientContent()->font(), dpi), scaled(8));
    }

    // On the screen, the pane's rows below the last whole line are black
    // from edge to edge, and the lines above show some text.
    static void checkOnlyWholeLinesDrawn(const TForm1 &window, const WholeLines &lines, const char *step)
    {
        const QWidget *viewport = window.RichEdit1->viewport();
        const QRect area = onScreen(viewport).intersected(onScreen(window.clientArea()->viewport()));
        const auto grab = [&] {
            return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        };
        // The screen once the window has drawn everything it had to: two
        // grabs in a row alike (a slow machine draws late).
        QImage shot = grab();
        for (int tries = 0; tries < 40; ++tries) {
            QTest::qWait(50);
            const QImage again = grab();
            if (again == shot)
                break;
            shot = again;
        }
        const int top = area.y() - viewport->mapToGlobal(QPoint(0, 0)).y();
        bool ink = false;
        for (int y = 0; y < shot.height(); ++y) {
            const int row = y + top;
            for (int x = 0; x < shot.width(); ++x) {
                const bool black = (shot.pixel(x, y) & 0xffffff) == 0;
                if (row >= lines.lastBottom)
                    QVERIFY2(black, qPrintable(QStringLiteral("%1: ink at row %2 below the last whole line (ends at %3)")
                                                   .arg(step).arg(row).arg(lines.lastBottom)));
                else if (!black)
                    ink = true;
            }
        }
        QVERIFY2(ink, step);
    }

    static QString describe(const TForm1 &window)
    {
        const QMargins frame = window.windowHandle()->frameMargins();
        const QRect pane = window.RichEdit1->geometry();
        const QRect client = onScreen(window.clientArea()->viewport());
        const QRect paneOnScreen = onScreen(window.RichEdit1);
        return QStringLiteral("frame %1/%2/%3/%4, outer %5x%6, window %7x%8, client area %9x%10, pane %11,%12 %13x%14 "
                              "(kept %15 high), pane bottom at y=%16 on screen, client bottom at y=%17")
            .arg(frame.left()).arg(frame.top()).arg(frame.right()).arg(frame.bottom())
            .arg(window.outerWidth()).arg(window.outerHeight())
            .arg(window.width()).arg(window.height())
            .arg(client.width()).arg(client.height())
            .arg(pane.x()).arg(pane.y()).arg(pane.width()).arg(pane.height())
            .arg(paneBounds(window).height())
            .arg(paneOnScreen.bottom() + 1).arg(client.bottom() + 1);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("wmctrl")).isEmpty())
            QSKIP("needs wmctrl");
        dir_ = std::make_unique<TempWorkDir>();
        QVERIFY(dir_->isValid());
        // No port selected: no window here opens a serial device.
        QVERIFY(writeBytes(dir_->filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    }

    void cleanup()
    {
        window_.reset();
        manager_.stop();
    }

    void cleanupTestCase() { dir_.reset(); }

    void startUpMaximiseRestore_data()
    {
        addManagerColumn();
        QTest::newRow("metacity") << QStringLiteral("metacity");
        QTest::newRow("openbox") << QStringLiteral("openbox");
    }

    // At start the whole layout shows with no scroll bar; maximised, the
    // controls and fonts scale by the width ratio; restored, they come back.
    void startUpMaximiseRestore()
    {
        startManager();
        TForm1 &window = newWindow();
        showAndSettle(window);
        qInfo("start: %s", qPrintable(describe(window)));

        // 640 x 480 with the frame, or inside it when that cannot hold the layout.
        QVERIFY(window.windowHandle()->frameGeometry().size() == QSize(640, 480) || window.size() == QSize(640, 480));
        const int layoutWidth = window.outerWidth();
        QCOMPARE(PreviousWidth, layoutWidth);
        checkScaledFromLayout(window, layoutWidth, layoutWidth);
        QCOMPARE(window.RichEdit1->geometry(), QRect(8, 40, 617, 385));
        checkWholePaneShown(window);

        QVERIFY(maximise(window, QStringLiteral("add"), true));
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized() && window.outerWidth() == ScreenSize.width(), 10000);
        waitForSteadyWidth(window);
        qInfo("maximised: %s", qPrintable(describe(window)));
        checkScaledFromLayout(window, layoutWidth, ScreenSize.width());
        checkWholePaneShown(window);

        QVERIFY(maximise(window, QStringLiteral("remove"), true));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMaximized() && window.outerWidth() == layoutWidth, 10000);
        waitForSteadyWidth(window);
        checkScaledFromLayout(window, layoutWidth, layoutWidth);
        QCOMPARE(window.RichEdit1->geometry(), QRect(8, 40, 617, 385));
        checkWholePaneShown(window);
    }

    void realProgramStartUp_data()
    {
        addManagerColumn();
        QTest::newRow("metacity") << QStringLiteral("metacity");
        QTest::newRow("openbox") << QStringLiteral("openbox");
    }

    // The program itself, started as a user starts it: on the screen, the
    // whole pane shows with the window's background below it and no scroll
    // bar at the right or the bottom.
    void realProgramStartUp()
    {
        const QString executable = qEnvironmentVariable("CHORDLAMP_EXECUTABLE");
        const QString windowShot = qEnvironmentVariable("CHORDLAMP_WINDOW_SHOT");
        if (executable.isEmpty() || windowShot.isEmpty())
            QSKIP("needs the program and window-shot (run through ctest)");
        startManager();
        QProcess program;
        program.setWorkingDirectory(dir_->path());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(executable, {});
        QVERIFY(program.waitForStarted());
        auto stopProgram = qScopeGuard([&] {
            program.terminate();
            program.waitForFinished(30000);
        });

        // window-shot prints "window X Y WIDTH HEIGHT", the client area on the screen.
        QProcess finder;
        finder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        finder.start(windowShot, {QStringLiteral("--title"), QStringLiteral("Chordlamp V1.0"), QStringLiteral("--timeout"), QStringLiteral("60")});
        QVERIFY(finder.waitForFinished(90000));
        QCOMPARE(finder.exitCode(), 0);
        const QStringList words = QString::fromUtf8(finder.readAllStandardOutput()).split(QLatin1Char('\n')).first().split(QLatin1Char(' '));
        QCOMPARE(words.size(), 5);
        const QRect client(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
        qInfo("client area of the window on the screen: %d,%d %dx%d", client.x(), client.y(), client.width(), client.height());
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, client.x(), client.y(), client.width(), client.height()).toImage();
        QCOMPARE(shot.size(), client.size());

        // The pane's black inside, down the middle of the window: 385 less its
        // two-pixel frame at top and bottom, then the window's background.
        auto black = [&](int x, int y) { return (shot.pixel(x, y) & 0xffffff) == 0; };
        const int middle = shot.width() / 2;
        // The longest black run is the pane (the frame's edge may show a black line).
        int top = shot.height();
        int bottom = shot.height() - 1;
        for (int y = 0; y < shot.height();) {
            if (!black(middle, y)) {
                ++y;
                continue;
            }
            int end = y;
            while (end + 1 < shot.height() && black(middle, end + 1))
                ++end;
            if (top == shot.height() || end - y > bottom - top) {
                top = y;
                bottom = end;
            }
            y = end + 1;
        }
        QVERIFY2(top < shot.height(), "no pane on the screen");
        QVERIFY2(bottom + 1 < shot.height(), "the pane runs off the bottom of the window");
        QCOMPARE(bottom - top + 1, 385 - 4);

        const QRgb background = shot.pixel(3, top + 20);
        for (int y = top; y < shot.height(); ++y)
            QVERIFY2(shot.pixel(shot.width() - 4, y) == background, qPrintable(QStringLiteral("something at the right edge, row %1").arg(y)));
        for (int x = 0; x < shot.width(); ++x)
            QVERIFY2(shot.pixel(x, shot.height() - 4) == background, qPrintable(QStringLiteral("something at the bottom edge, column %1").arg(x)));
    }

    void maximisedAsItMaps_data()
    {
        addManagerColumn();
        QTest::newRow("metacity") << QStringLiteral("metacity");
        QTest::newRow("openbox") << QStringLiteral("openbox");
    }

    // A window manager that maximises a new window the moment it maps it:
    // the controls end up scaled for the maximised width.
    void maximisedAsItMaps()
    {
        startManager();
        TForm1 &window = newWindow();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(maximise(window, QStringLiteral("add"), false));
        QTRY_VERIFY2_WITH_TIMEOUT(layoutSettled(window) && window.isMaximized() && window.outerWidth() == ScreenSize.width(),
                                  qPrintable(QStringLiteral("maximised %1, ").arg(window.isMaximized()) + describe(window)), 10000);
        waitForSteadyWidth(window);
        qInfo("maximised at map: %s", qPrintable(describe(window)));
        checkScaledFromLayout(window, 640, ScreenSize.width());
        checkWholePaneShown(window);
    }

    void readingPlaceKept_data()
    {
        addManagerColumn();
        QTest::addColumn<int>("pages");
        for (const char *manager : {"metacity", "openbox"}) {
            for (int pages : {3, 7})
                QTest::addRow("%s: after %d pages", manager, pages) << QString::fromLatin1(manager) << pages;
        }
    }

    // Mid-song the window is maximised, restored, full screen and back, made
    // 16:9 and the font changed: every time, the line that was on top stays
    // on top, flush with the pane's edge (a wrapped paragraph's line as
    // closely as the new wrapping allows), nothing is drawn below the last
    // whole line, and the next page turn goes on from the line after the last
    // one seen whole.
    void readingPlaceKept()
    {
        QFETCH(int, pages);
        startManager();
        TForm1 &window = newWindow();
        window.RichEdit1->setPlainText(wrappingSong());
        window.RichEdit1->showFromStart();
        showAndSettle(window);
        const int layoutWidth = window.outerWidth();
        const int layoutHeight = window.outerHeight();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.RichEdit1->setFocus();
        for (int page = 0; page < pages; ++page)
            QTest::keyClick(window.RichEdit1, Qt::Key_PageDown);
        const int place = wholeLines(window.RichEdit1).firstStart;
        QVERIFY(place > 0);

        // The line on top holds the place, flush with the top; only whole
        // lines show; the next turn starts at the line after the last whole one.
        auto check = [&](const char *step, bool exact) {
            const WholeLines lines = wholeLines(window.RichEdit1);
            const QTextDocument *document = window.RichEdit1->document();
            const QTextBlock block = document->findBlock(lines.firstStart);
            const QTextLine top = block.layout()->lineForTextPosition(lines.firstStart - block.position());
            const int end = lines.firstStart + top.textLength();
            QVERIFY2(lines.firstOffset == 0 && lines.firstStart <= place && (place < end || (exact && place == end)),
                     qPrintable(QStringLiteral("%1: the top line starts at %2 (%3 px down, %4 characters), the place was %5")
                                    .arg(step).arg(lines.firstStart).arg(lines.firstOffset).arg(top.textLength()).arg(place)));
            if (exact)
                QCOMPARE(lines.firstStart, place);
            checkOnlyWholeLinesDrawn(window, lines, step);
        };

        QVERIFY(maximise(window, QStringLiteral("add"), true));
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized() && window.outerWidth() == ScreenSize.width(), 10000);
        waitForSteadyWidth(window);
        check("maximised", false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(maximise(window, QStringLiteral("remove"), true));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMaximized() && window.outerWidth() == layoutWidth, 10000);
        waitForSteadyWidth(window);
        check("restored", true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(setFullScreen(window, QStringLiteral("add")));
        QTRY_VERIFY_WITH_TIMEOUT(window.isFullScreen() && window.outerWidth() == ScreenSize.width(), 10000);
        waitForSteadyWidth(window);
        check("full screen", false);
        QVERIFY(setFullScreen(window, QStringLiteral("remove")));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isFullScreen() && window.outerWidth() == layoutWidth, 10000);
        waitForSteadyWidth(window);
        check("back from full screen", true);
        if (QTest::currentTestFailed())
            return;
        for (const QSize size : {QSize(1280, 720), QSize(1920, 1080), QSize(1366, 768)}) {
            resizeOuter(window, size);
            check(qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())), false);
            if (QTest::currentTestFailed())
                return;
        }
        QFont font = window.RichEdit1->paneFont();
        font.setPixelSize(font.pixelSize() * 3 / 2);
        window.RichEdit1->setPaneFont(font);
        QCoreApplication::processEvents();
        check("a larger font", false);
        resizeOuter(window, QSize(layoutWidth, layoutHeight));
        check("back at the start size", false);

        const WholeLines before = wholeLines(window.RichEdit1);
        QTest::keyClick(window.RichEdit1, Qt::Key_PageDown);
        const WholeLines after = wholeLines(window.RichEdit1);
        QCOMPARE(after.firstStart, before.nextStart);
        QCOMPARE(after.firstOffset, 0);
    }

    void songEndNeverBlack_data()
    {
        addManagerColumn();
        QTest::addColumn<QString>("ending");
        for (const char *manager : {"metacity", "openbox"}) {
            QTest::addRow("%s: the file ends with a line break", manager) << QString::fromLatin1(manager) << "\n";
            QTest::addRow("%s: blank lines after the song", manager) << QString::fromLatin1(manager) << "\n\n \n\n\n\n\n\n\n\n\n\n\n\n\n";
            QTest::addRow("%s: no line break at the end", manager) << QString::fromLatin1(manager) << "";
        }
    }

    // In a short window the presses go on to the song's end: the last line
    // with text ends on top at the latest, stays in view at every press after
    // that, and shows on the screen.
    void songEndNeverBlack()
    {
        QFETCH(QString, ending);
        startManager();
        TForm1 &window = newWindow();
        window.RichEdit1->setPlainText(numberedSong() + ending);
        window.RichEdit1->showFromStart();
        showAndSettle(window);
        resizeOuter(window, QSize(window.outerWidth(), 300));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.RichEdit1->setFocus();
        const int lastLine = window.RichEdit1->document()->toPlainText().lastIndexOf(QStringLiteral("Line 240"));
        int stillAt = 0;
        for (int press = 0; press < 200 && stillAt < 3; ++press) {
            const int before = window.RichEdit1->verticalScrollBar()->value();
            QTest::keyClick(window.RichEdit1, Qt::Key_PageDown);
            const WholeLines lines = wholeLines(window.RichEdit1);
            QVERIFY2(lines.firstStart >= 0 && lines.firstStart <= lastLine,
                     qPrintable(QStringLiteral("press %1: the top line starts at %2, past the last line at %3")
                                    .arg(press + 1).arg(lines.firstStart).arg(lastLine)));
            if (window.RichEdit1->verticalScrollBar()->value() == before)
                ++stillAt;
        }
        QCOMPARE(stillAt, 3);
        const WholeLines lines = wholeLines(window.RichEdit1);
        QVERIFY(lines.firstStart <= lastLine && lines.lastStart >= lastLine);
        // The turns that could not move showed the set's cue over the pane's
        // foot; under it the pane draws only whole lines.
        QVERIFY(!window.setCue()->text().isEmpty());
        window.setCue()->hide();
        checkOnlyWholeLinesDrawn(window, lines, "the song's end");
    }

    void typingKeepsTheTopLineWhole_data()
    {
        addManagerColumn();
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("keys");
        QTest::newRow("metacity: lines typed past the foot") << "metacity" << "song.txt" << "type";
        QTest::newRow("metacity: lines typed past the foot of an RTF song with its own sizes") << "metacity" << "song.rtf" << "type";
        QTest::newRow("metacity: Down past the foot of an RTF song with its own sizes") << "metacity" << "song.rtf" << "down";
        QTest::newRow("metacity: Up past the top of an RTF song with its own sizes") << "metacity" << "song.rtf" << "up";
        QTest::newRow("openbox: lines typed past the foot of an RTF song with its own sizes") << "openbox" << "song.rtf" << "type";
    }

    // In the maximised window, deep in a long song, the caret goes past the
    // pane's foot (Enter and a few letters, line after line, or Down) or past
    // its top (Up), through real key presses: after each line the view has
    // moved by whole lines, so the top line is whole and flush with the
    // pane's top, the caret's line is whole in view, and the screen shows
    // nothing below the last whole line.
    void typingKeepsTheTopLineWhole()
    {
        QFETCH(QString, file);
        QFETCH(QString, keys);
        startManager();
        const QString song = dir_->filePath(file);
        QVERIFY(writeBytes(song, file.endsWith(QLatin1String(".rtf")) ? longRtfSong() : numberedSong().toLatin1().replace("\n", "\r\n")));
        QVERIFY(writeBytes(dir_->filePath("songlist.ini"), QFile::encodeName(song) + "\r\n"));
        auto cleanFiles = qScopeGuard([&] {
            QFile::remove(dir_->filePath("songlist.ini"));
            QFile::remove(song);
        });
        TForm1 &window = newWindow();
        showAndSettle(window);
        LyricsPane *pane = window.RichEdit1;
        QVERIFY(pane->document()->blockCount() > 100);
        QVERIFY(maximise(window, QStringLiteral("add"), true));
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized() && window.outerWidth() == ScreenSize.width(), 10000);
        waitForSteadyWidth(window);
        QVERIFY(activateWindowForTest(&window));
        pane->setFocus();
        QTRY_VERIFY(pane->hasFocus());
        for (int page = 0; page < 3; ++page)
            QTest::keyClick(pane, Qt::Key_PageDown);

        // The caret at the end of the last whole line, or at the start of the
        // first one for Up; putting it there does not move the view.
        const WholeLines start = wholeLines(pane);
        QCOMPARE(start.firstOffset, 0);
        QTextCursor cursor = pane->textCursor();
        cursor.setPosition(keys == QLatin1String("up") ? start.firstStart : start.lastStart);
        if (keys != QLatin1String("up"))
            cursor.movePosition(QTextCursor::EndOfLine);
        const int value = pane->verticalScrollBar()->value();
        pane->setTextCursor(cursor);
        QCOMPARE(pane->verticalScrollBar()->value(), value);

        // Presses and releases a key with XTest and waits until the caret moved.
        auto press = [&](unsigned long keysym) {
            const int before = pane->textCursor().position();
            QVERIFY(clickKeyThroughXTest(keysym));
            QTRY_VERIFY(pane->textCursor().position() != before);
        };
        const int firstBlock = pane->textCursor().blockNumber();
        QScrollBar *bar = pane->verticalScrollBar();
        for (int line = 1; line <= 6; ++line) {
            if (keys == QLatin1String("type")) {
                for (const unsigned long keysym : {XK_Return, XK_n, XK_e, XK_w}) {
                    if (!QTest::currentTestFailed())
                        press(keysym);
                }
            } else {
                press(keys == QLatin1String("up") ? XK_Up : XK_Down);
            }
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(pane->textCursor().blockNumber(), firstBlock + (keys == QLatin1String("up") ? -line : line));
            // The view once the key's effects are all in.
            for (int steady = 0; steady < 3;) {
                const int before = bar->value();
                QTest::qWait(40);
                steady = bar->value() == before ? steady + 1 : 0;
            }

            const WholeLines lines = wholeLines(pane);
            const QTextCursor caret = pane->textCursor();
            const QTextLine caretLine = caret.block().layout()->lineForTextPosition(caret.positionInBlock());
            const int caretStart = caret.block().position() + caretLine.textStart();
            const QString step = QStringLiteral("line %1").arg(line);
            QVERIFY2(lines.firstOffset == 0,
                     qPrintable(QStringLiteral("%1: the top line is cut, the first whole line is %2 px below the pane's top "
                                               "(scroll value %3, view %4 px high)")
                                    .arg(step).arg(lines.firstOffset).arg(bar->value()).arg(pane->viewport()->height())));
            QVERIFY2(caretStart >= lines.firstStart && caretStart <= lines.lastStart,
                     qPrintable(QStringLiteral("%1: the caret's line starts at %2, the whole lines in view from %3 to %4")
                                    .arg(step).arg(caretStart).arg(lines.firstStart).arg(lines.lastStart)));
            // Past the top, the view went up no further than to the caret's line.
            if (keys == QLatin1String("up"))
                QCOMPARE(lines.firstStart, caretStart);
            checkOnlyWholeLinesDrawn(window, lines, qPrintable(step));
            if (QTest::currentTestFailed())
                return;
        }
        // The lines went past the foot or the top: the view moved.
        QVERIFY(keys == QLatin1String("up") ? bar->value() < value : bar->value() > value);
        if (keys == QLatin1String("type"))
            QCOMPARE(pane->document()->findBlockByNumber(firstBlock + 6).text(), QStringLiteral("new"));
    }

    void rtfSongGrowsWithThePane_data()
    {
        addManagerColumn();
        QTest::newRow("metacity") << QStringLiteral("metacity");
        QTest::newRow("openbox") << QStringLiteral("openbox");
    }

    // An RTF song's own sizes grow with the window and with the Font dialog,
    // by the pane font's ratio, keeping their proportions; typed into and
    // saved while scaled, its file is byte for byte what the same typing
    // saves at the start size.
    void rtfSongGrowsWithThePane()
    {
        startManager();
        const QString song = dir_->filePath("song.rtf");
        QVERIFY(writeBytes(dir_->filePath("songlist.ini"), QFile::encodeName(song) + "\r\n"));
        auto cleanFiles = qScopeGuard([this] {
            QFile::remove(dir_->filePath("songlist.ini"));
            QFile::remove(dir_->filePath("song.rtf"));
        });
        // What the player saves at the start size.
        auto typeAndSave = [&](TForm1 &window) {
            QTextCursor cursor = window.RichEdit1->textCursor();
            cursor.setPosition(window.RichEdit1->document()->findBlockByNumber(2).position());
            window.RichEdit1->setTextCursor(cursor);
            QTest::keyClicks(window.RichEdit1, QStringLiteral("Oh, "));
            window.Save1->trigger();
        };
        QVERIFY(writeBytes(song, RtfSong));
        TForm1 &first = newWindow();
        showAndSettle(first);
        const QList<qreal> start = lineHeights(first.RichEdit1->document());
        QVERIFY(start.size() >= 4);
        typeAndSave(first);
        const QByteArray savedAtStart = readBytes(song);
        QVERIFY(savedAtStart.contains("\\fs56") && savedAtStart.contains("Oh, Second"));

        QVERIFY(writeBytes(song, RtfSong));
        TForm1 &window = newWindow();
        showAndSettle(window);
        const int layoutWidth = window.outerWidth();
        QCOMPARE(lineHeights(window.RichEdit1->document()), start);

        // Sizes scale as the pane's font does, and keep their proportions.
        auto checkScaled = [&](const char *step, qreal ratio) {
            const QList<qreal> now = lineHeights(window.RichEdit1->document());
            for (int i = 0; i < start.size(); ++i) {
                QVERIFY2(qAbs(now[i] - start[i] * ratio) <= 1 + ratio,
                         qPrintable(QStringLiteral("%1: line %2 is %3 px high, %4 px at the start, ratio %5")
                                        .arg(step).arg(i + 1).arg(now[i]).arg(start[i]).arg(ratio)));
            }
            QVERIFY(now[0] > 1.7 * now[1]);
        };
        QVERIFY(maximise(window, QStringLiteral("add"), true));
        QTRY_VERIFY_WITH_TIMEOUT(window.isMaximized() && window.outerWidth() == ScreenSize.width(), 10000);
        waitForSteadyWidth(window);
        const int dpi = screenDpiY(&window);
        const qreal maximised = qreal(fontPoints(window.RichEdit1->paneFont(), dpi)) / 14;
        checkScaled("maximised", maximised);

        // The Font dialog's choice of twice the size the pane had.
        const QFont chosen = fontAtPoints(window.RichEdit1->paneFont(), 2 * fontPoints(window.RichEdit1->paneFont(), dpi), dpi);
        window.RichEdit1->setPaneFont(chosen);
        checkScaled("twice the size in the Font dialog", 2 * maximised);

        QVERIFY(maximise(window, QStringLiteral("remove"), true));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMaximized() && window.outerWidth() == layoutWidth, 10000);
        waitForSteadyWidth(window);
        const qreal restored = qreal(fontPoints(window.RichEdit1->paneFont(), dpi)) / 14;
        QVERIFY(restored > 1.5);
        checkScaled("restored", restored);

        typeAndSave(window);
        QCOMPARE(readBytes(song), savedAtStart);
        checkScaled("after Save", restored);
    }

    void wideScreens_data()
    {
        addManagerColumn();
        QTest::addColumn<QSize>("outer");
        for (const char *manager : {"metacity", "openbox"}) {
            for (const QSize size : {QSize(1280, 720), QSize(1366, 768), QSize(1920, 1080)})
                QTest::addRow("%s: %d x %d", manager, size.width(), size.height()) << QString::fromLatin1(manager) << size;
        }
    }

    // On a 16:9 window the pane stays inside the client area, every Page Down
    // shows next the line after the last one seen whole, and back at 640 wide
    // the layout returns exactly.
    void wideScreens()
    {
        QFETCH(QSize, outer);
        startManager();
        TForm1 &window = newWindow();
        window.RichEdit1->setPlainText(numberedSong());
        window.RichEdit1->showFromStart();
        showAndSettle(window);
        const int layoutWidth = window.outerWidth();
        const int layoutHeight = window.outerHeight();

        resizeOuter(window, outer);
        qInfo("%dx%d: %s", outer.width(), outer.height(), qPrintable(describe(window)));
        checkScaledFromLayout(window, layoutWidth, outer.width());
        checkWholePaneShown(window);

        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.RichEdit1->setFocus();
        QScrollBar *scroll = window.RichEdit1->verticalScrollBar();
        for (int page = 0; page < 4 && scroll->value() < scroll->maximum(); ++page) {
            const LinesSeen before = linesSeen(window);
            QVERIFY(before.lastWhole >= before.first);
            QTest::keyClick(window.RichEdit1, Qt::Key_PageDown);
            const LinesSeen after = linesSeen(window);
            QVERIFY2(after.first > before.first && after.first <= before.lastWhole + 1,
                     qPrintable(QStringLiteral("page %1: saw lines %2 to %3 whole, then from line %4")
                                    .arg(page + 1).arg(before.first + 1).arg(before.lastWhole + 1).arg(after.first + 1)));
        }

        resizeOuter(window, QSize(layoutWidth, layoutHeight));
        checkScaledFromLayout(window, layoutWidth, layoutWidth);
        QCOMPARE(window.RichEdit1->geometry(), QRect(8, 40, 617, 385));
        checkWholePaneShown(window);
    }
};

int main(int argc, char **argv)
{
    PrivateDisplay display;
    if (!display.start(ScreenSize)) {
        std::fprintf(stderr, "tst_x11_window_manager: cannot start Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", display.name());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        QApplication application(argc, argv);
        TestX11WindowManager test(display.name());
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_x11_window_manager.moc"
