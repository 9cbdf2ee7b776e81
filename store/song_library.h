#pragma once

#include "store/line_list.h"
#include "store/lyric_file.h"

class QTextDocument;

// The song library: one full lyric file path per entry, mirror of songlist.ini
// and of the song selector's items. Read-only outside song_library.cpp: the
// functions below change it.
extern const LineList &SongList;

// What the library needs of the song selector. Paths are raw bytes.
class SongChooser
{
public:
    virtual ~SongChooser() = default;
    // Replaces all items; none selected afterwards.
    virtual void replaceSongs(const LineList &paths) = 0;
    // Appends one item without changing the selection or the text field.
    virtual void appendSong(const QByteArray &path) = 0;
    // The path of the item at index; empty when index names no item.
    virtual QByteArray songPath(int index) const = 0;
    // Selects the item at index; outside the items, none and an empty text.
    virtual void selectSong(int index) = 0;
    // The selected item's index, -1 for none.
    virtual int selectedSong() const = 0;
    // Sets the text field to a path without selecting an item.
    virtual void showPath(const QByteArray &path) = 0;
};

// BaseDir + "songlist.ini".
QByteArray libraryFilePath();

// Loads SongList from songlist.ini and puts its entries in the selector,
// when the file exists. Throws "Cannot open file %s".
void loadLibrary(SongChooser &selector);

// Selects the song of settings line 3 and loads it into the document;
// returns how it was read. Throws the failures of the line 3 conversion, or
// "Cannot open file %s" (an empty name when the index names no item).
LyricForm restoreSong(SongChooser &selector, QTextDocument *lyrics);

// Adds a path to the selector, SongList and songlist.ini, then shows it in
// the selector's text field (where Save writes). The caller loads it.
void addToLibrary(const QByteArray &path, SongChooser &selector);

// Empties the document and loads a lyric file into it; returns how it was
// read. Throws the failures of loadLyricFile.
LyricForm loadSong(const QByteArray &path, QTextDocument *lyrics);

// The user chose the song at index: settings line 3 remembers it. Throws the
// failures of SaveSettingLine.
void rememberChosenSong(int index);

// Empties the document and loads SongList's entry at index; returns how it
// was read. Throws "List index out of bounds (%d)" when SongList has no such
// entry.
LyricForm loadChosenSong(int index, QTextDocument *lyrics);

// Moves the library's entry at `from` to `to` (both entries of SongList) and
// rewrites songlist.ini at once, atomically. When the file cannot be
// written the library stays as it was. Throws the failures of writeLineList.
void moveLibrarySong(int from, int to);
// Takes the entry at index out of SongList and rewrites songlist.ini at
// once, atomically; the lyric file itself stays where it is. When the file
// cannot be written the library stays as it was. Throws the failures of
// writeLineList.
void removeLibrarySong(int index);
// Empties SongList, as at start-up.
void resetSongLibrary();
