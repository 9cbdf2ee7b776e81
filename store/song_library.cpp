/*
 * Keeps the list of song paths in step with its file and loads lyric files into the document.
 * loadLibrary fills both the list and the selector; restoreSong then depends on those items and on
 * settings that have been read. Adding a song updates the selector here, while moving and removing
 * change only the list and the file and leave the selector to the caller.
 */
#include "store/song_library.h"

#include "base/failure.h"
#include "store/base_dir.h"
#include "store/file_access.h"
#include "store/lyric_file.h"
#include "store/settings.h"

#include <QTextDocument>

namespace {

// The writable storage behind the read-only SongList.
LineList songList;

} // namespace

const LineList &SongList = songList;

QByteArray libraryFilePath()
{
    return BaseDir + QByteArrayLiteral("songlist.ini");
}

void loadLibrary(SongChooser &selector)
{
    const QByteArray path = libraryFilePath();
    if (!fileExists(path))
        return;
    songList = readLineList(path);
    selector.replaceSongs(songList);
}

LyricForm restoreSong(SongChooser &selector, QTextDocument *lyrics)
{
    selector.selectSong(lastSongIndex());
    lyrics->clear();
    return loadLyricFile(selector.songPath(selector.selectedSong()), lyrics);
}

void addToLibrary(const QByteArray &path, SongChooser &selector)
{
    selector.appendSong(path);
    songList.append(path);
    writeLineList(libraryFilePath(), songList);
    // Save writes to the file named in the text field: it must name the file
    // shown next, not the song chosen before.
    selector.showPath(path);
}

LyricForm loadSong(const QByteArray &path, QTextDocument *lyrics)
{
    lyrics->clear();
    return loadLyricFile(path, lyrics);
}

void rememberChosenSong(int index)
{
    SaveSettingLine(3, QByteArray::number(index));
}

LyricForm loadChosenSong(int index, QTextDocument *lyrics)
{
    // Emptied before the index check, so a bad index leaves a blank document behind when it
    // throws.
    lyrics->clear();
    if (index < 0 || index >= songList.size())
        throw Failure::listIndexOutOfBounds(index);
    return loadLyricFile(songList.at(index), lyrics);
}

void moveLibrarySong(int from, int to)
{
    if (from < 0 || from >= songList.size() || to < 0 || to >= songList.size() || from == to)
        return;
    LineList moved = songList;
    // `to` is the entry's place after the move: with A, B, C, moving 0 to 2 gives B, C, A.
    moved.move(from, to);
    writeLineList(libraryFilePath(), moved);
    songList = moved;
}

void removeLibrarySong(int index)
{
    if (index < 0 || index >= songList.size())
        return;
    LineList rest = songList;
    rest.removeAt(index);
    writeLineList(libraryFilePath(), rest);
    songList = rest;
}

void resetSongLibrary()
{
    songList.clear();
}
