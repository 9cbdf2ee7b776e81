#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTextDocument;

// Keeps chords on the lyric where the player types in a chord document
// (buildChordDocument). Typed text takes the format of the character before
// the caret, so retyping one syllable keeps its chord by itself; text typed
// over a selection that held several chords takes them all, each at its
// offset in the selection (the last typed character takes those past the
// end), so retyping a phrase keeps its chords where they were. Text typed at
// the end of a lyric fills the spaces under the chords that stand past it,
// so they keep their places and the typed character under a chord takes it.
// Only the player's edits are followed (those that add an undo command), so
// a document with undo turned off is left alone. Retyping over chords is
// undone in one step with the typing; spaces filled come back with one undo
// and the typed text goes with the next. Attach it once; it takes note of
// every later build of the document.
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
    void fillPadding(int position, int added);
    QList<Note> notesIn(int from, int to) const;
    static void want(QList<Note> &wanted, int position, const QStringList &chords);
    static bool sameNotes(const QList<Note> &a, const QList<Note> &b);
    // Puts the wanted chords on the typed text at position, each on its run.
    void place(int position, int added, const QList<Note> &wanted);

    QTextDocument *document_;
    QList<Note> notes_;
    QString text_; // the document's text after the last change
    bool busy_ = false;   // the keeper is changing the document
    bool edited_ = false; // the player's edit added an undo command
};
