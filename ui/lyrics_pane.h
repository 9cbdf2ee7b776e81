#pragma once

#include "ui/held_key.h"
#include "ui/key_history.h"

#include <QTextEdit>
#include <functional>
#include <optional>

class QTextDocument;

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
    // True while onKeyDown runs for a fresh press of a key, false for the
    // auto-repeats of a key held down.
    bool keyIsFreshPress() const { return freshPress_; }

    // Sets the pane's font; it becomes the format of text that carries none
    // of its own. Text with sizes of its own (a rich text song's) is shown
    // at those sizes times the ratio of this font's size to the first font
    // the pane was given, so it grows and shrinks with the pane's font.
    void setPaneFont(const QFont &font);
    // The same, but the line on top is put back only at the pane's next
    // resize or keepPendingPlace(): a window's scaling changes the font and
    // then the pane's size, and the song is then laid out once, not twice.
    void changePaneFont(const QFont &font);
    // Puts back the line on top a font change left to be kept; nothing when
    // none is waiting (a resize has kept it already).
    void keepPendingPlace();
    // Takes the sizes the text now in the pane carries as its own, as a song
    // just read from its file gives them, and shows them at the pane's scale.
    void adoptOwnSizes();
    // Runs `use` on the pane's document with every size its text's own,
    // unscaled, as it is at the pane's first font; then shows the scaled
    // sizes again, with the same line on top.
    void withOwnSizes(const std::function<void(const QTextDocument *)> &use);
    // True while the pane changes the sizes shown: the text is the same.
    bool changingSizes() const { return changingSizes_; }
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
    // the page, extending the selection when select is true. False when the
    // page could not move: the song's end (or top) is already in view.
    bool turnPage(bool down, bool select = false);

    // The character position where the first line wholly in view starts:
    // the line the player reads; -1 when no line is laid out there. Across changes of the pane's size or font it
    // stays the top line, so a wrapped paragraph keeps the line that was on top.
    int readingPlace() const;
    // Scrolls so the visual line holding `position` is the top line, flush
    // with the pane's top edge (as far as the song's end allows); nothing
    // for -1.
    void showPlaceAtTop(int position);

    // True when the pane shows a song with chords (a chord document).
    bool showsChords() const;

signals:
    // Ctrl+Up or Ctrl+Down, or Transpose Up or Down from the context menu,
    // in a song with chords: move every chord by halfSteps.
    void transposeRequested(int halfSteps);
    // A Page Down (down) or Page Up key turned the page, or tried to: moved
    // is false at the song's end (or top), where the page stays.
    void pageTurned(bool down, bool moved);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showSelection(bool visible);
    // Draws the chords of the lines in `region` (viewport coordinates).
    void paintChordsIn(const QRegion &region);
    // After a key scrolled the view from `before`, puts it back on the line
    // grid: the top line whole and flush.
    void keepOnLineGrid(int before);
    // Lets the view scroll on until the last line is the top line, so the
    // last page turn too starts with a line nobody has seen yet.
    void allowLastLineAtTop(int maximum);
    // The viewport rows that hold the lines wholly in view: the rest stays
    // black. Empty when no line fits whole (a line taller than the pane).
    QRect wholeLinesRect() const;
    // Shows every size of the text's own at `scale` times it.
    void showOwnSizes(qreal scale);
    qreal fontScale() const;

    // The first font's height in pixels, where own sizes show as they are.
    qreal referencePixels_ = 0;
    // The scale the own sizes are shown at now.
    qreal shownScale_ = 1;
    bool changingSizes_ = false;

    // The place last put at the top and the view it gave: while neither the
    // view nor the text changed since, a further change of size goes on from
    // the same place, so a wrapped paragraph's line is not lost step by step.
    int placePosition_ = -1;
    int placeValue_ = -1;
    // The line on top when a font change left its place to be kept later.
    std::optional<int> pendingPlace_;
    // A held page key turns a page per switch delay, not per auto-repeat.
    HeldKeyPace pace_;
    bool freshPress_ = true;
    // Which presses are fresh, and which a held key's repeats, in any window.
    KeyHistory keyHistory_;
};
