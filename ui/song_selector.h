#pragma once

#include <QByteArray>
#include <QComboBox>
#include <QList>

// The song selector: an editable drop-down list of lyric file paths. Items
// keep the path's raw bytes; their shown text is the decoded path. Filling or
// appending items never selects one, typed text never becomes an item nor
// chooses one, and the activated() signal comes only from the user's choice
// of an item: in the list, by mouse or keyboard, or with the arrow keys.
class QAction;
class QMenu;

// Its context menu (right click, or the Menu key or Shift+F10 while it has
// the focus) arranges the set: Move Up, Move Down and Remove From Library,
// each acting on the song the selector shows.
class SongSelector : public QComboBox
{
    Q_OBJECT
public:
    explicit SongSelector(QWidget *parent = nullptr);

    // The context menu's items; the window carries them out.
    QAction *MoveUp1 = nullptr;
    QAction *MoveDown1 = nullptr;
    QAction *RemoveFromLibrary1 = nullptr;
    // The context menu, its items enabled for the song shown.
    QMenu *arrangeMenu() const { return arrangeMenu_; }
    // Opens the context menu at `globalPosition`, its items enabled for the
    // song shown.
    void openArrangeMenu(const QPoint &globalPosition);

    // Replaces all items by the given paths; no item selected afterwards, empty text.
    void replaceItems(const QList<QByteArray> &paths);
    // Appends one item at the end without changing the selection or the text.
    void appendItem(const QByteArray &path);
    // The raw path of the item at index; empty when index names no item.
    QByteArray itemPath(int index) const;
    // Selects the item at index without raising the user's choice event;
    // an index outside the items leaves no item selected and the text empty.
    void selectIndex(int index);
    // The text field as raw bytes: the selected item's path when the text
    // still shows it, otherwise the typed text encoded for the file system.
    QByteArray textPath() const;
    // Sets the text field to a path without selecting an item.
    void setTextPath(const QByteArray &path);

    // How a path is shown.
    static QString displayPath(const QByteArray &path);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QByteArray textPath_;
    QMenu *arrangeMenu_ = nullptr;
};
