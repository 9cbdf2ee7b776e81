#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// How a transposed chord spells a black key: C# or Db.
enum class Spelling { Sharps, Flats };

// What a word of a chord line is.
enum class ChordWordKind {
    None,  // lyric: not a chord or a mark
    Chord, // a chord, perhaps framed by bar signs or parentheses: G, D/F#, |Am, (E7)
    Mark,  // a bar or repeat mark: |, ||, /, %, x2, (x2), 2x, N.C.
};

// A word of a chord line and the column it starts at, tabs counted to the
// next multiple of eight.
struct ChordLineWord
{
    int column = 0; // where the word starts
    QString text;   // the word
    bool operator==(const ChordLineWord &) const = default;
};

// True when word is one chord: a root A to G (German H read as B), an
// optional # or b, a quality (m, min, maj7, M7, 7, sus2, sus4, dim, aug, +,
// add9, 6, 6/9, m7b5, 9, 11, 13, alterations such as b9 or #11, in
// parentheses or not) and an optional /bass note. "Am" is a chord; "Hmm",
// "Go" and "Day" are not.
bool isChord(QStringView word);

// True when word is a bar or repeat mark, or the "no chord" sign N.C.
bool isChordMark(QStringView word);

// True when word is the "no chord" sign: N.C., N.C, NC, (N.C.).
bool isNoChordSign(QStringView word);

// What a word is as part of a chord line.
ChordWordKind chordWordKind(QStringView word);

// True when every word of line is a chord or a mark and at least one is a
// chord. "Am I blue" and "A Day In The Life" are lyrics.
bool isChordLine(QStringView line);

// The words of a line with their columns.
QList<ChordLineWord> chordLineWords(QStringView line);

// The pitch class (C = 0 ... B = 11) of a note name at the start of text
// (A-H, # or b), and how many characters it took; nullopt when text does not
// begin with one.
struct NoteName
{
    int pitch = 0;  // C = 0 ... B = 11
    int length = 0; // characters taken: 1, or 2 with an accidental
};
std::optional<NoteName> noteAt(QStringView text);

// The note of a pitch class (taken modulo 12) in the given spelling.
QString noteName(int pitch, Spelling spelling);

// A chord word moved by halfSteps, the root and the bass both, black keys
// spelled as asked; a framed chord (|G, (E7)) keeps its frame. Anything that
// is not a chord comes back unchanged.
QString transposeChordWord(QStringView word, int halfSteps, Spelling spelling);

// The spelling a key name calls for: sharps for G, D, A, E, B and keys with
// a #, and their relative minors; flats for F and keys with a b, and theirs;
// nullopt for C and Am (no accidentals) and for what is not a key. A key is
// minor when its note is followed by m or "min" (Am, A minor).
std::optional<Spelling> keySpelling(QStringView key);

// A key name moved by halfSteps, spelled as the key is usually written (Bb,
// not A#; F#m, not Gbm). Where both spellings are usual (F#/Gb, D#m/Ebm) the
// direction decides: sharps up, flats down. What follows the key's note and
// mode ("G major", "Em (dorian)") is kept. A value that is not a key comes
// back unchanged.
QString transposeKey(QStringView key, int halfSteps);
