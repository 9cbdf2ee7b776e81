// Times reading a 300-line song with chords into a QTextDocument and laying
// it out, in both shapes (chords over lyrics and ChordPro), against plain
// songs read with setPlainText and laid out in the same run: its lyrics
// alone, and each of its files as plain text (chord lines as lines, chords
// in brackets as text), which is how a chord song showed before. Transposing and writing the song back are timed beside them. The
// pane's drawing of the chords is not part of this.
//
//   build/bench/bench_chord_song [rounds]
#include "formats/chord_document.h"
#include "formats/song.h"
#include "formats/song_reader.h"
#include "formats/song_writer.h"
#include "bench_stats.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const char *const words[] = {"the", "road", "night", "river", "home", "light", "dancing", "heart",
                             "morning", "whiskey", "rain", "over", "mountain", "sing", "along", "old",
                             "song", "again", "never", "wild", "rover", "green", "fields", "sea"};
const char *const chords[] = {"G", "C", "D", "Em", "Am7", "F#m", "Bb", "D/F#"};

struct Random
{
    quint32 state = 12345;
    quint32 next(quint32 bound)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// A song of `lines` lyric lines, each under a chord line, in verses of six
// with a blank line between; and the same song in ChordPro.
void makeSong(int lines, QString &plain, QString &chordPro)
{
    Random random;
    chordPro = QStringLiteral("{title: Bench Song}\n{artist: Chordlamp}\n{key: G}\n\n");
    for (int i = 0; i < lines; ++i) {
        QString chordLine;
        QString lyric;
        QString pro;
        const int count = 6 + int(random.next(5));
        for (int w = 0; w < count; ++w) {
            const QString word = QString::fromLatin1(words[random.next(std::size(words))]);
            if (random.next(3) == 0) {
                const QString chord = QString::fromLatin1(chords[random.next(std::size(chords))]);
                if (chordLine.size() < lyric.size())
                    chordLine += QString(lyric.size() - chordLine.size(), u' ');
                else if (!chordLine.isEmpty())
                    chordLine += u' ';
                chordLine += chord;
                pro += u'[' + chord + u']';
            }
            lyric += word + u' ';
            pro += word + u' ';
        }
        plain += chordLine + u'\n' + lyric + u'\n';
        chordPro += pro + u'\n';
        if (i % 6 == 5) {
            plain += u'\n';
            chordPro += u'\n';
        }
    }
}

void layOut(QTextDocument &document)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(28);
    document.setDefaultFont(font);
    document.setTextWidth(1200);
    document.documentLayout()->documentSize();
}

double median(int rounds, const std::function<void()> &work)
{
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    return spreadOf(samples).median;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 21;

    QString plain;
    QString chordPro;
    makeSong(300, plain, chordPro);
    const Song plainSong = readChordsOverLyrics(plain);
    QString lyricsOnly; // the text a plain song of the same lyrics would hold
    for (const ShownLine &line : shownLines(plainSong))
        lyricsOnly += line.text + u'\n';

    const double plainMs = median(rounds, [&] {
        QTextDocument document;
        document.setPlainText(lyricsOnly);
        layOut(document);
    });
    const double fileMs = median(rounds, [&] {
        QTextDocument document;
        document.setPlainText(plain);
        layOut(document);
    });
    const double proFileMs = median(rounds, [&] {
        QTextDocument document;
        document.setPlainText(chordPro);
        layOut(document);
    });
    const double overMs = median(rounds, [&] {
        QTextDocument document;
        buildChordDocument(readSong(plain, songFormatOf(u"song.txt", plain)), &document);
        layOut(document);
    });
    const double proMs = median(rounds, [&] {
        QTextDocument document;
        buildChordDocument(readSong(chordPro, songFormatOf(u"song.cho", chordPro)), &document);
        layOut(document);
    });
    const Song proSong = readChordPro(chordPro);
    const double readMs = median(rounds, [&] { readChordPro(chordPro); });
    const double buildMs = median(rounds, [&] {
        QTextDocument document;
        buildChordDocument(proSong, &document);
    });
    const double plainBuildMs = median(rounds, [&] {
        QTextDocument document;
        document.setPlainText(lyricsOnly);
    });
    const double transposeMs = median(rounds, [&] {
        Song song = readChordPro(chordPro);
        transposeSong(song, 1);
        writeSong(song);
    });

    std::printf("300-line song, median of %d rounds (read, build the document, lay out at 1200 px)\n", rounds);
    std::printf("  plain song, lyrics only:       %8.2f ms\n", plainMs);
    std::printf("  plain song, chord lines too:   %8.2f ms  (the file as plain text)\n", fileMs);
    std::printf("  chords over lyrics:            %8.2f ms  ratio %.2f to lyrics only, %.2f to the file\n", overMs,
                overMs / plainMs, overMs / fileMs);
    std::printf("  ChordPro file as plain text:   %8.2f ms\n", proFileMs);
    std::printf("  ChordPro:                      %8.2f ms  ratio %.2f to lyrics only, %.2f to the file\n", proMs,
                proMs / plainMs, proMs / proFileMs);
    std::printf("  of which ChordPro read:        %8.2f ms\n", readMs);
    std::printf("  of which document built:       %8.2f ms (plain setPlainText %.2f ms)\n", buildMs, plainBuildMs);
    std::printf("  ChordPro read, transpose, write: %6.2f ms\n", transposeMs);
    return 0;
}
