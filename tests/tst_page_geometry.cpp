// The pane's page geometry and its song's own sizes, apart from the widget:
// where a page turn lands, where the song ends, the line grid the view keeps
// to, and sizes shown at the pane's scale.

#include "ui/own_sizes.h"
#include "ui/page_geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QtTest>

namespace {

// Thirty lines "Line 1".."Line 30", then `blanks` empty lines, laid out at a
// fixed width; every line is as high as the next.
struct Song
{
    explicit Song(int blanks = 0)
    {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(20);
        document.setDefaultFont(font);
        QStringList text;
        for (int i = 1; i <= 30; ++i)
            text << QStringLiteral("Line %1").arg(i);
        for (int i = 0; i < blanks; ++i)
            text << QString();
        document.setPlainText(text.join('\n'));
        document.setTextWidth(400);
        document.documentLayout()->documentSize();
        lines = visualLines(&document);
    }
    int top(int line) const { return lines.at(std::size_t(line)).top; }
    int lineHeight() const { return top(1) - top(0); }

    QTextDocument document;
    std::vector<VisualLine> lines;
};

} // namespace

class PageGeometryTest : public QObject
{
    Q_OBJECT

private slots:
    void pageTurns_data();
    void pageTurns();
    void songEndSkipsBlankLines_data();
    void songEndSkipsBlankLines();
    void lineGrid_data();
    void lineGrid();
    void chordRoomBelongsToItsLine();
    void ownSizes_data();
    void ownSizes();
    void ownSizesLeaveModifiedAlone();
};

// Each row: the top line before (index), the view's height in lines, the
// direction, and the top line after (index; -1 for the view at 0). Views are
// half a line taller than whole lines, so one line is always cut at the foot.
void PageGeometryTest::pageTurns_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<double>("linesHigh");
    QTest::addColumn<bool>("down");
    QTest::addColumn<int>("to");
    QTest::newRow("nominal: down, the cut line becomes the top") << 0 << 5.5 << true << 5;
    QTest::newRow("nominal: down from the middle") << 10 << 5.5 << true << 15;
    QTest::newRow("boundary: down near the end") << 23 << 5.5 << true << 28;
    QTest::newRow("boundary: down with the song's end in view, the page stays") << 25 << 5.5 << true << 25;
    QTest::newRow("boundary: down at the last line, the page stays") << 29 << 5.5 << true << 29;
    QTest::newRow("nominal: up, the line above becomes the bottom") << 15 << 5.5 << false << 10;
    QTest::newRow("boundary: up near the top goes to the top") << 3 << 5.5 << false << -1;
    QTest::newRow("boundary: up at the top, the page stays") << -1 << 5.5 << false << -1;
    QTest::newRow("robustness: a view less than a line high still moves down") << 4 << 0.5 << true << 5;
}

void PageGeometryTest::pageTurns()
{
    QFETCH(int, from);
    QFETCH(double, linesHigh);
    QFETCH(bool, down);
    QFETCH(int, to);
    const Song song;
    const int height = int(song.lineHeight() * linesHigh);
    const int maximum = song.top(29);
    const int value = from < 0 ? 0 : song.top(from);
    const int expected = to < 0 ? 0 : song.top(to);
    QCOMPARE(pageTop(song.lines, down, value, height, maximum), expected);
}

void PageGeometryTest::songEndSkipsBlankLines_data()
{
    QTest::addColumn<int>("blanks");
    QTest::newRow("nominal: no blank lines after the song") << 0;
    QTest::newRow("nominal: blank lines after the song are never paged to") << 8;
}

void PageGeometryTest::songEndSkipsBlankLines()
{
    QFETCH(int, blanks);
    const Song song(blanks);
    QCOMPARE(lastTextTop(song.lines), song.top(29));
    const int maximum = song.lines.back().top;
    QCOMPARE(pageTop(song.lines, true, song.top(29), song.lineHeight() * 3, maximum), song.top(29));

    QTextDocument empty;
    empty.setPlainText(QStringLiteral("\n\n\n"));
    empty.setTextWidth(400);
    const std::vector<VisualLine> blank = visualLines(&empty);
    QCOMPARE(lastTextTop(blank), blank.front().top);
}

// Each row: a view value as a line index plus a pixel offset, the way the
// view moved, and the line it is put back on (-1: 0, the song's start).
void PageGeometryTest::lineGrid_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("movedDown");
    QTest::addColumn<int>("grid");
    QTest::newRow("nominal: moved down between lines, the next line's top") << 7 << 5 << true << 8;
    QTest::newRow("nominal: moved up between lines, the line's own top") << 7 << 5 << false << 7;
    QTest::newRow("boundary: on a line's top stays") << 7 << 0 << true << 7;
    QTest::newRow("boundary: near the first line, the song's start") << 0 << 3 << false << -1;
}

