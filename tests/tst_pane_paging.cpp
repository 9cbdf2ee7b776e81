// Page Down and Page Up in the lyrics pane turn by whole visual lines: the
// first line that was not wholly in view becomes the top line, no line is
// ever cut at the top, every line is seen whole on some page, and the caret
// moves with the page.

#include "test_support.h"

#include "formats/rtf_reader.h"
#include "ui/lyrics_pane.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

// One visual line of the pane's text, in document pixels.
struct Line
{
    // Rounded down, while bottom is rounded up and lies just past the line. Whole pixels let both
    // be compared directly with scroll bar values.
    int top = 0;
    int bottom = 0;
};

QList<Line> linesOf(QTextDocument *document)
{
    // Reads the positions from the document's own layout, so the expectations do not come from the
    // paging code under test. The list must be built again after an edit or a change of width.
    QList<Line> lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // A line's y counts from its block, so the block's top is added. Asking the document
        // layout first also has the block laid out before its lines are counted.
        const qreal blockTop = document->documentLayout()->blockBoundingRect(block).top();
        QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // Rounding outwards never makes a line look smaller than it is: a top of 40.5 and a
            // height of 22.3 give 40 to 63. Neighbours may therefore overlap by a pixel.
            lines.append({int(std::floor(blockTop + line.y())), int(std::ceil(blockTop + line.y() + line.height()))});
        }
    }
    return lines;
}

bool wholeInView(const Line &line, int value, int height)
{
    // The view covers value up to, but not including, value + height. At value 50 and height 100,
    // a line from 130 to 150 is whole and one from 131 to 151 is cut.
    return line.top >= value && line.bottom <= value + height;
}

// A formatted song: a centred bold title, an italic credit, verses and a
// coloured chorus in sizes from 10 to 30 points, some with space around
// their paragraphs.
QByteArray mixedSong(int verses, int baseSize)
{
    // Rich text gives font sizes in half points, so \fs60 is the 30-point title.
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
                     "{\\colortbl ;\\red0\\green200\\blue255;}\n"
                     "\\pard\\qc\\b\\fs60 Mixed Song\\b0\\par\n\\i\\fs24 Words and music\\i0\\par\n\\pard\\par\n";
    // Half points again: 10 to 24 points, in no regular order, so pages of equal height hold
    // different numbers of lines.
    const int sizes[] = {20, 28, 36, 48, 24, 40};
    int line = 1;
    for (int verse = 0; verse < verses; ++verse) {
        for (int i = 0; i < 6; ++i, ++line) {
            // A baseSize of 0 means mixed sizes. The start shifts by one with each verse, so verse
            // 0 begins at 20 and verse 1 at 28; any other value is used for every verse line.
            const int size = baseSize ? baseSize : sizes[(verse + i) % 6];
            // Space above the first line and below the last of a verse, in twentieths of a point:
            // 6 and 10 points. It leaves gaps between lines that belong to neither.
            rtf += QByteArray("\\pard") + (i == 0 ? "\\sb120" : "") + (i == 5 ? "\\sa200" : "");
            rtf += (verse % 3 == 2 ? "\\cf1\\b" : "\\cf0\\b0");
            rtf += (i == 3 ? "\\f1" : "\\f0");
            rtf += "\\fs" + QByteArray::number(size) + " Verse line " + QByteArray::number(line).rightJustified(3, '0') + "\\par\n";
        }
    }
    rtf += "\\pard\\fs28 Last line\\par\n}";
    return rtf;
}

QString wrappedSong()
{
    // Two long paragraphs between short ones. The text ends inside the second without a final
    // break, so the last page consists of wrapped lines of a single paragraph.
    QString text = QStringLiteral("Intro\nSecond line\n");
    for (int i = 1; i <= 120; ++i)
        text += QStringLiteral("word%1 ").arg(i, 3, 10, QLatin1Char('0'));
    text += QStringLiteral("\nOutro line one\nOutro line two\n");
    for (int i = 1; i <= 80; ++i)
        text += QStringLiteral("again%1 ").arg(i);
    return text;
}

QFont paneFont()
{
    // A pixel size keeps the line heights independent of the screen's resolution.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(19);
    return font;
}

} // namespace

