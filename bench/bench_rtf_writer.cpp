// Times saving a formatted lyric book (about 2 MB of RTF: a few hundred songs
// with bold centred titles, italic credits, coloured choruses, chords in
// another font, Unicode and code-page text) as RTF, against reading the same
// book into a QTextDocument and against writing its text as plain text (what
// Save wrote of rich songs before), all in the same run.
//
//   build/bench/bench_rtf_writer [rounds]
#include "formats/rtf_reader.h"
#include "formats/rtf_writer.h"
#include "bench_stats.h"
#include "store/lyric_file.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>
#include <vector>

namespace {

// Returns one song as RTF that relies on the fonts and the colour lyricBook() declares. Only the
// number varies, so songs differ in length just by its digits.
QByteArray song(int number)
{
    const QByteArray n = QByteArray::number(number);
    // The credits stay centred because the next pard, which resets the paragraph format, comes
    // after them. Title and credits sit in groups, so their font, size and style end at the
    // closing brace.
    QByteArray out = "\\pard\\qc{\\f1\\fs36\\b Song " + n + " \\endash  the wild rover}\\par\r\n"
                     "{\\fs24\\i words and music trad., arr. " + n + "}\\par\r\n\\pard\\par\r\n";
    for (int verse = 0; verse < 4; ++verse) {
        const bool chorus = verse == 2;
        // The group ends the bold after the heading, while the cf1 behind it holds through the
        // third verse, chord lines included, until cf0.
        if (chorus)
            out += "{\\cf1\\b Chorus:}\\par\r\n\\cf1 ";
        for (int line = 0; line < 6; ++line) {
            // The rquote word and byte 92 give the same curly apostrophe, once as a control word
            // and once through code page 1252.
            out += "{\\f3\\fs20 G  C  D7}\\par\r\n"
                   "I\\rquote ve been a wild rover for many\\'92s a year, caf\\'e9 \\u9835? and "
                   "spent all my money on whiskey and beer " + n + "\\par\r\n";
        }
        if (verse == 1)
            out += "{\\f2\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \\'e4\\'f0\\'f3\\'e7\\'fc\\'ff}\\par\r\n";
        if (chorus)
            out += "\\cf0 ";
        out += "\\par\r\n";
    }
    return out + "\\page\r\n";
}

// Appends whole songs until the size is reached, so the book may exceed atLeast by part of a song
// and the closing line.
QByteArray lyricBook(qsizetype atLeast)
{
    QByteArray book = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
                      "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
                      "{\\f2\\fswiss\\fcharset204 Arial Cyr;}{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
                      "{\\colortbl ;\\red0\\green128\\blue255;}\r\n";
    for (int number = 1; book.size() < atLeast; ++number)
        book += song(number);
    return book + "}\r\n";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    QByteArray book = lyricBook(2'000'000);

    std::vector<double> reads;
    std::vector<double> writes;
    std::vector<double> plains;
    qsizetype written = 0;
    int blocks = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with an empty document. The read fills it and both writing steps below
        // take their content from it, so the read must come first.
        QTextDocument document;
        QBuffer input(&book);
        input.open(QIODevice::ReadOnly);
        QElapsedTimer timer;
        timer.start();
        if (!RtfReader().read(&input, &document))
            return 1;
        reads.push_back(timer.nsecsElapsed() / 1e6);
        blocks = document.blockCount();

        QByteArray bytes;
        QBuffer output(&bytes);
        output.open(QIODevice::WriteOnly);
        // Restarted once the buffer is open, so the time holds the write alone; memory buffers
        // keep the disk out of the figures.
        timer.restart();
        if (!RtfWriter().write(&document, &output))
            return 1;
        writes.push_back(timer.nsecsElapsed() / 1e6);
        written = bytes.size();

        timer.restart();
        // Times both taking the text out of the document and encoding it.
        const QByteArray plain = encodePlainText(document.toPlainText(), TextEncoding::Utf8);
        plains.push_back(timer.nsecsElapsed() / 1e6);
        if (plain.isEmpty())
            return 1;
    }

    const double readMs = spreadOf(reads).median;
    const double writeMs = spreadOf(writes).median;
    const double plainMs = spreadOf(plains).median;
    std::printf("RTF lyric book: %.2f MB read, %.2f MB written, %d paragraphs, median of %d rounds\n",
                book.size() / 1e6, written / 1e6, blocks, rounds);
    std::printf("  RtfWriter from QTextDocument:   %8.1f ms\n", writeMs);
    std::printf("  RtfReader into QTextDocument:   %8.1f ms\n", readMs);
    std::printf("  plain text of the same document: %7.1f ms\n", plainMs);
    // Below 1 writing is faster than reading: 30 ms against 60 ms prints 0.50.
    std::printf("  ratio (write / read):           %8.2f\n", writeMs / readMs);
    std::printf("  ratio (write / plain text):     %8.2f\n", writeMs / plainMs);
    return 0;
}
