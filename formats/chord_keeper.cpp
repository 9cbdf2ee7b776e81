#include "formats/chord_keeper.h"

#include "formats/chord_document.h"

#include <QAbstractTextDocumentLayout>
#include <QDynamicPropertyChangeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <map>

ChordKeeper::ChordKeeper(QTextDocument *document)
    : QObject(document)
    , document_(document)
{
    // A document tells of changes only once it has a layout; a view gives it
    // one, a document on its own needs it made.
    document->documentLayout();
    document->installEventFilter(this);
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

void ChordKeeper::takeNote()
{
    notes_.clear();
    text_ = document_->toRawText();
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        const QList<ChordAnchor> chords = blockChords(block);
        const int start = block.position();
        for (qsizetype i = 0; i < chords.size();) {
            Note note{start + chords[i].position, {}};
            for (; i < chords.size() && start + chords[i].position == note.position; ++i)
                note.chords.append(chords[i].text);
            notes_.append(std::move(note));
        }
    }
}

bool ChordKeeper::hasChords(int from, int to) const
{
    for (QTextBlock block = document_->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() < to && fragment.position() + fragment.length() > from
                && fragment.charFormat().hasProperty(ChordProperty::Chords))
                return true;
        }
    }
    return false;
}

void ChordKeeper::contentsChange(int position, int removed, int added)
{
    if (busy_ || document_->property(chordDocumentBuilding).toBool())
        return;
    // Typing over a selection replaces text; a change of format, undo and
    // redo leave the text or bring their chords along, a deletion adds none.
    const QString now = document_->toRawText();
    const bool replaced = removed > 0 && added > 0
                          && QStringView(text_).mid(position, removed) != QStringView(now).mid(position, added);
    if (replaced && !hasChords(position, position + added)) {
        std::map<int, QStringList> targets;
        for (const Note &note : std::as_const(notes_)) {
            if (note.position >= position && note.position < position + removed)
                targets[position + qMin(note.position - position, added - 1)] += note.chords;
        }
        for (const auto &[target, chords] : targets)
            place(target, chords);
    }
    takeNote();
}

void ChordKeeper::place(int position, const QStringList &chords)
{
    busy_ = true;
    QTextCursor cursor(document_);
    cursor.joinPreviousEditBlock();
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    const QString character = cursor.selectedText();
    if (character.size() == 1 && character[0] != QChar::ParagraphSeparator) {
        // The character before and after: the chords take a number neither
        // has, so they stay apart from theirs.
        QList<int> neighbours;
        QTextCursor probe(document_);
        if (position > document_->findBlock(position).position()) {
            probe.setPosition(position);
            neighbours << probe.charFormat().intProperty(ChordProperty::ChordId);
        }
        if (position + 2 < document_->characterCount()) {
            probe.setPosition(position + 2);
            neighbours << probe.charFormat().intProperty(ChordProperty::ChordId);
        }
        int id = 1;
        while (neighbours.contains(id))
            ++id;
        QTextCharFormat format = cursor.charFormat();
        format.setProperty(ChordProperty::Chords, chords);
        format.setProperty(ChordProperty::ChordId, id);
        format.setProperty(ChordProperty::ChordCharacter, character);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
    busy_ = false;
}