// Each row gets a pane of its own, filled by load(). The tests work out from linesOf() where the
// view should be and compare that with the scroll bar after real key events.
class PanePagingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageDownTurnsByWholeLines_data();
    void pageDownTurnsByWholeLines();
    void pageUpMirrorsIt_data();
    void pageUpMirrorsIt();
    void shiftPageSelects();
    void typingPastTheFootKeepsTheTopLineWhole_data();
    void typingPastTheFootKeepsTheTopLineWhole();

private:
    void load(const QString &kind, const QSize &size);
    void addSongRows();

    std::unique_ptr<LyricsPane> pane_;
};

void PanePagingTest::init()
{
    // The pane has no parent, so it is a window by itself and load() can give it the exact size of
    // the row.
    pane_ = std::make_unique<LyricsPane>();
    pane_->setPaneFont(paneFont());
}

void PanePagingTest::cleanup()
{
    pane_.reset();
}

void PanePagingTest::load(const QString &kind, const QSize &size)
{
    // Sized before it is filled, so the text is wrapped for the width under test.
    pane_->resize(size);
    if (kind == QLatin1String("wrapped")) {
        pane_->setPlainText(wrappedSong());
    } else {
        // "huge" sets its verse lines at 260 half points, 130 points each, which is more than its
        // 150-pixel pane can show. The generated song is replaced below for the demo row.
        QByteArray rtf = kind == QLatin1String("huge") ? mixedSong(2, 260) : mixedSong(8, 0);
        if (kind == QLatin1String("demo"))
            rtf = readBytes(qEnvironmentVariable("CHORDLAMP_SOURCE_DIR") + QStringLiteral("/demo/songs/auld_lang_syne.rtf"));
        QVERIFY(!rtf.isEmpty());
        QBuffer buffer(&rtf);
        buffer.open(QIODevice::ReadOnly);
        QVERIFY(RtfReader().read(&buffer, pane_->document()));
    }
    pane_->show();
    // The viewport's height and the wrapping are read only once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    pane_->setFocus();
    // Every test counts on starting at the top; the scroll bar is checked for it below.
    pane_->showFromStart();
    QCoreApplication::processEvents();
    QCOMPARE(pane_->verticalScrollBar()->value(), 0);
    const QList<Line> lines = linesOf(pane_->document());
    // A song that fits would leave no page to turn, and the paging tests would prove nothing.
    QVERIFY2(lines.last().bottom > pane_->viewport()->height(), "the song must not fit in the pane");
}

void PanePagingTest::addSongRows()
{
    // Shared by three tests, so paging down, paging up and typing all meet the same songs and pane
    // sizes.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::newRow("nominal: formatted song of mixed line heights") << "mixed" << QSize(617, 385);
    QTest::newRow("nominal: a paragraph wrapping over many lines") << "wrapped" << QSize(617, 385);
    QTest::newRow("nominal: the demo RTF song in a short pane") << "demo" << QSize(617, 150);
    QTest::newRow("boundary: a short pane") << "mixed" << QSize(617, 130);
    QTest::newRow("boundary: a narrow pane wraps the song too") << "mixed" << QSize(160, 300);
    QTest::newRow("boundary: a wide screen's tall pane") << "mixed" << QSize(1250, 700);
    QTest::newRow("boundary: wrapped text in an odd-sized pane") << "wrapped" << QSize(333, 211);
    QTest::newRow("robustness: lines taller than the pane") << "huge" << QSize(617, 150);
}

void PanePagingTest::pageDownTurnsByWholeLines_data()
{
    addSongRows();
}

