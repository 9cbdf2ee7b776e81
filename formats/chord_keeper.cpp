#include "formats/chord_keeper.h"

#include "formats/chord_document.h"

#include <QAbstractTextDocumentLayout>
#include <QDynamicPropertyChangeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The anchor number of the character at position, 0 for none or outside
// the document.
QTextCharFormat formatAt(QTextDocument *document, int position)
{
    if (position < 0 || position >= document->characterCount() - 1)
        return {};
    QTextCursor cursor(document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    return cursor.charFormat();
}

} // namespace

ChordKeeper::ChordKeeper(QTextDocument *document)
    : QObject(document)
    , document_(document)
{
    // A document tells of changes only once it has a layout; a view gives it
    // one, a document on its own needs it made.
    document->documentLayout();
    document->installEventFilter(this);
    // A change the player made adds an undo command just before it is told;
    // undo and redo add none, and the keeper leaves them as they are.
    connect(document, &QTextDocument::undoCommandAdded, this, [this] {
        if (!busy_)
            edited_ = true;
    });
    connect(document, &QTextDocument::contentsChange, this, &ChordKeeper::contentsChange);
    takeNote();
}

bool ChordKeeper::eventFilter(QObject *watched, QEvent *event)
{
    // A build ends by clearing its property: the chords are new.
    if (watched == document_ && event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == chordDocumentBuilding
        && !document_->property(chordDocumentBuilding).toBool())
        takeNote();
    return QObject::eventFilter(watched, event);
}

QList<ChordKeeper::Note> ChordKeeper::notesIn(int from, int to) const
{
    QList<Note> notes;
    for (QTextBlock block = document_->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = block.position();
        for (const ChordAnchor &chord : blockChords(block)) {
            const int position = start + chord.position;
            if (position < from || position >= to)
                continue;
            if (notes.isEmpty() || notes.back().position != position)
                notes.append(Note{position, {}});
            notes.back().chords.append(chord.text);
        }
    }
    return notes;
}

void ChordKeeper::takeNote()
{
    text_ = document_->toRawText();
    notes_ = notesIn(0, document_->characterCount());
}

void ChordKeeper::contentsChange(int position, int removed, int added)
{
    const bool byPlayer = edited_;
    edited_ = false;
    if (busy_ || document_->property(chordDocumentBuilding).toBool())
        return;
    // A song without chords has none to keep, and only a build brings
    // chords in (it takes note when it ends). Taking note would copy the
    // whole text and walk every line at each change: each new font size a
    // resize shows is such a change.
    if (notes_.isEmpty() && !showsChordLines(document_))
        return;
    if (!byPlayer) {
        takeNote();
        return;
    }
    const QString now = document_->toRawText();
    const bool replaced = removed > 0 && added > 0
                          && QStringView(text_).mid(position, removed) != QStringView(now).mid(position, added);
    if (replaced) {
        // Where the chords of the replaced text go: each at its offset, the
        // last typed character taking those past the end.
        QList<Note> wanted;
        for (const Note &note : std::as_const(notes_)) {
            if (note.position >= position && note.position < position + removed)
                want(wanted, position + qMin(note.position - position, added - 1), note.chords);
        }
        // Undo and redo bring the chords back where they were: nothing to do.
        if (!wanted.isEmpty() && !sameNotes(wanted, notesIn(position, position + added)))
            place(position, added, wanted);
    } else if (removed == 0 && added > 0 && !QStringView(now).mid(position, added).contains(QChar::ParagraphSeparator)) {
        fillPadding(position, added);
    }
    takeNote();
}

void ChordKeeper::fillPadding(int position, int added)
{
    // Text typed at the end of a lyric goes under the chords that stood past
    // it: each typed character takes the place of a padding space, and of
    // the chord on it.
    const int typedEnd = position + added;
    const QTextBlock block = document_->findBlock(typedEnd);
    const int blockEnd = block.position() + block.length() - 1;
    int spaces = 0;
    while (spaces < added && typedEnd + spaces < blockEnd) {
        const QTextCharFormat format = formatAt(document_, typedEnd + spaces);
        if (!format.boolProperty(ChordProperty::Padding) || document_->characterAt(typedEnd + spaces) != u' ')
            break;
        ++spaces;
    }
    if (spaces == 0)
        return;
    QList<Note> wanted;
    for (const Note &note : std::as_const(notes_)) {
        // Before the typing, those spaces stood where the typed text is now.
        if (note.position >= position && note.position < position + spaces)
            want(wanted, note.position, note.chords);
    }
    busy_ = true;
    QTextCursor cursor(document_);
    cursor.joinPreviousEditBlock();
    cursor.setPosition(typedEnd);
    cursor.setPosition(typedEnd + spaces, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    busy_ = false;
    if (!wanted.isEmpty())
        place(position, added, wanted);
}

void ChordKeeper::want(QList<Note> &wanted, int position, const QStringList &chords)
{
    if (wanted.isEmpty() || wanted.back().position != position)
        wanted.append(Note{position, {}});
    wanted.back().chords += chords;
}

bool ChordKeeper::sameNotes(const QList<Note> &a, const QList<Note> &b)
{
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin(), [](const Note &x, const Note &y) {
               return x.position == y.position && x.chords == y.chords;
           });
}

void ChordKeeper::place(int position, int added, const QList<Note> &wanted)
{
    busy_ = true;
    QTextCursor cursor(document_);
    cursor.joinPreviousEditBlock();
    const int typedEnd = position + added;
    const QTextCharFormat after = formatAt(document_, typedEnd);
    int nextId = after.intProperty(ChordProperty::ChordId);
    // Typed text before the first chord belongs to the text before it.
    const bool blockStart = document_->findBlock(position).position() == position;
    if (wanted.front().position > position) {
        cursor.setPosition(position);
        cursor.setPosition(wanted.front().position, QTextCursor::KeepAnchor);
        QTextCharFormat format = blockStart ? withoutChords(formatAt(document_, position))
                                            : formatAt(document_, position - 1);
        format.clearProperty(ChordProperty::Padding);
        cursor.setCharFormat(format);
    }
    // From the last run to the first, so each takes a number its follower
    // does not have.
    for (qsizetype g = wanted.size() - 1; g >= 0; --g) {
        const int from = wanted[g].position;
        const int to = g + 1 < wanted.size() ? wanted[g + 1].position : typedEnd;
        QTextCharFormat format = formatAt(document_, from);
        const bool first = from == position && blockStart;
        const int before = g == 0 && !first ? formatAt(document_, from - 1).intProperty(ChordProperty::ChordId) : 0;
        int id = 1;
        while (id == nextId || id == before)
            ++id;
        // The rest of the last chord's run after the typed text: one run
        // with it again.
        if (g == wanted.size() - 1 && after.property(ChordProperty::Chords).toStringList() == wanted[g].chords
            && nextId != before)
            id = nextId;
        format.setProperty(ChordProperty::Chords, wanted[g].chords);
        format.setProperty(ChordProperty::ChordId, id);
        format.clearProperty(ChordProperty::Padding);
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        format.setProperty(ChordProperty::ChordCharacter, cursor.selectedText().left(3));
        cursor.setCharFormat(format);
        nextId = id;
    }
    cursor.endEditBlock();
    busy_ = false;
}
