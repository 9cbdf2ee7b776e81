/*
 * Opens the main window, changes its outer width and compares the resulting bounds and fonts with
 * tables worked out for 96 dpi. A resize goes through resizeOuter(), which also delivers the
 * events; scaledState() then collects the values and compareScaled() checks them. Each step scales
 * the rounded result of the step before by new width over PreviousWidth, so the expected numbers
 * depend on the whole chain of widths. PreviousWidth outlives a window, which is why openWindow()
 * resets the program state before it creates the next one. MulDiv and the font conversions, which
 * give the rounding the tables rely on, have tests of their own.
 */
#include "ui/mul_div.h"
#include "support/modal_answer.h"
#include "support/test_support.h"
#include "ui/layout_scaler.h"
#include "ui/layout_scaler_testing.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"
#include "ui/dialogs.h"

#include <QFontDialog>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <climits>
#include <memory>

namespace {

// What one scaling step leaves behind: the controls' bounds and the fonts.
struct Scaled
{
    QRect pane;
    // Points are the value that is scaled, and pixels are derived from them. Going to 112 wide and
    // back turns 14 points into 2 and then 11, which is 15 pixels; scaling the 19 pixels
    // themselves would give 3 and then 17.
    int panePoints;
    int panePixels;
    QRect selector; // height not compared: it is the one the font gives
    int windowPoints;
    int windowPixels;
};

// The state at 640 wide, where each chain starts. The pixels follow from the points at 96 dpi: 14
// * 96 / 72 = 18.67 gives 19, and 8 * 96 / 72 = 10.67 gives 11.
Scaled layoutValues()
{
    return {QRect(8, 40, 617, 385), 14, 19, QRect(8, 8, 609, 0), 8, 11};
}

// The pane's bounds are the ones the scaling keeps; checkPaneShown() checks
// the part of them the pane shows.
Scaled scaledState(const TForm1 &window)
{
    const QFont paneFont = window.RichEdit1->paneFont();
    const QFont windowFont = window.clientContent()->font();
    return {paneBounds(window),
            fontPoints(paneFont, 96),
            paneFont.pixelSize(),
            QRect(window.ComboBox1->geometry().topLeft(), QSize(window.ComboBox1->width(), 0)),
            fontPoints(windowFont, 96),
            windowFont.pixelSize()};
}

// A failing QCOMPARE returns from this helper only; the calling test carries on with its next
// statement. The same holds for checkPaneShown().
void compareScaled(const Scaled &actual, const Scaled &expected)
{
    QCOMPARE(actual.pane, expected.pane);
    QCOMPARE(actual.panePoints, expected.panePoints);
    QCOMPARE(actual.panePixels, expected.panePixels);
    QCOMPARE(actual.selector, expected.selector);
    QCOMPARE(actual.windowPoints, expected.windowPoints);
    QCOMPARE(actual.windowPixels, expected.windowPixels);
}

// The pane shows at its kept bounds, cut only in height: its bottom edge
// stays inside the client area by its left margin, and a window too short for
// even one line of it scrolls to show it.
void checkPaneShown(const TForm1 &window)
{
    const QRect bounds = paneBounds(window);
    const QRect shown = window.RichEdit1->geometry();
    QCOMPARE(shown.topLeft(), bounds.topLeft());
    QCOMPARE(shown.width(), bounds.width());
    QVERIFY(shown.height() <= bounds.height());
    // The left margin doubles as the bottom margin. With bounds at 8, 40 the pane may use the
    // viewport height less 48.
    const int room = window.clientArea()->viewport()->height() - bounds.x() - bounds.y();
    const int oneLine = window.RichEdit1->fontMetrics().lineSpacing();
    if (room >= bounds.height()) {
        QCOMPARE(shown.height(), bounds.height());
    } else if (room > oneLine + 2 * window.RichEdit1->frameWidth() + 8) {
        // Cut to exactly the room left, the pane needs no scroll bar. Below this threshold it
        // keeps at least one line's height instead and the window has to scroll.
        QCOMPARE(shown.height(), room);
        QVERIFY(!window.clientArea()->verticalScrollBar()->isVisible());
    } else {
        QVERIFY(shown.height() >= oneLine);
        QVERIFY(window.clientArea()->verticalScrollBar()->isVisible());
    }
}

// Sets the window's outer size, frame included, the way a user's drag does.
void resizeOuter(TForm1 &window, QSize outer)
{
    // The tables give outer widths, while resize() takes the size without the frame. The
    // difference is read on each call from the window as it is shown.
    const QSize frame = window.frameGeometry().size() - window.size();
    window.resize(outer - frame);
    QCoreApplication::processEvents();
}

} // namespace

