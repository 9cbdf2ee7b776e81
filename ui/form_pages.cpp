#include "ui/help_pages.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

// Empties the pane's document; text inserted afterwards carries no format of
// its own and shows in the pane's font and colour.
void clearPane(LyricsPane *pane)
{
    pane->document()->clear();
    pane->setTextCursor(QTextCursor(pane->document()));
}

} // namespace

// The page now in the pane is the program's, not the song: Save leaves the
// song alone until the player types into it.
void TForm1::MarkProgramPage()
{
    // Undo would take the page back out and leave an empty pane that counts
    // as the player's text, which Save would then write over the song.
    RichEdit1->document()->clearUndoRedoStacks();
    paneForm_.set(RichEdit1->document(), {LyricForm::ProgramPage, TextEncoding::Utf8});
}

void TForm1::Help1Click(QObject *)
{
    const QStringList lines = helpPageLines();
    clearPane(RichEdit1);

    // One edit with redrawing suspended: the pane is laid out and drawn once.
    RichEdit1->setUpdatesEnabled(false);
    QTextCursor cursor(RichEdit1->document());
    cursor.beginEditBlock();
    for (const QString &line : lines) {
        cursor.insertText(line);
        cursor.insertBlock();
    }
    cursor.endEditBlock();
    RichEdit1->setUpdatesEnabled(true);
    MarkProgramPage();
    RichEdit1->showFromStart();
}

void TForm1::Contact1Click(QObject *)
{
    clearPane(RichEdit1);
    QTextCursor cursor(RichEdit1->document());
    cursor.insertText(contactLine());
    cursor.insertBlock();
    MarkProgramPage();
    // The caret stays behind the inserted line; the view keeps the top.
    RichEdit1->setTextCursor(cursor);
}