// Works out before each key press which line must come to the top, presses Page Down and demands
// exactly that position.
void PanePagingTest::pageDownTurnsByWholeLines()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    load(kind, size);
    QScrollBar *bar = pane_->verticalScrollBar();
    const int height = pane_->viewport()->height();
    const QList<Line> lines = linesOf(pane_->document());
    // Makes sure that wrapping really happens: there must be over ten more visual lines than
    // paragraphs.
    if (kind == QLatin1String("wrapped"))
        QVERIFY(lines.size() > pane_->document()->blockCount() + 10);

    QList<bool> seen(lines.size(), false);
    // The loop ends at the last page; the limit stops a run in which the pages never reach it.
    for (int turn = 0; turn < 1000; ++turn) {
        const int before = bar->value();
        for (int i = 0; i < lines.size(); ++i)
            seen[i] = seen[i] || wholeInView(lines[i], before, height);
        int firstHidden = -1;
        for (int i = 0; i < lines.size() && firstHidden < 0; ++i) {
            // The top line itself is excluded, so a line taller than the pane is passed and not
            // chosen again. With height 100 at value 0, lines at 0 to 40, 40 to 80 and 80 to 120
            // make the third the next top, at 80.
            if (lines[i].top > before && !wholeInView(lines[i], before, height))
                firstHidden = i;
        }
        const int caretBefore = pane_->textCursor().position();

        QTest::keyClick(pane_.get(), Qt::Key_PageDown);
        const int after = bar->value();
        const QRect caret = pane_->cursorRect();
        // The rectangle is in viewport coordinates. A line over half the pane's height may run
        // past the foot, but its top must still be in view.
        QVERIFY2(caret.top() >= 0 && (caret.bottom() < height || caret.height() > height / 2), "the caret stays on a line in view");

        if (firstHidden < 0) {
            // Everything to the end is in view: the page stays, the caret goes to the last line.
            QCOMPARE(after, before);
            QTextCursor end = pane_->textCursor();
            QVERIFY(end.block() == pane_->document()->lastBlock());
            // Being in the last paragraph is not enough when it wraps; only on its last visual
            // line does a move down fail. The cursor is a copy, so the pane's caret stays put.
            QVERIFY(!end.movePosition(QTextCursor::Down));
            break;
        }
        // Holds near the end too, where the text may not fill the page: with height 100, text
        // ending at 130 and the first cut line at 80, the view must go to 80 and not stop at 30.
        QVERIFY2(after == lines[firstHidden].top,
                 qPrintable(QStringLiteral("turn %1: top %2, expected line %3 at %4")
                                .arg(turn).arg(after).arg(firstHidden).arg(lines[firstHidden].top)));
        QVERIFY2(pane_->textCursor().position() > caretBefore, "the caret moves down with the page");
    }
    for (int i = 0; i < lines.size(); ++i) {
        // A line taller than the pane can never be seen whole, so it is left out.
        if (lines[i].bottom - lines[i].top <= height)
            QVERIFY2(seen[i], qPrintable(QStringLiteral("line %1 was never seen whole").arg(i)));
    }
    QVERIFY2(wholeInView(lines.last(), bar->value(), height), "the last page shows the last line");
}

void PanePagingTest::pageUpMirrorsIt_data()
{
    addSongRows();
}

// Pages to the end first, then back up, checking that each step fills the page with as many whole
// lines as fit above the old top.
void PanePagingTest::pageUpMirrorsIt()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    load(kind, size);
    QScrollBar *bar = pane_->verticalScrollBar();
    const int height = pane_->viewport()->height();
    const QList<Line> lines = linesOf(pane_->document());
    for (int turn = 0; turn < 1000; ++turn) {
        const int before = bar->value();
        QTest::keyClick(pane_.get(), Qt::Key_PageDown);
        // An unchanged scroll bar marks the last page.
        if (bar->value() == before)
            break;
    }
    QVERIFY(bar->value() > 0);

    QList<bool> seen(lines.size(), false);
    for (int turn = 0; turn < 1000; ++turn) {
        const int before = bar->value();
        for (int i = 0; i < lines.size(); ++i)
            seen[i] = seen[i] || wholeInView(lines[i], before, height);
        QTest::keyClick(pane_.get(), Qt::Key_PageUp);
        const int after = bar->value();
        const QRect caret = pane_->cursorRect();
        QVERIFY2(caret.top() >= 0 && (caret.bottom() < height || caret.height() > height / 2), "the caret stays on a line in view");
        // Page Up on the first page leaves the view alone but still brings the caret to the first
        // paragraph.
        if (before == 0) {
            QCOMPARE(after, 0);
            QCOMPARE(pane_->textCursor().blockNumber(), 0);
            break;
        }
        QVERIFY(after < before);
        // The first page is cut off by the start of the text, so it need not be filled exactly.
        // The next turn then ends the loop.
        if (after == 0)
            continue;
        // The top line is a whole line, and the line that was just above the
        // old top is in view whole; one more line up would push it out.
        int top = -1, above = -1;
        // Finds the line that now starts at the top and the last line that began above the old
        // top.
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].top == after && top < 0)
                top = i;
            if (lines[i].top < before)
                above = i;
        }
        // Greater than 0, not just found, because the line before it is read below.
        QVERIFY2(top > 0, qPrintable(QStringLiteral("turn %1: no line starts at the top %2").arg(turn).arg(after)));
        if (lines[above].bottom - lines[above].top <= height) {
            QVERIFY(wholeInView(lines[above], after, height));
            // With height 100 and an old top of 200, let the line above be 170 to 200 and others
            // start at 90 and 120. The new top must be 120: starting at 90 would end the view at
            // 190 and cut that line.
            QVERIFY(lines[above].bottom > lines[top - 1].top + height);
        }
    }
    QCOMPARE(bar->value(), 0);
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].bottom - lines[i].top <= height)
            QVERIFY2(seen[i], qPrintable(QStringLiteral("line %1 was never seen whole").arg(i)));
    }
}