void PageGeometryTest::lineGrid()
{
    QFETCH(int, line);
    QFETCH(int, offset);
    QFETCH(bool, movedDown);
    QFETCH(int, grid);
    const Song song;
    const int value = song.top(line) + offset;
    QCOMPARE(lineGridValue(song.lines, value, movedDown, song.top(29)), grid < 0 ? 0 : song.top(grid));
    // Never past the furthest the view may scroll.
    QCOMPARE(lineGridValue(song.lines, value, true, song.top(line)), song.top(line));
}

// Lines with chords have room above their text (a minimum line height):
// the room is part of the line, so a page turn that puts the line on top
// shows its chords too. Here the second paragraph has the room and wraps
// into two lines, and the paragraphs around it have none.
void PageGeometryTest::chordRoomBelongsToItsLine()
{
    QTextDocument document;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(20);
    document.setDefaultFont(font);
    document.setPlainText(QStringLiteral("Before\nA line long enough to wrap at this width, twice over\nAfter"));
    document.setTextWidth(300);
    const QTextBlock chorded = document.findBlockByNumber(1);
    QTextBlockFormat format = chorded.blockFormat();
    format.setLineHeight(60, QTextBlockFormat::MinimumHeight);
    QTextCursor(chorded).setBlockFormat(format);
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    layout->documentSize();

    const std::vector<VisualLine> lines = visualLines(&document);
    QCOMPARE(lines.size(), std::size_t(4));
    QVERIFY(chorded.layout()->lineCount() == 2);
    const qreal chordedTop = layout->blockBoundingRect(chorded).top();
    const QTextLine first = chorded.layout()->lineAt(0);
    const QTextLine second = chorded.layout()->lineAt(1);
    // The first line starts at its paragraph's top, well above its text.
    QCOMPARE(lines[1].top, int(std::floor(chordedTop)));
    QVERIFY(chordedTop + first.y() - lines[1].top > 20);
    // The second starts right below the first line's text.
    QCOMPARE(lines[2].top, int(std::floor(chordedTop + first.y() + first.height())));
    QVERIFY(chordedTop + second.y() - lines[2].top > 20);
    // Lines without the room start at their text.
    const QTextBlock after = document.findBlockByNumber(2);
    QCOMPARE(lines[3].top, int(std::floor(layout->blockBoundingRect(after).top() + after.layout()->lineAt(0).y())));
    QCOMPARE(lines[0].top, int(std::floor(document.begin().layout()->lineAt(0).y() + layout->blockBoundingRect(document.begin()).top())));
}

// Each row: a format's size (0: none), the scale it is shown at, the new
// scale, and the size then shown (0: unchanged, no size).
void PageGeometryTest::ownSizes_data()
{
    QTest::addColumn<qreal>("size");
    QTest::addColumn<qreal>("shownScale");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<qreal>("shown");
    QTest::newRow("nominal: a 14-point size grows three times") << 14.0 << 1.0 << 3.0 << 42.0;
    QTest::newRow("nominal: a size shown scaled is taken back to its own") << 28.0 << 2.0 << 1.0 << 14.0;
    QTest::newRow("boundary: the same scale changes nothing") << 14.0 << 1.0 << 1.0 << 14.0;
    QTest::newRow("boundary: text without a size of its own") << 0.0 << 1.0 << 3.0 << 0.0;
}

void PageGeometryTest::ownSizes()
{
    QFETCH(qreal, size);
    QFETCH(qreal, shownScale);
    QFETCH(qreal, scale);
    QFETCH(qreal, shown);
    QTextCharFormat format;
    if (size > 0)
        format.setFontPointSize(size);
    const bool changed = scaleOwnSize(format, shownScale, scale);
    QCOMPARE(changed, size > 0);
    QCOMPARE(format.hasProperty(QTextFormat::FontPointSize), size > 0);
    if (size > 0) {
        QCOMPARE(format.fontPointSize(), shown);
        QCOMPARE(format.doubleProperty(OwnPointSize), size / shownScale);
        // Shown again at 1, the own size comes back whatever the steps.
        scaleOwnSize(format, scale, 1);
        QCOMPARE(format.fontPointSize(), size / shownScale);
    }
}

void PageGeometryTest::ownSizesLeaveModifiedAlone()
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat format;
    format.setFontPointSize(14);
    cursor.insertText(QStringLiteral("a verse"), format);
    document.setModified(false);
    QVERIFY(showOwnSizesAt(&document, 1, 2));
    QCOMPARE(document.begin().begin().fragment().charFormat().fontPointSize(), 28.0);
    QVERIFY(!document.isModified());
    QVERIFY(!showOwnSizesAt(&document, 2, 2));
}

QTEST_MAIN(PageGeometryTest)
#include "tst_page_geometry.moc"
