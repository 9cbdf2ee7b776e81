#include "ui/main_window.h"

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "store/lyric_file.h"
#include "store/settings.h"
#include "store/song_library.h"
#include "ui/dialogs.h"
#include "ui/lyrics_pane.h"
#include "ui/song_selector.h"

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

} // namespace

void TForm1::AddToLibrary1Click(QObject *)
{
    if (!OpenDialog1->execute())
        return;
    SelectorChooser chooser(ComboBox1);
    paneForm_.set(RichEdit1->document(), addToLibrary(OpenDialog1->fileName(), chooser, RichEdit1->document()));
    RichEdit1->showFromStart();
}

void TForm1::ComboBox1Click(QObject *)
{
    paneForm_.set(RichEdit1->document(), chooseSong(ComboBox1->currentIndex(), RichEdit1->document()));
    RichEdit1->showFromStart();
    RichEdit1->setFocus();
}

void TForm1::Save1Click(QObject *)
{
    // The help or contact page, as the program put it there, would replace
    // the song the selector still names: nothing to save until the player
    // types into it.
    if (paneForm_.holdsProgramPage())
        return;
    saveLyricFile(ComboBox1->textPath(), RichEdit1->document(), paneForm_.form());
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
    paneForm_.set(RichEdit1->document(), restoreSong(chooser, RichEdit1->document()));
    RichEdit1->showFromStart();
}
