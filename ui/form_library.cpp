#include "ui/main_window.h"

#include "formats/chord_document.h"
#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "store/lyric_file.h"
#include "store/settings.h"
#include "store/song_library.h"
#include "ui/handler_guard.h"
#include "ui/dialogs.h"
#include "ui/lyrics_pane.h"
#include "ui/set_cue.h"
#include "ui/song_selector.h"

#include <QScopeGuard>
#include <QTextBlock>

#include <algorithm>
#include <QTextDocument>

namespace {

// The song selector as the library sees it.
class SelectorChooser : public SongChooser
{
public:
    explicit SelectorChooser(SongSelector *selector) : selector_(selector) {}
    void replaceSongs(const LineList &paths) override { selector_->replaceItems(paths); }
    void appendSong(const QByteArray &path) override { selector_->appendItem(path); }
    QByteArray songPath(int index) const override { return selector_->itemPath(index); }
    void selectSong(int index) override { selector_->selectIndex(index); }
    int selectedSong() const override { return selector_->currentIndex(); }
    void showPath(const QByteArray &path) override { selector_->setTextPath(path); }

private:
    SongSelector *selector_;
};

// A place in the text as its line and the character in that line: what
// stays the same when a transposition builds the song's lines again.
struct LinePlace
{
    int block = 0;
    int offset = 0;
};

LinePlace linePlaceOf(const QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(std::max(position, 0));
    return {block.blockNumber(), position - block.position()};
}

int positionOf(const QTextDocument *document, LinePlace place)
{
    QTextBlock block = document->findBlockByNumber(place.block);
    if (!block.isValid())
        block = document->lastBlock();
    return block.position() + std::clamp(place.offset, 0, block.length() - 1);
}

} // namespace

void TForm1::AddToLibrary1Click(QObject *)
{
    if (!OpenDialog1->execute())
        return;
    SelectorChooser chooser(ComboBox1);
    const QByteArray path = OpenDialog1->fileName();
    addToLibrary(path, chooser);
    ShowSong([&path](QTextDocument *lyrics) { return loadSong(path, lyrics); });
}

void TForm1::ComboBox1Click(QObject *)
{
    // The page turns and the player's typing belong to the pane, also when
    // the choice fails: the error display then hands the focus back to it.
    auto focusPane = qScopeGuard([this] { RichEdit1->setFocus(); });
    const int index = ComboBox1->currentIndex();
    // A settings file that cannot be written is no reason not to show the
    // song: the selector names it, so the pane must hold it, or Save would
    // write the song shown before over the one chosen. The failure is shown
    // first, then the song loads.
    runHandler([index] { rememberChosenSong(index); });
    ShowSong([index](QTextDocument *lyrics) { return loadChosenSong(index, lyrics); });
}

void TForm1::moveShownSong(int step)
{
    // The pane and the player's focus stay where they are, also when the
    // library cannot be written.
    auto focusPane = qScopeGuard([this] { RichEdit1->setFocus(); });
    const int from = ComboBox1->currentIndex();
    const int to = from + step;
    if (from < 0 || to < 0 || to >= ComboBox1->count())
        return;
    moveLibrarySong(from, to);
    ComboBox1->replaceItems(SongList);
    ComboBox1->selectIndex(to);
    // The song shown keeps its text field and its place in cfg.cfg.
    rememberChosenSong(to);
}

void TForm1::removeShownSong()
{
    auto focusPane = qScopeGuard([this] { RichEdit1->setFocus(); });
    const int removed = ComboBox1->currentIndex();
    if (removed < 0)
        return;
    removeLibrarySong(removed);
    ComboBox1->replaceItems(SongList);
    setCue_->hide();
    if (SongList.isEmpty()) {
        // No song left to show: the pane is emptied and Save writes nothing.
        RichEdit1->document()->clear();
        RichEdit1->document()->clearUndoRedoStacks();
        paneForm_.setNothingRead(RichEdit1->document());
        unsavedEdits_ = false;
        return;
    }
    // The next song takes its place, or the one before when it was the last.
    chooseSong(std::min(removed, int(SongList.size()) - 1));
}

void TForm1::ShowSong(const std::function<LyricForm(QTextDocument *)> &load)
{
    // A song that could not be read leaves the pane holding no song: Save
    // writes nothing over the file until the player types into the pane.
    auto nothingRead = qScopeGuard([this] {
        RichEdit1->document()->clearUndoRedoStacks();
        paneForm_.setNothingRead(RichEdit1->document());
        unsavedEdits_ = false;
    });
    const LyricForm form = load(RichEdit1->document());
    nothingRead.dismiss();
    RichEdit1->adoptOwnSizes();
    paneForm_.set(RichEdit1->document(), form);
    unsavedEdits_ = false;
    RichEdit1->showFromStart();
}

void TForm1::Save1Click(QObject *)
{
    // The help or contact page, as the program put it there, or the empty
    // pane a failed load left, would replace the song the selector names:
    // nothing to save until the player types into it.
    if (paneForm_.holdsNoSong())
        return;
    // The song's own sizes go back to its file, never the sizes the window's
    // width or the Font dialog scaled them to. Text typed in place of a page
    // goes in the form the file was read in, RTF staying RTF.
    const QByteArray path = ComboBox1->textPath();
    const LyricForm form = paneForm_.formToSave(path);
    RichEdit1->withOwnSizes([&](const QTextDocument *lyrics) { saveLyricFile(path, lyrics, form); });
    unsavedEdits_ = false;
}

void TForm1::transposeShownSong(int halfSteps)
{
    if (paneForm_.form().kind != LyricForm::Chords)
        return;
    QTextDocument *lyrics = RichEdit1->document();
    const QTextCursor caret = RichEdit1->textCursor();
    const LinePlace anchor = linePlaceOf(lyrics, caret.anchor());
    const LinePlace position = linePlaceOf(lyrics, caret.position());
    const int reading = RichEdit1->readingPlace();
    const LinePlace top = linePlaceOf(lyrics, reading);
    LyricForm form = paneForm_.form();
    form.song = transposeChordDocument(lyrics, form.song, halfSteps);
    RichEdit1->adoptOwnSizes();
    paneForm_.set(lyrics, form);
    unsavedEdits_ = true;
    QTextCursor moved(lyrics);
    moved.setPosition(positionOf(lyrics, anchor));
    moved.setPosition(positionOf(lyrics, position), QTextCursor::KeepAnchor);
    RichEdit1->setTextCursor(moved);
    RichEdit1->showPlaceAtTop(reading < 0 ? -1 : positionOf(lyrics, top));
}

// Loads songlist.ini into SongList and the selector, when the file exists.
void TForm1::LibraryLoad()
{
    SelectorChooser chooser(ComboBox1);
    loadLibrary(chooser);
}

// Reads cfg.cfg into SettingsList (or its defaults) and applies lines 1 and
// 2; true when the last song is to be restored.
bool TForm1::SettingsRead()
{
    if (!readSettings())
        return false;
    if (const std::optional<char> digit = settingsPortDigit())
        restorePortDigit(*digit);
    if (const std::optional<int> seconds = settingsSwitchDelaySeconds())
        setSwitchDelaySeconds(*seconds);
    return ComboBox1->count() > 0;
}

// Selects and loads the song named by settings line 3.
void TForm1::SongRestore()
{
    SelectorChooser chooser(ComboBox1);
    ShowSong([&chooser](QTextDocument *lyrics) { return restoreSong(chooser, lyrics); });
}
