#pragma once

#include "formats/song.h"

#include <QTextFormat>

class QTextBlock;
class QTextDocument;

// Properties a song's chords and lines carry in a QTextDocument. The text
// holds only what the player reads; each chord is a property of the
// character it stands over, so typing moves chords with their syllables,
// and the pane draws them above those characters after the text.
namespace ChordProperty {
// Character: the chords over the first character of the run of characters
// with this format, in their order (QStringList). A chord's run reaches from
// its character to the next chord's or the end of the line, so text typed
// inside it, which takes the format of the character before it, stays with
// the chord.
constexpr int Chords = QTextFormat::UserProperty + 0x4300;
// Character: which chord run this is (int, 1 to 3, different for
// neighbouring runs), so that two runs with the same chords stay apart.
constexpr int ChordId = QTextFormat::UserProperty + 0x4301;
// Character: a space put after a lyric only to hold a chord that stands past
// its end (bool). Such spaces at the end of a block are not lyric text.
constexpr int Padding = QTextFormat::UserProperty + 0x4302;
// Block: the song line the block shows (int, an index into Song::lines);
// below -1 for a line made of several song lines (the subheading).
constexpr int SourceLine = QTextFormat::UserProperty + 0x4303;
// Block: what the line is (int, a ShownLine::Kind).
constexpr int LineKind = QTextFormat::UserProperty + 0x4304;
// Block: the section the line is in (int, a SongSection).
constexpr int Section = QTextFormat::UserProperty + 0x4305;
// Character: the first characters of the run as built (QString, up to
// three). Text typed at the start of a block takes the format of its first
// character and joins its run; the chord stays where these characters are.
constexpr int ChordCharacter = QTextFormat::UserProperty + 0x4306;
} // namespace ChordProperty

// A dynamic property buildChordDocument sets on the document while it builds
// it (true) and clears when done (false), so that who follows the
// document's changes (ChordKeeper) can tell a build from the player's edits.
inline constexpr char chordDocumentBuilding[] = "chordlampChordBuilding";

// Replaces the document's content by the song as the pane shows it: one
// block per shown line, lyric text with its chords as character
// properties, the heading bold and larger, notes and section labels italic,
// tab lines in a fixed-pitch font, section lines indented one step. Lyric
// text takes no font, size or colour of its own, so it shows in the view's.
void buildChordDocument(const Song &song, QTextDocument *document);

// True when the document is built as a chord document (its lines carry
// their kind): what the pane draws chords for and the keeper follows.
bool showsChordLines(const QTextDocument *document);

// A character format without the chord properties: what the pane sets on a
// chord's whole run to take the chord off. Text typed with it inside a run
// is lyric text of that run.
QTextCharFormat withoutChords(QTextCharFormat format);

// The chords of a block by the index of their character in the block,
// ascending, several on one character in their order: what the pane draws
// above each character (padding spaces included, so every index has a place
// in the block's layout).
QList<ChordAnchor> blockChords(const QTextBlock &block);

// The song a document built from `original` holds now, after typing: lines
// whose text and chords are as they were keep their file text, changed
// lines are marked edited, lines the player added are lyric lines, and the
// lines the document does not show (comments, unknown directives, section
// ends) keep their places. Typing into the subheading changes nothing.
Song songFromChordDocument(const QTextDocument *document, const Song &original);

// Moves every chord of the document's song by halfSteps (transposeSong),
// what was typed into it kept, and builds the document again. Returns the
// song the document now holds, the `original` for the next call here or to
// the functions above.
Song transposeChordDocument(QTextDocument *document, const Song &original, int halfSteps);

// The document's song as text in its own format (writeSong of
// songFromChordDocument): the file's text itself when nothing was typed.
QString chordDocumentText(const QTextDocument *document, const Song &original);
