#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTextDocument;

// Keeps chords on the lyric where the player types over their characters
// in a chord document (buildChordDocument): a chord whose character is
// replaced by typed text moves to the typed character at the same offset
// (the last one, when fewer were typed), so retyping a syllable or a phrase
// keeps its chords. Deleting a character deletes its chord, which is how a
// player removes one; pasted text brings its own chords and takes none.
// The move joins the player's edit, so one undo takes back both. Attach it
// once; it takes note of every later build of the document.
class ChordKeeper : public QObject
{
public:
    // Follows the document's changes from now on; the document owns it.
    explicit ChordKeeper(QTextDocument *document);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A chorded character as it was after the last change.
    struct Note
    {
        int position = 0;
        QStringList chords;
    };

    void takeNote();
    void contentsChange(int position, int removed, int added);
    bool hasChords(int from, int to) const;
    void place(int position, const QStringList &chords);

    QTextDocument *document_;
    QList<Note> notes_;
    QString text_; // the document's text after the last change
    bool busy_ = false;
};