void PanePagingTest::shiftPageSelects()
{
    load(QStringLiteral("mixed"), QSize(617, 385));
    // Shift keeps the anchor at the start of the text while the caret moves with the page, so the
    // title falls within the selection.
    QTest::keyClick(pane_.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    QTextCursor cursor = pane_->textCursor();
    QCOMPARE(cursor.anchor(), 0);
    QVERIFY(cursor.position() > 0);
    QVERIFY(cursor.selectedText().contains(QStringLiteral("Mixed Song")));

    // Without Shift the selection is dropped, and the caret's new place becomes the anchor of the
    // selection made upwards next.
    QTest::keyClick(pane_.get(), Qt::Key_PageDown);
    cursor = pane_->textCursor();
    QVERIFY(!cursor.hasSelection());
    const int position = cursor.position();
    QTest::keyClick(pane_.get(), Qt::Key_PageUp, Qt::ShiftModifier);
    cursor = pane_->textCursor();
    QCOMPARE(cursor.anchor(), position);
    QVERIFY(cursor.position() < position);
}

QTEST_MAIN(PanePagingTest)
#include "tst_pane_paging.moc"

void PanePagingTest::typingPastTheFootKeepsTheTopLineWhole_data()
{
    addSongRows();
}

// Typing six new lines at the foot of the page, then the arrow keys back up
// past the top: whenever the view moves with the caret it moves by whole
// lines, so the top line is whole and flush with the pane's top edge and the
// caret's line is whole in view.
void PanePagingTest::typingPastTheFootKeepsTheTopLineWhole()
{
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    load(kind, size);
    QScrollBar *bar = pane_->verticalScrollBar();
    const int height = pane_->viewport()->height();
    auto check = [&](const QString &step) {
        // Laid out anew at each step, since every typed line moves the ones below it.
        const QList<Line> lines = linesOf(pane_->document());
        const int value = bar->value();
        // The very top is accepted by itself, because a document margin can put the first line's
        // top a little lower.
        const bool onGrid = value == 0 || std::any_of(lines.begin(), lines.end(), [&](const Line &line) { return line.top == value; });
        QVERIFY2(onGrid, qPrintable(step + QStringLiteral(": the view at %1 is not at a line's top").arg(value)));
        const QRect caret = pane_->cursorRect();
        // Such a line cannot be whole in view, so only the position of the view is checked for it.
        const bool tallerThanPane = caret.height() > height;
        QVERIFY2(tallerThanPane || (caret.top() >= 0 && caret.bottom() < height),
                 qPrintable(step + QStringLiteral(": the caret's line is not whole in view")));
    };
    // The caret to the end of the last line wholly in view.
    const QList<Line> lines = linesOf(pane_->document());
    // Stays at 0 when not even the second line fits, as with the huge lines, so there is always a
    // line to start from.
    int last = 0;
    while (last + 1 < lines.size() && lines.at(last + 1).bottom <= height)
        ++last;
    // The view is still at the top, so document and viewport coordinates agree. A point at the
    // right edge, one pixel into the line, picks the position nearest to the line's end.
    pane_->setTextCursor(pane_->cursorForPosition(QPoint(pane_->viewport()->width() - 1, lines.at(last).top + 1)));
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(pane_.get(), Qt::Key_Return);
        QTest::keyClicks(pane_.get(), QStringLiteral("new line %1").arg(i + 1));
        check(QStringLiteral("typed line %1").arg(i + 1));
    }
    // Six added lines must have pushed the view down; otherwise no scrolling was tested and the
    // loop below would not run.
    QVERIFY(bar->value() > 0);
    // Stops once the view is back at the top, or after 40 presses where the lines are many.
    for (int i = 0; i < 40 && bar->value() > 0; ++i) {
        QTest::keyClick(pane_.get(), Qt::Key_Up);
        check(QStringLiteral("arrow up %1").arg(i + 1));
    }
}
