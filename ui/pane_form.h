#pragma once

#include "store/lyric_file.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class QTextDocument;

// How the text the lyrics pane shows came there, kept by the window beside
// the pane: set where a song is loaded or a program page shown, handed to
// Save, which writes the song back in the form it was read in. The window
// passes it every change of the pane's contents: a change that replaces the
// whole text (another load, text put there from elsewhere, all of it selected
// and typed over) makes it text from elsewhere, which Save writes as UTF-8;
// edits keep it. A program page becomes the player's text once its text
// changes; a new font or colour leaves it the program's. The player's text
// in place of a program page, or of what a failed load left, goes to a song
// file in the form that file was last read in.
class PaneForm
{
public:
    // The text now in `document` came there as `form`.
    void set(const QTextDocument *document, const LyricForm &form);
    // A song's load failed: what `document` holds now is no song, and counts
    // as the program's until its text changes, like a program page.
    void setNothingRead(const QTextDocument *document);
    // The document's contentsChange: `removed` characters from `position`.
    void contentsChanged(const QTextDocument *document, int position, int removed);

    // How the text came there, as set and changed since.
    const LyricForm &form() const { return form_; }
    // How Save writes the text to the file at path: as form() says, except
    // for the player's text in place of a program page or a failed load's
    // pane, which goes in the form the file was last read in (UTF-8 plain
    // text for a file not read in this run).
    LyricForm formToSave(const QByteArray &path) const;
    // True while the pane shows a program page, or what a failed load left,
    // and nobody has edited its text: there is no song to save.
    bool holdsNoSong() const { return form_.kind == LyricForm::ProgramPage; }

private:
    LyricForm form_;
    bool inPlaceOfSong_ = false; // the player's text where a program page was
    int length_ = 0; // the document's character count after the last change
    QString pageText_; // the program page's text as shown
    QHash<QByteArray, LyricForm> readForms_; // each file read, by path: the form it was last read in
};
