#pragma once

#include "formats/song.h"

#include <QStringView>

// True for the names ChordPro files go by: .cho, .chopro, .chordpro, .crd
// and .pro, in any case.
bool isChordProFileName(QStringView fileName);

// True when a line of text carries a ChordPro chord in brackets ([G], not
// [Chorus]) or a directive this program knows ({title: ...}).
bool hasChordProMarkup(QStringView text);

// The shape of a song file: ChordPro by its name, or for any other name
// when its text has ChordPro markup; chords over lyrics otherwise.
SongFormat songFormatOf(QStringView fileName, QStringView text);

// What a ChordPro directive name ("t", "Title", "soc") does; Unknown for a
// name this program does not show.
Directive directiveNamed(QStringView name);

// Reads song text in the given format. The text is as the file decoded to:
// its line ends ("\r\n", "\n" or "\r", mixed or not) are kept per line, so
// writing the song back unchanged gives the same text.
Song readSong(QStringView text, SongFormat format);

// Reads a chords-over-lyrics song: a chord line over a lyric line gives that
// line its chords by column; a chord line over an empty line, another chord
// line or nothing is a chords-only line. Every other line is lyrics.
Song readChordsOverLyrics(QStringView text);

// Reads a ChordPro song: a chord in brackets stands over the character it
// precedes; a bracket that holds no chord ([Chorus], [x2]) and an unclosed
// bracket or brace are lyric text. A line that is one {name: value} is a
// directive, a line starting with '#' a comment; lines of a tab section are
// taken as they stand.
Song readChordPro(QStringView text);
