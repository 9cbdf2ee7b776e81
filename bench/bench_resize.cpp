// One resize step of the main window with a long formatted song in the pane:
// the time from the width change until the pane has repainted, for small
// drag steps (controls move, fonts keep their size) and for large steps
// (fonts change too), against a bare text editor given the same widths and
// font sizes.
#include "app/module_init.h"
#include "formats/chord_document.h"
#include "formats/song_reader.h"
#include "store/lyric_file.h"
#include "ui/layout_scaler_testing.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "bench_stats.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int SongLines = 3000;

void showLine(QTextEdit *edit, int line)
{
    edit->setTextCursor(QTextCursor(edit->document()->findBlockByNumber(line)));
    edit->ensureCursorVisible();
    QCoreApplication::processEvents();
}

// 3,000 lines of lyrics: chord lines bold in a colour of their own, some
// lines in a size of their own, most in the pane's font. The caret and the
// view go to the given line.
void fillSong(QTextEdit *edit, int readingLine)
{
    QTextDocument *document = edit->document();
    document->clear();
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    QTextCharFormat chords;
    chords.setFontWeight(QFont::Bold);
    chords.setForeground(QColor(0, 200, 255));
    QTextCharFormat title;
    title.setFontPointSize(21);
    title.setFontUnderline(true);
    const QTextCharFormat plain;
    for (int line = 0; line < SongLines; ++line) {
        if (line > 0)
            cursor.insertBlock();
        if (line % 40 == 0)
            cursor.insertText(QStringLiteral("Verse %1").arg(line / 40 + 1), title);
        else if (line % 2 == 1)
            cursor.insertText(QStringLiteral("G        D/F#      Em7       C        Am7      D"), chords);
        else
            cursor.insertText(QStringLiteral("Line %1 of the song, long enough to wrap when the pane is narrow "
                                             "and the font grows with the window")
                                  .arg(line),
                              plain);
    }
    cursor.endEditBlock();
    showLine(edit, readingLine);
}

// Records when a widget has finished painting.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};


