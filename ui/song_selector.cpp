#include "ui/song_selector.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QStringDecoder>

namespace {
constexpr int PathRole = Qt::UserRole + 1;
}

SongSelector::SongSelector(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("ComboBox1"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(8);
    setDuplicatesEnabled(true);
    // A path typed into the field must not be completed into another item's.
    setCompleter(nullptr);
    // The combo box would take typed text that equals an item, on Enter or
    // when the field loses focus, as a choice of that item and load the
    // song over the player's edits. Typed text only names where Save
    // writes; a song is chosen in the list or with the arrow keys.
    QObject::disconnect(lineEdit(), &QLineEdit::editingFinished, this, nullptr);
    QObject::disconnect(lineEdit(), &QLineEdit::returnPressed, this, nullptr);

    arrangeMenu_ = new QMenu(this);
    arrangeMenu_->setObjectName(QStringLiteral("arrangeMenu"));
    MoveUp1 = arrangeMenu_->addAction(QStringLiteral("Move &Up"));
    MoveUp1->setObjectName(QStringLiteral("MoveUp1"));
    MoveDown1 = arrangeMenu_->addAction(QStringLiteral("Move &Down"));
    MoveDown1->setObjectName(QStringLiteral("MoveDown1"));
    arrangeMenu_->addSeparator();
    RemoveFromLibrary1 = arrangeMenu_->addAction(QStringLiteral("&Remove From Library"));
    RemoveFromLibrary1->setObjectName(QStringLiteral("RemoveFromLibrary1"));
    // The text field's own menu (cut, copy, paste) gives way to the set's:
    // a right click or the Menu key in the field reaches the selector.
    lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    lineEdit()->installEventFilter(this);
}

void SongSelector::openArrangeMenu(const QPoint &globalPosition)
{
    const int shown = currentIndex();
    MoveUp1->setEnabled(shown > 0);
    MoveDown1->setEnabled(shown >= 0 && shown + 1 < count());
    RemoveFromLibrary1->setEnabled(shown >= 0);
    arrangeMenu_->popup(globalPosition);
}

void SongSelector::contextMenuEvent(QContextMenuEvent *event)
{
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                   : mapToGlobal(QPoint(0, height()));
    openArrangeMenu(at);
    event->accept();
}

bool SongSelector::eventFilter(QObject *watched, QEvent *event)
{
    // Shift+F10 opens a context menu on most desktops; Qt gives the Menu
    // key one by itself.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            openArrangeMenu(mapToGlobal(QPoint(0, height())));
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

QString SongSelector::displayPath(const QByteArray &path)
{
    // Paths are shown decoded; bytes that are not UTF-8 show as replacement
    // characters, while the item keeps the bytes themselves.
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(path);
}

void SongSelector::replaceItems(const QList<QByteArray> &paths)
{
    const QSignalBlocker blocker(this);
    clear();
    for (const QByteArray &path : paths) {
        addItem(displayPath(path));
        setItemData(count() - 1, path, PathRole);
    }
    setCurrentIndex(-1);
    setEditText(QString());
    textPath_.clear();
}

void SongSelector::appendItem(const QByteArray &path)
{
    const QSignalBlocker blocker(this);
    const int selected = currentIndex();
    const QString text = currentText();
    addItem(displayPath(path));
    setItemData(count() - 1, path, PathRole);
    if (currentIndex() != selected)
        setCurrentIndex(selected);
    if (currentText() != text)
        setEditText(text);
}

QByteArray SongSelector::itemPath(int index) const
{
    if (index < 0 || index >= count())
        return QByteArray();
    return itemData(index, PathRole).toByteArray();
}

void SongSelector::selectIndex(int index)
{
    if (index == currentIndex())
        return;
    if (index < 0 || index >= count()) {
        setCurrentIndex(-1);
        setEditText(QString());
        return;
    }
    setCurrentIndex(index);
}

QByteArray SongSelector::textPath() const
{
    const QString shown = currentText();
    const int selected = currentIndex();
    if (selected >= 0 && shown == itemText(selected))
        return itemPath(selected);
    if (!textPath_.isNull() && shown == displayPath(textPath_))
        return textPath_;
    return QFile::encodeName(shown);
}

void SongSelector::setTextPath(const QByteArray &path)
{
    textPath_ = path;
    setEditText(displayPath(path));
}
