#pragma once

#include "formats/chord_names.h"

#include <QList>
#include <QString>

// The two shapes of a song with chords.
enum class SongFormat {
    ChordsOverLyrics, // plain text, a line of chords over each lyric line
    ChordPro,         // chords in brackets inside the lyrics, directives in braces
};

// A chord, or a bar or repeat mark of a chord line, and the character of
// its lyric line it stands over. A position at or past the end of the lyric
// stands over spaces: position - text length of them after the lyric.
struct ChordAnchor
{
    int position = 0; // index of the character in the lyric text
    QString text;     // as written: G, D/F#, N.C., |, x2
    bool operator==(const ChordAnchor &) const = default;
};

// What a ChordPro directive does, whatever name it was written with.
enum class Directive {
    None, // not a directive line
    Title,
    Subtitle,
    Artist,
    Key,
    Capo,
    Tempo,
    Comment, // {comment}, {c}, {comment_italic}, {ci}, {comment_box}, {cb}, {highlight}
    Chorus,  // {chorus}: "sing the chorus here"
    StartOfChorus,
    EndOfChorus,
    StartOfVerse,
    EndOfVerse,
    StartOfBridge,
    EndOfBridge,
    StartOfTab,
    EndOfTab,
    Unknown, // a directive this program does not show, kept for saving
};

// One line of a song as read: a lyric line with its chords, a directive or a
// comment. A chords-over-lyrics song's chord line and the lyric line under
// it are one SongLine.
struct SongLine
{
    enum class Kind {
        Lyric,     // text with chords; chords over an empty text are a chords-only line
        Directive, // {name: value}
        Comment,   // a ChordPro line starting with '#', never shown
    };
    Kind kind = Kind::Lyric;
    // Lyric: the lyric text without chords. Directive: the value (for a
    // section start, its label). Comment: the whole line.
    QString text;
    // Lyric: the chords, by ascending position.
    QList<ChordAnchor> chords;
    // Directive: what it does, and its name as written ("t", "title").
    Directive directive = Directive::None;
    QString name;
    // The line as it stands in the file (both lines of a chord line and its
    // lyric line), without its final line end; written back unchanged while
    // the line is not edited.
    QString source;
    // The line end that followed the line in the file: "\r\n", "\n", "\r",
    // or empty for a last line without one.
    QString lineEnd;
    // The line was transposed, typed into or added: it is written from the
    // fields above instead of from source.
    bool edited = false;
};

// A song with chords as read from its file.
struct Song
{
    SongFormat format = SongFormat::ChordsOverLyrics;
    QList<SongLine> lines;
    // The file's line end, for lines that had none of their own ("\n" when
    // the file had no line break at all).
    QString lineEnd = QStringLiteral("\n");

    // True when at least one line carries a chord or a directive: a plain
    // text song without any is an ordinary lyric file.
    bool hasChords() const;
    // True when a line was edited or transposed since reading: writing the
    // song then no longer gives the text it was read from.
    bool isEdited() const;
};

// A part of a song marked by a ChordPro section directive.
enum class SongSection { None, Chorus, Verse, Bridge, Tab };

// One line as the lyrics pane shows it: the text the player reads and the
// chords above its characters.
struct ShownLine
{
    enum class Kind {
        Lyric,        // lyric text, chords above it (or none)
        ChordsOnly,   // chords with no lyric under them (text is empty or spaces)
        Heading,      // {title}: larger and bold
        Subheading,   // subtitle, artist, key, capo and tempo on one line under the heading
        Note,         // {comment}, {chorus}: italic and dimmer
        SectionLabel, // the label of a section start ({soc: Chorus 2})
        Tab,          // a line of a tab section, in a fixed-pitch font
    };
    Kind kind = Kind::Lyric;
    // The section the line belongs to (indented, with a bar) and its label.
    SongSection section = SongSection::None;
    QString sectionLabel;
    QString text;
    // Chords by ascending position, several at one position in their order.
    QList<ChordAnchor> chords;
    // The song line this line shows and edits; -1 for a line made of several
    // (the subheading), which typing does not change.
    int sourceLine = -1;
};

// What the pane shows of a song, in order. Comments, unknown directives,
// section ends and unlabelled section starts show nothing; the subtitle,
// artist, key, capo and tempo of the song's head join in one subheading
// right under its title.
QList<ShownLine> shownLines(const Song &song);

// Moves every chord of the song by halfSteps, slash chords' bass too, and
// every {key} with them. Black keys are spelled with sharps going up and
// flats going down, unless the song names its key: the new key's usual
// spelling then decides (G up a half step is Ab, so its chords take flats;
// C down is B, so they take sharps). Changed lines are marked edited.
void transposeSong(Song &song, int halfSteps);
