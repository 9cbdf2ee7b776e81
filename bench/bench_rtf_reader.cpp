// Times loading a generated RTF lyric book (about 2 MB: a few hundred songs
// with bold centred titles, colours, Unicode and code-page text) into a
// QTextDocument, against `unrtf --text` on the same file in the same run.
//
//   build/bench/bench_rtf_reader [rounds]
#include "formats/rtf_reader.h"
#include "bench_stats.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char *const words[] = {"the", "road", "night", "river", "home", "light", "dancing", "heart",
                             "morning", "whiskey", "rain", "over", "mountain", "sing", "along", "old",
                             "song", "again", "never", "wild", "rover", "green", "fields", "sea"};
const char *const chords[] = {"G", "C", "D", "Em", "Am", "F", "Bm", "D7"};

// A small deterministic generator, so every run reads the same book.
struct Random
{
    quint32 state = 12345;
    // Returns a number from 0 to bound - 1; bound must not be zero. The state wraps modulo 2^32,
    // and the shift drops its low eight bits, which repeat in short cycles in a generator of this
    // kind.
    quint32 next(quint32 bound)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// Builds one line of 6 to 11 words without a paragraph end, which the caller adds. About one word
// in four gets a bracketed chord before it, and about one in four an RTF escape after it.
QByteArray lyricLine(Random &random)
{
    QByteArray line;
    const int count = 6 + int(random.next(6));
    for (int i = 0; i < count; ++i) {
        // The bound 8 is the length of chords; if that table gets shorter, the index runs past its
        // end unless the bound follows.
        if (random.next(4) == 0)
            line += QByteArray("[") + chords[random.next(8)] + "]";
        line += words[random.next(std::size(words))];
        switch (random.next(12)) {
        case 0:
            // The space ends the control word and is not text, so the s joins the apostrophe
            // directly.
            line += "\\rquote s"; // curly apostrophe
            break;
        case 1:
            line += " caf\\'e9"; // Windows-1252 byte
            break;
        case 2:
            // The uc1 in the book's header tells a reader to skip one character after the code,
            // here the question mark.
            line += " \\u9835?"; // a note sign, with its fallback
            break;
        default:
            break;
        }
        line += ' ';
    }
    return line;
}

// Every call starts a fresh Random, so a larger book begins with the same songs as a smaller one.
QByteArray lyricBook(int songs)
{
    // The colour table's empty first entry is the default colour that cf0 returns to; cf1 is red
    // here.
    QByteArray book = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1"
                      "{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman\\fcharset0 Times New Roman;}"
                      "{\\f2\\fswiss\\fcharset204 Arial Cyr;}{\\f3\\fmodern\\fcharset0 Courier New;}}\r\n"
                      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue255;\\red255\\green255\\blue0;}\r\n"
                      "{\\*\\generator Chordlamp bench}\\viewkind4\r\n";
    Random random;
    for (int song = 1; song <= songs; ++song) {
        // The pard word resets paragraph formatting only, so bold, font, size and colour are
        // switched back one by one. Sizes are in half-points: fs36 is 18 pt.
        book += "\\pard\\qc\\b\\f1\\fs36\\cf2 Song " + QByteArray::number(song) + " \\endash  "
            + words[random.next(std::size(words))] + " " + words[random.next(std::size(words))]
            + "\\cf0\\b0\\f0\\fs24\\par\r\n\\pard\\par\r\n";
        for (int verse = 0; verse < 4; ++verse) {
            const bool chorus = verse == 2;
            // The braces confine the italics to the heading; the second cf1 stands outside them
            // and colours the verse until the cf0 below.
            if (chorus)
                book += "{\\i\\cf1 Chorus:}\\par\r\n\\cf1 ";
            for (int line = 0; line < 6; ++line)
                book += lyricLine(random) + "\\par\r\n";
            // Font 2 declares charset 204, so these bytes need the Cyrillic code page instead of
            // the document's 1252.
            if (verse == 1)
                book += "{\\f2\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2, \\'e4\\'f0\\'f3\\'e7\\'fc\\'ff}\\par\r\n";
            if (chorus)
                book += "\\cf0 ";
            book += "{\\f3\\fs20 " + QByteArray(chords[random.next(8)]) + "  " + chords[random.next(8)]
                + "  " + chords[random.next(8)] + "}\\par\r\n\\par\r\n";
        }
        book += "\\page\r\n";
    }
    book += "}\r\n";
    return book;
}


} // namespace

int main(int argc, char **argv)
{
    // Must be set before the application object exists, since Qt picks its platform plugin in the
    // constructor.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // No argument gives 7 rounds; text that atoi reads as 0 is raised to 1.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 7;

    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty()) {
        std::fprintf(stderr, "unrtf is not installed (apt-get install unrtf)\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lyric-book.rtf"));
    QByteArray book;
    // Builds the whole book anew with 20 more songs until it holds at least 2,000,000 bytes; the
    // first try has 300 songs.
    for (int songs = 300; book.size() < 2'000'000; songs += 20)
        book = lyricBook(songs);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(book) != book.size())
        return 1;
    out.close();

    std::vector<double> ours;
    std::vector<double> theirs;
    int blocks = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        {
            // This scope ends before the time is taken, so opening the file and destroying the
            // document count too.
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            QTextDocument document;
            if (!RtfReader().read(&file, &document)) {
                std::fprintf(stderr, "read failed: %s is not rich text or cannot be read\n", qPrintable(path));
                return 1;
            }
            blocks = document.blockCount();
        }
        ours.push_back(timer.nsecsElapsed() / 1e6);

        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        // The time covers the whole life of the process, its start included; -1 waits without a
        // time limit.
        timer.restart();
        process.start(unrtf, {QStringLiteral("--text"), path});
        process.waitForFinished(-1);
        theirs.push_back(timer.nsecsElapsed() / 1e6);
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "unrtf failed\n");
            return 1;
        }
    }

    const double oursMs = spreadOf(ours).median;
    const double theirsMs = spreadOf(theirs).median;
    std::printf("RTF lyric book: %.2f MB, %d paragraphs, median of %d rounds\n", book.size() / 1e6, blocks,
                rounds);
    std::printf("  RtfReader into QTextDocument: %8.1f ms\n", oursMs);
    std::printf("  unrtf --text:                 %8.1f ms\n", theirsMs);
    // Below 1 the reader is faster: 50 ms against 200 ms prints 0.25.
    std::printf("  ratio (ours / unrtf):         %8.2f\n", oursMs / theirsMs);
    return 0;
}
