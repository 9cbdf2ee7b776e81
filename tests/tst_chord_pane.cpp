// Songs with chords in the lyrics pane: each chord drawn above its
// character, wrapped lines and page turns included, two chords never on top
// of each other; Save gives the file's own bytes back until the player
// types or transposes, and Ctrl+Up, Ctrl+Down and the context menu move
// every chord a half step with the caret and the top line kept.

#include "footswitch/serial_link_testing.h"
#include "formats/chord_document.h"
#include "support/test_support.h"
#include "ui/chord_painter.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Starts the program afresh in the test's folder with one song in the
// library, shown at start; no serial device is opened.
std::unique_ptr<TForm1> windowWithSong(const TempWorkDir &dir, const QString &name, const QByteArray &bytes)
{
    resetProgramState();
    setPortFailedForTesting(true);
    const QString path = dir.filePath(name);
    if (!writeBytes(path, bytes) || !writeBytes(dir.filePath("songlist.ini"), QFile::encodeName(path) + "\r\n")
        || !writeBytes(dir.filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"))
        return nullptr;
    auto window = std::make_unique<TForm1>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

bool isChordInk(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return g > 60 && b > 60 && std::abs(g - b) < 40 && r < g * 3 / 4;
}

bool isLyricInk(QRgb pixel)
{
    return qRed(pixel) > 60 && qGreen(pixel) > 60 && qBlue(pixel) < qRed(pixel) / 3;
}

// Checks every chord wholly in view: it stands over its character (the
// first on a visual line at the character's x, a later one no further left),
// clear of the chord before it, in the room above its line's text, and is
// drawn there in the chord colour with no lyric ink in its place. Returns
// how many chords it checked, and how many of them sit on a wrapped line.
std::pair<int, int> checkChordsInView(LyricsPane *pane)
{
    const QImage shot = pane->viewport()->grab().toImage();
    const QFont font = chordFont(pane->font());
    const QFontMetricsF metrics(font);
    const qreal scroll = pane->verticalScrollBar()->value();
    int checked = 0;
    int wrapped = 0;
    QTextDocument *document = pane->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QList<PlacedChord> placed = placeChords(block, font);
        for (qsizetype i = 0; i < placed.size(); ++i) {
            const PlacedChord &chord = placed[i];
            const int position = std::min(chord.position, block.length() - 1);
            const QTextLine line = layout->lineForTextPosition(position);
            const qreal characterX = layout->position().x() + line.cursorToX(position);
            const qreal textTop = layout->position().y() + line.y() - scroll;
            const qreal top = chord.baseline.y() - metrics.ascent() - scroll;
            const qreal bottom = chord.baseline.y() + metrics.descent() - scroll;
            if (top < 0 || textTop + line.height() > shot.height() || chord.baseline.x() + chord.width > shot.width())
                continue;
            const bool firstOnLine = i == 0 || layout->lineForTextPosition(placed[i - 1].position).lineNumber() != line.lineNumber();
            const QString what = QStringLiteral("chord %1 over \"%2\"@%3").arg(chord.text, block.text()).arg(position);
            if (firstOnLine) {
                if (std::abs(chord.baseline.x() - characterX) > 0.5)
                    qWarning("%s: at x %.1f, its character at %.1f", qPrintable(what), chord.baseline.x(), characterX);
                if (std::abs(chord.baseline.x() - characterX) > 0.5)
                    return {-1, 0};
            } else {
                const PlacedChord &before = placed[i - 1];
                if (chord.baseline.x() < characterX - 0.5 || chord.baseline.x() < before.baseline.x() + before.width) {
                    qWarning("%s: at x %.1f overlaps or left of its character", qPrintable(what), chord.baseline.x());
                    return {-1, 0};
                }
            }
            if (bottom > textTop + 1) {
                qWarning("%s: reaches down to %.1f, the lyric starts at %.1f", qPrintable(what), bottom, textTop);
                return {-1, 0};
            }
            int leftmostInk = -1;
            bool lyricInk = false;
            for (int y = int(std::ceil(top)); y < int(std::floor(bottom)); ++y) {
                for (int x = std::max(0, int(chord.baseline.x()) - 2); x < std::min(shot.width(), int(chord.baseline.x() + chord.width) + 2); ++x) {
                    const QRgb pixel = shot.pixel(x, y);
                    if (isChordInk(pixel) && (leftmostInk < 0 || x < leftmostInk))
                        leftmostInk = x;
                    lyricInk = lyricInk || isLyricInk(pixel);
                }
            }
            if (leftmostInk < chord.baseline.x() - 1 || leftmostInk > chord.baseline.x() + metrics.height() / 3 || lyricInk) {
                qWarning("%s: chord ink from x %d (placed at %.1f), lyric ink in its place: %d", qPrintable(what), leftmostInk,
                         chord.baseline.x(), lyricInk);
                return {-1, 0};
            }
            ++checked;
            if (line.lineNumber() > 0)
                ++wrapped;
        }
    }
    return {checked, wrapped};
}

const QByteArray chordProSong("{title: Morning Road}\r\n"
                              "The [G]road was long, the [C]night was [D7/F#]cold\r\n"
                              "[Am]A[D]h, [Gsus4]o[C]h\r\n"
                              "{soc}\r\n"
                              "Oh [C]morning, [G]come a[D]long\r\n"
                              "{eoc}\r\n");

QByteArray longSong(int verses)
{
    QByteArray song = "Intro\r\n";
    for (int i = 0; i < verses; ++i)
        song += "    G       C\r\nThe road is long\r\n";
    return song;
}

} // namespace

class TestChordPane : public QObject
{
    Q_OBJECT

private slots:
    void chordsStandOverTheirCharacters_data();
    void chordsStandOverTheirCharacters();
    void saveTypingAndTransposition();
};

void TestChordPane::chordsStandOverTheirCharacters_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("paneWidth"); // 0: as the window lays it out
    QTest::addColumn<int>("pageDowns");
    QTest::addColumn<bool>("wraps");

    QTest::newRow("nominal: ChordPro, neighbouring chords") << "song.cho" << chordProSong << 0 << 0 << false;
    QTest::newRow("nominal: chords over lyrics")
        << "song.txt" << QByteArray("G          C\r\nAmazing grace, how sweet\r\n  Am   F\r\n\r\nD\r\n") << 0 << 0 << false;
    QTest::newRow("boundary: a narrow pane wraps chord lines") << "song.cho" << chordProSong << 150 << 0 << true;
    QTest::newRow("boundary: a page turn keeps chords with their line") << "song.txt" << longSong(60) << 0 << 2 << false;
}

