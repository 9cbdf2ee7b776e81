// A ChordPro song on a real X display: a grab of the screen shows each
// chord's ink right above the ink of its character, in the pane's
// proportional font, where narrow and wide letters put a chord's character
// far from the column a fixed-pitch reading would give it.

#include "footswitch/serial_link_testing.h"
#include "formats/chord_document.h"
#include "support/test_support.h"
#include "ui/chord_painter.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <cmath>

namespace {

bool isChordInk(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return g > 60 && b > 60 && std::abs(g - b) < 40 && r < g * 3 / 4;
}

bool isLyricInk(QRgb pixel)
{
    return qRed(pixel) > 60 && qGreen(pixel) > 60 && qBlue(pixel) < qRed(pixel) / 3;
}

// The leftmost column from x on, within rows [top, bottom), with ink of the
// kind; -1 for none up to x + span.
int leftmostInk(const QImage &shot, int x, int span, int top, int bottom, bool (*ink)(QRgb))
{
    for (int column = std::max(x, 0); column < std::min(x + span, shot.width()); ++column) {
        for (int row = std::max(top, 0); row < std::min(bottom, shot.height()); ++row) {
            if (ink(shot.pixel(column, row)))
                return column;
        }
    }
    return -1;
}

} // namespace

class X11ChordsTest : public QObject
{
    Q_OBJECT

private slots:
    void chordInkStandsOverItsCharacter();
};

void X11ChordsTest::chordInkStandsOverItsCharacter()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run through ctest)");
    TempWorkDir dir;
    resetProgramState();
    setPortFailedForTesting(true);
    // Narrow i's and wide W's before each chord's character: by columns,
    // G would stand over the fourth W, C far left of the y.
    const QByteArray song("{title: Grab}\r\niiiiiiii[G]Hx WWWW[C]My\r\n");
    QVERIFY(writeBytes(dir.filePath("song.cho"), song));
    QVERIFY(writeBytes(dir.filePath("songlist.ini"), QFile::encodeName(dir.filePath("song.cho")) + "\r\n"));
    QVERIFY(writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    MessageRecorder messages;
    TForm1 window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    LyricsPane *pane = window.RichEdit1;
    QVERIFY(!QFontInfo(pane->font()).fixedPitch());
    QTest::qWait(200);

    const QWidget *viewport = pane->viewport();
    const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, origin.x(), origin.y(), viewport->width(), viewport->height()).toImage();
    QVERIFY(!shot.isNull());

    QTextBlock block = pane->document()->findBlockByNumber(1);
    QCOMPARE(block.text(), QStringLiteral("iiiiiiiiHx WWWWMy"));
    const QList<PlacedChord> chords = placeChords(block, chordFont(pane->font()));
    QCOMPARE(chords.size(), 2);
    const QTextLayout *layout = block.layout();
    const QTextLine line = layout->lineAt(0);
    const int textTop = int(std::ceil(layout->position().y() + line.y()));
    const int textBottom = int(std::floor(layout->position().y() + line.y() + line.height()));
    const int roomTop = int(std::ceil(layout->position().y() + line.y() - QFontMetricsF(chordFont(pane->font())).height()));
    const QFontMetricsF lyricMetrics(pane->font());
    for (const PlacedChord &chord : chords) {
        const int characterX = int(std::floor(layout->position().x() + line.cursorToX(chord.position)));
        const int characterWidth = int(std::ceil(lyricMetrics.horizontalAdvance(block.text().at(chord.position))));
        // Capital H and M: their left stem is their leftmost ink, as is that
        // of the chord letters G and C give or take their round side.
        const int lyricInk = leftmostInk(shot, characterX - 1, characterWidth + 2, textTop, textBottom, isLyricInk);
        const int chordInk = leftmostInk(shot, characterX - 2, characterWidth + 4, roomTop, textTop, isChordInk);
        qInfo("chord %s: its character's ink from x %d, the chord's from x %d", qPrintable(chord.text), lyricInk, chordInk);
        QVERIFY2(lyricInk >= 0, "the character is drawn");
        QVERIFY2(chordInk >= 0, "the chord is drawn right above its character");
        QVERIFY2(std::abs(chordInk - lyricInk) <= 3, "the chord's ink starts where its character's does");
        // No chord ink over the rest of the line: the chord is in its place
        // only.
        QCOMPARE(leftmostInk(shot, 0, characterX - 2, roomTop, textTop, isChordInk) < 0 || chord.text != "G", true);
    }
    QCOMPARE(messages.texts(), QStringList());
}

QTEST_MAIN(X11ChordsTest)
#include "tst_x11_chords.moc"