// Needed for Scaled to be a test data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Scaled)

class TestResize : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempWorkDir> dir_;
    std::unique_ptr<TForm1> window_;

    // A fresh window shown at its layout size, as at start-up.
    TForm1 &openWindow()
    {
        // The old window goes first, so that it is not alive while the state is reset, and the new
        // one is built only after the reset.
        window_.reset();
        resetProgramState();
        window_ = std::make_unique<TForm1>();
        window_->show();
        // On failure QTRY_VERIFY executes a plain return, which does not compile in a function
        // returning a reference. The void lambda gives it something to return from; openWindow()
        // itself goes on.
        [this] { QTRY_VERIFY(layoutSettled(*window_)); }();
        return *window_;
    }

private slots:
    void initTestCase()
    {
        // The tables below are the values at 96 dpi, the offscreen platform's fixed logical dpi.
        QCOMPARE(screenDpiY(nullptr), 96);
        // Made once and kept for the whole run, while cleanup() destroys the window after each
        // row. The directory therefore outlives the windows that are opened with it.
        dir_ = std::make_unique<TempWorkDir>();
        QVERIFY(dir_->isValid());
        // No port selected: no window in this test opens a serial device.
        QVERIFY(writeBytes(dir_->filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    }

    void cleanup() { window_.reset(); }

    void cleanupTestCase() { dir_.reset(); }

    void mulDiv_data()
    {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("result");
        // 14 * 800 / 640 is 17.5, which gives 18. This is the pane font's step from 640 to 800.
        QTest::newRow("nominal: half rounds up") << 14 << 800 << 640 << 18;
        QTest::newRow("nominal: font height to points") << -11 << 72 << 96 << -8;
        QTest::newRow("nominal: pane bottom at 800") << 425 << 800 << 640 << 531;
        QTest::newRow("nominal: exact quotient") << 617 << 640 << 640 << 617;
        QTest::newRow("rounding: below half rounds down") << 13 << 1 << 4 << 3;
        QTest::newRow("rounding: negative half away from zero") << -7 << 1 << 2 << -4;
        QTest::newRow("sign: negative multiplier") << 14 << -800 << 640 << -18;
        QTest::newRow("sign: negative divisor") << 14 << 800 << -640 << -18;
        QTest::newRow("sign: both negative") << -14 << 800 << -640 << 18;
        // -1 is the failure value, for a zero divisor as well as for a result that does not fit an
        // int.
        QTest::newRow("robustness: zero divisor") << 5 << 3 << 0 << -1;
        // The product is 6000000000, so it has to be formed in more than 32 bits even though the
        // quotient fits.
        QTest::newRow("robustness: product beyond 32 bits") << 2000000000 << 3 << 4 << 1500000000;
        QTest::newRow("robustness: result too large") << INT_MAX << 2 << 1 << -1;
        QTest::newRow("robustness: smallest result fits") << INT_MIN << 1 << 1 << INT_MIN;
        // Negating INT_MIN gives 2147483648, one more than INT_MAX.
        QTest::newRow("robustness: negated smallest overflows") << INT_MIN << 1 << -1 << -1;
    }

    void mulDiv()
    {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, result);
        QCOMPARE(MulDiv(a, b, c), result);
    }

    void fontSize_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("newPoints");
        QTest::addColumn<int>("newPixels");
        // A QFont holds its size either in pixels or in points, and the other reads as -1. The
        // rows cover both kinds because the window's fonts are set in pixels and the dialog's in
        // points.
        auto pixels = [](int size) { QFont f(QStringLiteral("Arial")); f.setPixelSize(size); return f; };
        auto points = [](int size) { return QFont(QStringLiteral("Arial"), size); };
        QTest::newRow("nominal: pane font") << pixels(19) << 96 << 14 << 18 << 24;
        QTest::newRow("nominal: window font") << pixels(11) << 96 << 8 << 10 << 13;
        QTest::newRow("nominal: dialog's point size") << points(20) << 96 << 20 << 25 << 33;
        // The same 19 pixels are fewer points at a higher dpi: 19 * 72 / 120 = 11.4 gives 11.
        // Going back, 14 * 120 / 72 = 23.33 gives 23.
        QTest::newRow("dpi: pane font at 120") << pixels(19) << 120 << 11 << 14 << 23;
        QTest::newRow("dpi: dialog's point size at 144") << points(20) << 144 << 20 << 25 << 50;
        // QFont does not accept a pixel size of zero, so the result is held at one.
        QTest::newRow("robustness: zero points keeps one pixel") << pixels(19) << 96 << 14 << 0 << 1;
    }

    void fontSize()
    {
        QFETCH(QFont, font);
        QFETCH(int, dpi);
        QFETCH(int, points);
        QFETCH(int, newPoints);
        QFETCH(int, newPixels);
        QCOMPARE(fontPoints(font, dpi), points);
        const QFont scaled = fontAtPoints(font, newPoints, dpi);
        QCOMPARE(scaled.pixelSize(), newPixels);
        QCOMPARE(scaled.family(), font.family());
    }

    void firstCallAtCreation()
    {
        TForm1 &window = openWindow();
        // The start width equals the layout width, so the first scaling is by 640 / 640 and must
        // move nothing.
        QCOMPARE(window.outerWidth(), 640);
        QCOMPARE(PreviousWidth, 640);
        compareScaled(scaledState(window), layoutValues());
        QCOMPARE(window.ComboBox1->height(), 21);
    }

    void scalingChain_data()
    {
        QTest::addColumn<QList<QSize>>("steps");
        QTest::addColumn<bool>("steadyFonts");
        QTest::addColumn<Scaled>("expected");
        // Lists the sizes after each step: from is left out and to is the last. The loop ends only
        // when w meets to exactly, so step must divide the distance and have its sign.
        auto widths = [](int from, int to, int step) {
            QList<QSize> sizes;
            for (int w = from; w != to; w += step)
                sizes << QSize(w + step, 480);
            return sizes;
        };
        const Scaled layout = layoutValues();
        // Edges are scaled, not widths. The pane's right edge 8 + 617 = 625 becomes 781 and its
        // left edge 10, so the width is 771; the bottom edge 425 becomes 531, less the top 50
        // gives 481. Scaling 385 directly would happen to give 481 too, but 617 would also give
        // 771 only by luck of rounding.
        const Scaled at800{QRect(10, 50, 771, 481), 18, 24, QRect(10, 10, 761, 0), 10, 13};
        QTest::newRow("nominal: 640 to 800") << QList<QSize>{{800, 480}} << false << at800;
        QTest::newRow("nominal: 800 and back to 640") << QList<QSize>{{800, 480}, {640, 480}} << false << layout;
        QTest::newRow("maximise: 1032")
            << QList<QSize>{{1032, 480}} << false
            << Scaled{QRect(13, 65, 995, 620), 23, 31, QRect(13, 13, 982, 0), 13, 17};
        QTest::newRow("maximise: restored to 640") << QList<QSize>{{1032, 480}, {640, 480}} << false << layout;
        // Rounding at a small width is not undone on the way back. The left edge goes from 8 to 1
        // (1.4) and returns as 6 (5.71); the bottom goes from 425 to 74 and returns as 423, which
        // less the top 40 leaves a height of 383.
        QTest::newRow("rounding: 112 and back in one step each")
            << QList<QSize>{{112, 480}, {640, 480}} << false
            << Scaled{QRect(6, 40, 617, 383), 11, 15, QRect(6, 6, 611, 0), 6, 8};
        // Small steps lose differently: the fonts round back to the same points each time, while
        // the edges drift, here the top from 40 to 49.
        QTest::newRow("rounding: 300 and back in 10-pixel steps")
            << widths(640, 300, -10) + widths(300, 640, 10) << true
            << Scaled{QRect(8, 49, 617, 384), 14, 19, QRect(8, 8, 617, 0), 8, 11};
        QTest::newRow("rounding: 700 and back in 1-pixel steps")
            << widths(640, 700, 1) + widths(700, 640, -1) << true << layout;
        QTest::newRow("height only: nothing moves") << QList<QSize>{{640, 400}, {640, 600}} << true << layout;
    }

    void scalingChain()
    {
        QFETCH(QList<QSize>, steps);
        QFETCH(bool, steadyFonts);
        QFETCH(Scaled, expected);
        TForm1 &window = openWindow();
        const QFont menuFont = window.MainMenu1->font();
        for (const QSize &outer : steps) {
            resizeOuter(window, outer);
            QCOMPARE(window.outerWidth(), outer.width());
            QCOMPARE(PreviousWidth, outer.width());
            // In steps this small a font never gets past half a point: from 310 to 300 wide, 14
            // becomes 13.55 and rounds to 14 again.
            if (steadyFonts) {
                QCOMPARE(fontPoints(window.RichEdit1->paneFont(), 96), 14);
                QCOMPARE(fontPoints(window.clientContent()->font(), 96), 8);
            }
        }
        compareScaled(scaledState(window), expected);
        checkPaneShown(window);
        // The pane's text without a size of its own follows the pane's font.
        QCOMPARE(window.RichEdit1->document()->defaultFont().pixelSize(), expected.panePixels);
        // The menu keeps its font although the window's own font is scaled.
        QCOMPARE(window.MainMenu1->font(), menuFont);
    }

    // A size the window gets before its layout settles (a window manager
    // that maximises or tiles a new window at once) is scaled for when the
    // layout settles.
    void resizeBeforeSettling()
    {
        window_.reset();
        resetProgramState();
        window_ = std::make_unique<TForm1>();
        TForm1 &window = *window_;
        window.show();
        const QMargins frame = window.windowHandle()->frameMargins();
        // Resizes directly because resizeOuter() processes events, which could let the layout
        // settle before the check below.
        window.resize(1032 - frame.left() - frame.right(), 480 - frame.top() - frame.bottom());
        QVERIFY(!layoutSettled(window));
        QTRY_VERIFY(layoutSettled(window));
        QCOMPARE(window.outerWidth(), 1032);
        QCOMPARE(PreviousWidth, 1032);
        compareScaled(scaledState(window), Scaled{QRect(13, 65, 995, 620), 23, 31, QRect(13, 13, 982, 0), 13, 17});
        checkPaneShown(window);
    }

    void selectorHeightFollowsFont()
    {
        TForm1 &window = openWindow();
        resizeOuter(window, {1032, 480});
        const int wide = window.ComboBox1->height();
        // The selector's height is not scaled from its bounds but comes from its font, which is 17
        // pixels here against 11 at the layout size.
        QVERIFY2(wide > 21, qPrintable(QString::number(wide)));
        resizeOuter(window, {640, 480});
        QCOMPARE(window.ComboBox1->height(), 21);
    }

    void fontCommandThenWiden()
    {
        TForm1 &window = openWindow();
        // Answers the Font dialog: the size it starts from, then OK with
        // Arial at 20 points or Cancel.
        double shownPoints = 0;
        bool accept = true;
        // Runs the Font command once and returns an empty string if the dialog was answered, else
        // a report. The answer has to be set up before trigger(), since the dialog is modal.
        // accept is captured by reference, so changing it later changes what the next run does.
        const auto runFontCommand = [&] {
            ModalAnswer answer(
                QStringLiteral("the Font dialog"), [&window] { return window.FontDialog1->activeDialog(); },
                [&](QDialog *dialog) {
                    auto *fonts = dialog->findChild<QFontDialog *>(QStringLiteral("fonts"));
                    QVERIFY(fonts);
                    // Read before the font is replaced, so it is the size the dialog opened with.
                    shownPoints = fonts->currentFont().pointSizeF();
                    if (!accept) {
                        dialog->reject();
                        return;
                    }
                    fonts->setCurrentFont(QFont(QStringLiteral("Arial"), 20));
                    dialog->accept();
                });
            window.Font1->trigger();
            return answer.answered() ? QString() : answer.report();
        };
        const QString miss = runFontCommand();
        QVERIFY2(miss.isEmpty(), qPrintable(miss));
        QCOMPARE(fontPoints(window.RichEdit1->paneFont(), 96), 20);

        resizeOuter(window, {800, 480});
        // The chosen size is scaled like the original one: 20 * 800 / 640 = 25 points, and 25 * 96
        // / 72 = 33.33 gives 33 pixels.
        QCOMPARE(fontPoints(window.RichEdit1->paneFont(), 96), 25);
        QCOMPARE(window.RichEdit1->paneFont().pixelSize(), 33);
        QCOMPARE(window.RichEdit1->document()->defaultFont().pixelSize(), 33);
        QCOMPARE(PreviousWidth, 800);

        // The dialog starts from the scaled font; Cancel keeps it.
        accept = false;
        const QString cancelMiss = runFontCommand();
        QVERIFY2(cancelMiss.isEmpty(), qPrintable(cancelMiss));
        // 33 pixels are 24.75 points at 96 dpi; the dialog must start from the whole 25.
        QCOMPARE(shownPoints, 25.0);
        QCOMPARE(window.RichEdit1->paneFont().pixelSize(), 33);
    }

    void minimiseAndRestore_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("state: normal") << false;
        QTest::newRow("state: maximised") << true;
    }

    void minimiseAndRestore()
    {
        QFETCH(bool, maximised);
        TForm1 &window = openWindow();
        // Moves away from 640 first, so that a fall back to the layout values would show up in the
        // comparison.
        resizeOuter(window, {700, 480});
        if (maximised) {
            window.showMaximized();
            QTRY_VERIFY(window.isMaximized());
            QTRY_VERIFY(window.outerWidth() > 700);
            // A size the window system gives is scaled for once it is complete.
            QTRY_COMPARE(PreviousWidth, window.outerWidth());
        }
        const Scaled before = scaledState(window);
        const int width = window.outerWidth();

        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
        // Minimising must not count as a width change. Scaling to some other width and back could
        // leave rounding errors in the bounds.
        compareScaled(scaledState(window), before);
        maximised ? window.showMaximized() : window.showNormal();
        QTRY_VERIFY(!window.isMinimized());
        QCoreApplication::processEvents();

        QCOMPARE(window.outerWidth(), width);
        QCOMPARE(PreviousWidth, width);
        compareScaled(scaledState(window), before);
    }

    void scrollResetOnWidthChange_data()
    {
        QTest::addColumn<QSize>("next");
        QTest::addColumn<bool>("resets");
        QTest::newRow("width change: back to the origin") << QSize(810, 100) << true;
        QTest::newRow("height change: scroll kept") << QSize(800, 90) << false;
    }

    void scrollResetOnWidthChange()
    {
        QFETCH(QSize, next);
        QFETCH(bool, resets);
        TForm1 &window = openWindow();
        // Too short for the pane's first line: the window scrolls.
        resizeOuter(window, {800, 100});
        QScrollBar *vertical = window.clientArea()->verticalScrollBar();
        QVERIFY(vertical->maximum() > 0);
        vertical->setValue(vertical->maximum());
        // A shorter window does not reduce the scroll range, so in the height-only row this value
        // remains valid and must be kept.
        const int scrolled = vertical->value();
        const QRect pane = window.RichEdit1->geometry();

        resizeOuter(window, next);
        if (resets) {
            QCOMPARE(vertical->value(), 0);
            QCOMPARE(window.clientArea()->horizontalScrollBar()->value(), 0);
            // Scaling while scrolled would take in the offset, so the content has to be back at
            // the origin. From 800 to 810 the top 50 becomes 50.63, so 51, and the bottom 531
            // becomes 537.64, so 538, which gives the height 487 below.
            QCOMPARE(window.clientContent()->pos(), QPoint(0, 0));
            // Scaled from the unscrolled bounds: 10, 50, 771 x 481 at 800 wide.
            QCOMPARE(paneBounds(window), QRect(10, 51, 781, 487));
        } else {
            QCOMPARE(vertical->value(), scrolled);
            QCOMPARE(window.RichEdit1->geometry(), pane);
        }
    }

    void paneHeldInClientArea_data()
    {
        QTest::addColumn<QList<QSize>>("steps");
        QTest::addColumn<QRect>("bounds");
        QTest::newRow("wider: 800 wide, 480 high")
            << QList<QSize>{{800, 480}} << QRect(10, 50, 771, 481);
        QTest::newRow("wider: maximised 1032")
            << QList<QSize>{{1032, 480}} << QRect(13, 65, 995, 620);
        // Twice the layout width puts the pane's bottom edge at 850, beyond a 720-pixel window.
        // The pane is shown cut, while the bounds in the table stay uncut.
        QTest::newRow("wider: 16:9, 1280 x 720")
            << QList<QSize>{{1280, 720}} << QRect(16, 80, 1234, 770);
        // The cut at 300 high must not find its way into the kept bounds, or the pane would stay
        // short at 600.
        QTest::newRow("height only: shorter, then taller again")
            << QList<QSize>{{640, 300}, {640, 600}} << QRect(8, 40, 617, 385);
        QTest::newRow("wider and back: the layout again")
            << QList<QSize>{{1280, 720}, {640, 480}} << QRect(8, 40, 617, 385);
        // The margins alone take 10 + 50 pixels, so no room is left and the scrolling branch of
        // checkPaneShown() applies.
        QTest::newRow("robustness: too short for one line")
            << QList<QSize>{{800, 60}} << QRect(10, 50, 771, 481);
    }

    void paneHeldInClientArea()
    {
        QFETCH(QList<QSize>, steps);
        QFETCH(QRect, bounds);
        TForm1 &window = openWindow();
        for (const QSize &outer : steps) {
            resizeOuter(window, outer);
            checkPaneShown(window);
        }
        QCOMPARE(paneBounds(window), bounds);
        // Nothing of the pane lies out of reach: scrolled to the end, the
        // window shows the pane's bottom edge.
        QWidget *viewport = window.clientArea()->viewport();
        QScrollBar *vertical = window.clientArea()->verticalScrollBar();
        vertical->setValue(vertical->maximum());
        // This point lies one past the pane's last pixel, so being equal to the viewport's size
        // still means fully visible.
        const QPoint bottomRight = window.RichEdit1->mapTo(viewport, QPoint(window.RichEdit1->width(), window.RichEdit1->height()));
        QVERIFY(bottomRight.y() <= viewport->height());
        QVERIFY(bottomRight.x() <= viewport->width());
    }
};

QTEST_MAIN(TestResize)
#include "tst_resize.moc"
