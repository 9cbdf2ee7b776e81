// Feeds arbitrary bytes, read as UTF-8 text, to both song readers: they
// must never crash or hang, must give back the very text they read when the
// song is written unchanged, and a transposed song must read back with the
// same lines and chords. The chord document must hold the song as it was,
// built and read back, before and after the transposition, and typing over
// part of it with a ChordKeeper watching must give a song that writes and
// reads back without a fault, and undo must take the typing back whole. One document takes every input, as the lyrics pane's
// does song after song.
#include "formats/chord_document.h"
#include "formats/chord_keeper.h"
#include "formats/song.h"
#include "formats/song_reader.h"
#include "formats/song_writer.h"

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

// Laying the document out (the keeper gives it a layout) finds fonts for
// the input's characters, and fontconfig keeps what it found for the life
// of the process: not a leak of ours. Nothing else is suppressed.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_chord_parser";
    static char *argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    return 0;
}

namespace {

// Characters a QTextDocument takes as structure rather than text (block
// and line breaks, frame marks, objects): a lyric holding one does not come
// back from the document as it went in.
bool documentSafe(const QString &text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case QChar::ObjectReplacementCharacter:
        case 0xFDD0: // beginning of frame
        case 0xFDD1: // end of frame
            return false;
        default:
            break;
        }
    }
    return true;
}

QList<QStringList> chordsOf(const Song &song)
{
    QList<QStringList> out;
    for (const SongLine &line : song.lines) {
        QStringList chords;
        for (const ChordAnchor &chord : line.chords)
            chords << chord.text;
        out << chords;
    }
    return out;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    static QTextDocument document;
    static ChordKeeper *keeper = new ChordKeeper(&document);
    Q_UNUSED(keeper);
    songFormatOf(u"song.txt", text);
    const bool safe = documentSafe(text);
    for (SongFormat format : {SongFormat::ChordsOverLyrics, SongFormat::ChordPro}) {
        Song song = readSong(text, format);
        check(writeSong(song) == text);
        if (safe) {
            buildChordDocument(song, &document);
            check(chordDocumentText(&document, song) == text);
        }
        transposeSong(song, (size & 1) ? 1 : -1);
        const QString transposed = writeSong(song);
        const Song again = readSong(transposed, format);
        check(again.lines.size() == song.lines.size());
        check(chordsOf(again) == chordsOf(song));
        if (safe) {
            buildChordDocument(song, &document);
            check(chordDocumentText(&document, song) == transposed);
            // Type over a few characters somewhere, as a player would.
            QTextCursor cursor(&document);
            const int count = document.characterCount() - 1;
            cursor.setPosition(int(size % (count + 1)));
            cursor.setPosition(qMin(count, cursor.position() + int(size % 7)), QTextCursor::KeepAnchor);
            cursor.insertText(QStringLiteral("xy z"));
            readSong(writeSong(songFromChordDocument(&document, song)), format);
            // Undo takes back the typing and whatever the keeper did for it.
            for (int steps = 0; document.isUndoAvailable() && steps < 8; ++steps)
                document.undo();
            check(!document.isUndoAvailable() && chordDocumentText(&document, song) == transposed);
        }
    }
    return 0;
}
