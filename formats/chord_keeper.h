#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTextDocument;

// Keeps chords on the lyric where the player types over several chords at
// once in a chord document (buildChordDocument). Typed text takes the
// format of the character before the caret, so retyping one syllable keeps
// its chord by itself; text typed over a selection that held several chords
// takes them all, each at its offset in the selection (the last typed
// character takes those past the end), so retyping a phrase keeps its
// chords where they were. The change joins the player's edit, so one undo
// takes back both; undo and redo bring their chords along and are left as
// they are. Attach it once; it takes note of every later build of the
// document.
class ChordKeeper : public QObject
{
public:
    // Follows the document's changes from now on; the document owns it.
    explicit ChordKeeper(QTextDocument *document);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A chord's character as it was after the last change.
    struct Note
    {
        int position = 0;
        QStringList chords;
    };

    void takeNote();
    void contentsChange(int position, int removed, int added);
    QList<Note> notesIn(int from, int to) const;

    QTextDocument *document_;
    QList<Note> notes_;
    QString text_; // the document's text after the last change
    bool busy_ = false;
};
