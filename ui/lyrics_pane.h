#pragma once

#include <QTextEdit>
#include <functional>

// The lyrics pane: a rich text editor, yellow on black, no scroll bars (the
// view follows the caret and Page Down), Tab moves the focus, the selection
// hidden while the pane does not have the focus.
class LyricsPane : public QTextEdit
{
    Q_OBJECT
public:
    explicit LyricsPane(QWidget *parent = nullptr);

    // Called for every key press before the pane handles it: Qt key code and modifiers.
    std::function<void(int &key, Qt::KeyboardModifiers shift)> onKeyDown;

    // Sets the pane's font; it becomes the format of text that carries none of its own.
    void setPaneFont(const QFont &font);
    // The pane's own font.
    QFont paneFont() const;
    // Sets the colour of text that carries no colour of its own.
    void setPaneColor(const QColor &color);
    // The colour of text that carries no colour of its own.
    QColor paneColor() const;
    // Puts the caret at the start of the text with nothing selected, so a
    // song just loaded shows from its first line.
    void showFromStart();

    // Turns one page down (or up) by whole visual lines: the first line below
    // that was not fully visible becomes the top line (Page Up: the line just
    // above the top becomes the bottom line), and the caret moves along with
    // the page, extending the selection when select is true.
    void turnPage(bool down, bool select = false);

    // The character position where the first line wholly in view starts:
    // the line the player reads. Across changes of the pane's size or font it
    // stays the top line, so a wrapped paragraph keeps the line that was on top.
    int readingPlace() const;
    // Scrolls so the visual line holding `position` is the top line, flush
    // with the pane's top edge (as far as the song's end allows).
    void showPlaceAtTop(int position);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showSelection(bool visible);
    // Lets the view scroll on until the last line is the top line, so the
    // last page turn too starts with a line nobody has seen yet.
    void allowLastLineAtTop(int maximum);
    // The viewport rows that hold the lines wholly in view: the rest stays
    // black. Empty when no line fits whole (a line taller than the pane).
    QRect wholeLinesRect() const;

    // The place last put at the top and the view it gave: while neither the
    // view nor the text changed since, a further change of size goes on from
    // the same place, so a wrapped paragraph's line is not lost step by step.
    int placePosition_ = -1;
    int placeValue_ = -1;
    int placeRevision_ = -1;
};