// Times each width of the sequence: the resize, then events until the watched
// widget has painted. Before each resize, beforeStep(width) may do the work a
// peer needs to match the step (the bare editor's own font change).
std::vector<double> timeSteps(QWidget *window, QWidget *painted, const std::vector<int> &widths,
                              const std::function<void(int)> &beforeStep = {})
{
    PaintWatch watch(painted);
    std::vector<double> samples;
    const QSize frame = window->frameGeometry().size() - window->size();
    for (int width : widths) {
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        if (beforeStep)
            beforeStep(width);
        window->resize(width - frame.width(), window->height());
        while (!watch.painted && timer.elapsed() < 1000)
            QCoreApplication::processEvents();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    return samples;
}

std::vector<int> dragWidths()
{
    std::vector<int> widths;
    for (int round = 0; round < 3; ++round) {
        for (int w = 642; w <= 800; w += 2)
            widths.push_back(w);
        for (int w = 798; w >= 640; w -= 2)
            widths.push_back(w);
    }
    return widths;
}

std::vector<int> jumpWidths()
{
    std::vector<int> widths;
    for (int i = 0; i < 60; ++i)
        widths.push_back(i % 2 == 0 ? 800 : 640);
    return widths;
}

void report(const char *name, const std::vector<double> &ours, const std::vector<double> &floor)
{
    const Spread a = spreadOf(ours);
    const Spread b = spreadOf(floor);
    std::printf("%-34s median %7.2f ms  p95 %7.2f ms | bare editor median %7.2f ms  p95 %7.2f ms | p95 ratio %.2f\n", name,
                a.median, a.p95, b.median, b.p95, b.p95 > 0 ? a.p95 / b.p95 : 0.0);
}

// A chords-over-lyrics song of SongLines lyric lines, each under a chord
// line, and the same lyrics without the chord lines.
QString chordSongText(bool withChords)
{
    QString text;
    for (int line = 0; line < SongLines; ++line) {
        if (withChords)
            text += QStringLiteral("G        D/F#      Em7       C        Am7      D\n");
        text += QStringLiteral("Line %1 of the song, long enough to wrap when the pane is narrow "
                               "and the font grows with the window\n")
                    .arg(line);
    }
    return text;
}

// The resize steps of the same lyrics in the pane, once with chords above
// them and once as a plain song: what the chords cost.
void compareChordSong(TForm1 &window)
{
    LyricsPane *pane = window.RichEdit1;
    std::printf("the same %d lyric lines with and without chords, reading at line %d:\n", SongLines, SongLines / 2 + 1);
    std::vector<double> chordDrag, chordJump, plainDrag, plainJump;
    for (int pass = 0; pass < 2; ++pass) {
        buildChordDocument(readChordsOverLyrics(chordSongText(true)), pane->document());
        pane->adoptOwnSizes();
        showLine(pane, SongLines / 2);
        chordDrag = timeSteps(&window, pane->viewport(), dragWidths());
        chordJump = timeSteps(&window, pane->viewport(), jumpWidths());
        setLyricPlainText(pane->document(), chordSongText(false));
        pane->adoptOwnSizes();
        showLine(pane, SongLines / 2);
        plainDrag = timeSteps(&window, pane->viewport(), dragWidths());
        plainJump = timeSteps(&window, pane->viewport(), jumpWidths());
    }
    auto row = [](const char *name, const std::vector<double> &chords, const std::vector<double> &plain) {
        const Spread a = spreadOf(chords);
        const Spread b = spreadOf(plain);
        std::printf("%-34s median %7.2f ms  p95 %7.2f ms | plain song median %7.2f ms  p95 %7.2f ms | p95 ratio %.2f\n",
                    name, a.median, a.p95, b.median, b.p95, b.p95 > 0 ? a.p95 / b.p95 : 0.0);
    };
    row("  chords: drag steps of 2 px", chordDrag, plainDrag);
    row("  chords: steps 640 <-> 800", chordJump, plainJump);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    // The window starts in a private folder with no port selected.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QDir::setCurrent(dir.path());
    QFile settings(dir.filePath(QStringLiteral("cfg.cfg")));
    const QByteArray noPort = "0\r\n3\r\n0\r\n";
    if (!settings.open(QIODevice::WriteOnly) || settings.write(noPort) != noPort.size())
        return 1;
    settings.close();
    initializeModule();

    TForm1 window;
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (!layoutSettled(window) && settle.elapsed() < 5000)
        QCoreApplication::processEvents();
    fillSong(window.RichEdit1, 0);

    QTextEdit bare;
    bare.setFont(window.RichEdit1->paneFont());
    bare.document()->setDefaultFont(window.RichEdit1->paneFont());
    bare.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bare.resize(617, 385);
    bare.show();
    fillSong(&bare, 0);
    QCoreApplication::processEvents();

    // The bare editor takes the width the pane gets at each window width.
    auto paneWidths = [](const std::vector<int> &widths) {
        std::vector<int> result;
        for (int w : widths)
            result.push_back(617 * w / 640);
        return result;
    };

    std::printf("resize step with a %d-line formatted song, platform %s\n", SongLines,
                qPrintable(QGuiApplication::platformName()));
    for (int reading : {0, SongLines / 2}) {
        showLine(window.RichEdit1, reading);
        showLine(&bare, reading);
        std::printf("reading at line %d:\n", reading + 1);
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<double> drag = timeSteps(&window, window.RichEdit1->viewport(), dragWidths());
            const std::vector<double> dragFloor = timeSteps(&bare, bare.viewport(), paneWidths(dragWidths()));
            const std::vector<double> jump = timeSteps(&window, window.RichEdit1->viewport(), jumpWidths());
            const std::vector<double> jumpFloor =
                timeSteps(&bare, bare.viewport(), paneWidths(jumpWidths()), [&bare](int width) {
                    // The bare editor's text takes the pane's font size at that width.
                    QFont font = bare.font();
                    font.setPixelSize(width > 700 ? 24 : 19);
                    bare.setFont(font);
                    bare.document()->setDefaultFont(font);
                });
            if (pass == 0)
                continue; // warm-up
            report("  drag steps of 2 px (fonts kept)", drag, dragFloor);
            report("  steps 640 <-> 800 (fonts change)", jump, jumpFloor);
        }
    }
    compareChordSong(window);
    return 0;
}