void TestChordPane::chordsStandOverTheirCharacters()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, paneWidth);
    QFETCH(int, pageDowns);
    QFETCH(bool, wraps);

    TempWorkDir dir;
    MessageRecorder messages;
    const std::unique_ptr<TForm1> window = windowWithSong(dir, name, bytes);
    QVERIFY(window);
    LyricsPane *pane = window->RichEdit1;
    QVERIFY(pane->showsChords());
    if (paneWidth > 0)
        pane->resize(paneWidth, pane->height());
    for (int i = 0; i < pageDowns; ++i)
        QVERIFY(pane->turnPage(true));
    const auto [checked, wrapped] = checkChordsInView(pane);
    QVERIFY2(checked > 0, "every chord in view stands over its character");
    QCOMPARE(wrapped > 0, wraps);
    if (pageDowns > 0) {
        // The top line's chords are in view: the page starts with the chord
        // line's room, not with the lyric under it.
        const QTextBlock top = pane->document()->findBlock(pane->readingPlace());
        QVERIFY(!placeChords(top, chordFont(pane->font())).isEmpty());
        const qreal chordTop = placeChords(top, chordFont(pane->font())).first().baseline.y()
                               - QFontMetricsF(chordFont(pane->font())).ascent();
        QVERIFY(chordTop >= pane->verticalScrollBar()->value());
    }
    QCOMPARE(messages.texts(), QStringList());
}

// Save keeps the file's bytes, then writes what was typed with the chords
// on their syllables; the keys and the context menu transpose with the
// caret and the top line kept.
void TestChordPane::saveTypingAndTransposition()
{
    TempWorkDir dir;
    MessageRecorder messages;
    const QByteArray original = longSong(120);
    const std::unique_ptr<TForm1> window = windowWithSong(dir, "song.txt", original);
    QVERIFY(window);
    LyricsPane *pane = window->RichEdit1;
    pane->setFocus();
    window->Save1->trigger();
    QCOMPARE(readBytes(dir.filePath("song.txt")), original);

    // Deep in the song, where a place restored before the layout has caught
    // up would be clamped.
    for (int i = 0; i < 8; ++i)
        QVERIFY(pane->turnPage(true));
    const int reading = pane->readingPlace();
    const QTextBlock typedInto = pane->document()->findBlock(reading).next();
    QTextCursor caret(typedInto);
    caret.setPosition(typedInto.position() + 1);
    pane->setTextCursor(caret);
    QTest::keyClicks(pane, "x");
    QCOMPARE(pane->readingPlace(), reading);
    const int typedLine = typedInto.blockNumber() - 1;
    auto expected = [&](const QByteArray &chords, const QByteArray &typedChords) {
        QByteArray song = "Intro\r\n";
        for (int i = 0; i < 120; ++i)
            song += i == typedLine ? typedChords + "\r\nTxhe road is long\r\n" : chords + "\r\nThe road is long\r\n";
        return song;
    };
    window->Save1->trigger();
    QCOMPARE(readBytes(dir.filePath("song.txt")), expected("    G       C", "     G       C"));

    const int caretPosition = pane->textCursor().position();
    QTest::keyClick(pane, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(blockChords(typedInto).value(0).text, QStringLiteral("G#"));
    QCOMPARE(pane->textCursor().position(), caretPosition);
    QCOMPARE(pane->readingPlace(), reading);
    QVERIFY(window->unsavedEdits());
    window->Save1->trigger();
    QCOMPARE(readBytes(dir.filePath("song.txt")), expected("    G#      C#", "     G#      C#"));

    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(10, 10), pane->viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(pane->viewport(), &menuEvent);
    QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QAction *down = menu->findChild<QAction *>("TransposeDown1");
    QVERIFY(down);
    QCOMPARE(down->text(), QStringLiteral("Transpose Down"));
    down->trigger();
    menu->close();
    QCOMPARE(pane->textCursor().position(), caretPosition);
    QCOMPARE(pane->readingPlace(), reading);
    window->Save1->trigger();
    QCOMPARE(readBytes(dir.filePath("song.txt")), expected("    G       C", "     G       C"));
    QCOMPARE(messages.texts(), QStringList());
}

QTEST_MAIN(TestChordPane)
#include "tst_chord_pane.moc"
