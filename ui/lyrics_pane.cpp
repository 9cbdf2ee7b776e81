#include "ui/lyrics_pane.h"

#include "platform/message_boxes.h"

#include <QKeyEvent>

LyricsPane::LyricsPane(QWidget *parent) : QTextEdit(parent)
{
    setObjectName(QStringLiteral("RichEdit1"));
    setAcceptRichText(true);
    setReadOnly(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, Qt::black);
        palette.setColor(group, QPalette::Text, Qt::yellow);
    }
    setPalette(palette);
    showSelection(false);
}

void LyricsPane::setPaneFont(const QFont &font)
{
    setFont(font);
    document()->setDefaultFont(font);
}

QFont LyricsPane::paneFont() const
{
    return font();
}

void LyricsPane::setPaneColor(const QColor &color)
{
    QPalette palette = this->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, color);
    setPalette(palette);
    showSelection(hasFocus());
}

QColor LyricsPane::paneColor() const
{
    return palette().color(QPalette::Active, QPalette::Text);
}

void LyricsPane::showFromStart()
{
    moveCursor(QTextCursor::Start);
    ensureCursorVisible();
}

void LyricsPane::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    if (onKeyDown)
        guarded([&] { onKeyDown(key, event->modifiers()); });
    QTextEdit::keyPressEvent(event);
}

void LyricsPane::focusInEvent(QFocusEvent *event)
{
    showSelection(true);
    QTextEdit::focusInEvent(event);
}

void LyricsPane::focusOutEvent(QFocusEvent *event)
{
    showSelection(false);
    QTextEdit::focusOutEvent(event);
}

void LyricsPane::showSelection(bool visible)
{
    QPalette palette = this->palette();
    const QPalette standard = QPalette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight,
                         visible ? standard.color(QPalette::Active, QPalette::Highlight)
                                 : palette.color(group, QPalette::Base));
        palette.setColor(group, QPalette::HighlightedText,
                         visible ? standard.color(QPalette::Active, QPalette::HighlightedText)
                                 : palette.color(group, QPalette::Text));
    }
    setPalette(palette);
}
