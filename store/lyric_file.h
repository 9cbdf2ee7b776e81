#pragma once

#include "formats/song.h"

#include <QByteArray>
#include <QString>

class QTextDocument;

// How a plain-text lyric file was encoded; Save writes it back the same way.
// The two UTF-16 forms always begin with their byte-order mark.
enum class TextEncoding { Utf8, Utf8WithBom, Windows1252, Utf16LE, Utf16BE };

// Plain-text lyric bytes as text: UTF-16 little or big endian when they
// begin with that byte-order mark (Notepad's "Unicode" and "Unicode big
// endian"); otherwise UTF-8 when the bytes are valid UTF-8 (a byte-order mark
// is dropped and noted), otherwise Windows-1252, its five unassigned bytes
// kept as U+0081, U+008D, U+008F, U+0090, U+009D. CR LF and a lone LF each
// become one "\n"; a lone CR, U+2028 and U+2029 stay as they are, each a line
// break of its own kind. The byte-order mark is not part of the text.
QString decodePlainText(const QByteArray &bytes, TextEncoding *encoding = nullptr);

// Text as plain-text lyric bytes, each "\n" as CR LF and every other
// character (a lone CR, U+2028 and U+2029 among them) as itself, in the given
// encoding with its byte-order mark if it has one; UTF-8 without a
// byte-order mark when a character does not fit Windows-1252.
QByteArray encodePlainText(const QString &text, TextEncoding encoding);

// Replaces the document's content by text as decodePlainText gives it: each
// "\n", lone CR, U+2028 and U+2029 begins a new line, and the line keeps
// which of them began it, so lyricPlainText gives the same text back. The
// text carries no font or colour of its own.
void setLyricPlainText(QTextDocument *document, const QString &text);

// The document's text as a plain-text lyric file holds it: every character
// the pane holds, no-break spaces and control characters included, with each
// break between paragraphs or lines as "\n", except a line break read from
// the file as a lone CR, U+2028 or U+2029, which is that character again;
// embedded objects (pictures) are left out. A line break typed into a line
// is of the kind that began that line.
QString lyricPlainText(const QTextDocument *document);

// How the text in a document came there, which decides how Save writes it.
// Loading a file gives it; whoever shows the document keeps it beside the
// text and hands it to Save.
struct LyricForm
{
    enum Kind {
        Elsewhere, // typed, pasted or put there other than by loading a file
        Plain, // a plain-text lyric file, read in `encoding`
        Rich, // a rich text lyric file
        ProgramPage, // a page the program put there (help, contact)
        Chords, // a song with chords read in `encoding`, shown as `song` (buildChordDocument)
    };
    LyricForm() = default;
    // A form of the given kind and encoding, read from path where it was read.
    LyricForm(Kind kind, TextEncoding encoding, const QByteArray &path = {})
        : kind(kind), encoding(encoding), path(path)
    {
    }

    Kind kind = Elsewhere;
    TextEncoding encoding = TextEncoding::Utf8;
    QByteArray path; // the file read (Plain, Rich, Chords), as given to loadLyricFile
    // Chords: the song the document was built from (or last transposed to),
    // which chordDocumentText needs to write the song back.
    Song song;
};

// Replaces the document's content by the lyric file at path: rich text with
// its own formatting; a song with chords (a ChordPro file by its name, or
// text with ChordPro markup or chord lines over lyrics) as a chord document
// (buildChordDocument); anything else as plain text that carries no font or
// colour of its own (setLyricPlainText). Returns how it was read. Throws
// "Cannot open file %s" with the path as given, or "Failed to Load Stream"
// when the file cannot be read.
LyricForm loadLyricFile(const QByteArray &path, QTextDocument *document);

// Writes a document read from a rich text file back as rich text, with its
// fonts, colours and alignment; a song with chords in its own format, its
// encoding and its line ends (chordDocumentText), so a song neither edited
// nor transposed keeps its bytes; any other as plain text (lyricPlainText,
// encodePlainText), in the encoding its file was read with (UTF-8 for text
// that came from elsewhere). `form` is what loadLyricFile returned for the
// document's text. Throws the failures of saveWholeFile.
void saveLyricFile(const QByteArray &path, const QTextDocument *document, const LyricForm &form);
