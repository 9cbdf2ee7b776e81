#pragma once

#include "ui/pane_form.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class FontDialog;
class LayoutScaler;
class LyricsPane;
class OpenDialog;
class PageTurnKey;
class QAction;
class QMenu;
class QMenuBar;
class QScrollArea;
class QTimer;
class SetCue;
class SongSelector;
class TickTimerControl;

// The one main window: the lyrics pane under the song selector, the menu bar
// and the 100 ms timer. Control and handler names follow the window's design.
class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // Builds the window from its layout, starts Timer1 and runs FormCreate
    // (whose failures are shown and end it; the window is still built).
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    LyricsPane *RichEdit1 = nullptr;
    OpenDialog *OpenDialog1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QAction *AddToLibrary1 = nullptr;
    SongSelector *ComboBox1 = nullptr;
    QTimer *Timer1 = nullptr;
    QMenu *SelectComPort1 = nullptr;
    QAction *Com11 = nullptr;
    QAction *COM21 = nullptr;
    QAction *COM31 = nullptr;
    QAction *COM41 = nullptr;
    QMenu *SwitchDelay1 = nullptr;
    QAction *N1Sec1 = nullptr;
    QAction *N2Sec1 = nullptr;
    QAction *N3Sec1 = nullptr;
    QAction *N4Sec1 = nullptr;
    QAction *N5Sec1 = nullptr;
    QAction *NOCOMSWITCH1 = nullptr;
    QAction *Help1 = nullptr;
    QAction *Save1 = nullptr;
    FontDialog *FontDialog1 = nullptr;
    QAction *Font1 = nullptr;
    QAction *Contact1 = nullptr;

    void AddToLibrary1Click(QObject *Sender);
    void FormCreate(QObject *Sender);
    void ComboBox1Click(QObject *Sender);
    void FormClose(QObject *Sender);
    void Timer1Timer(QObject *Sender);
    void RichEdit1KeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void Com11Click(QObject *Sender);
    void COM21Click(QObject *Sender);
    void COM31Click(QObject *Sender);
    void COM41Click(QObject *Sender);
    void N1Sec1Click(QObject *Sender);
    void N2Sec1Click(QObject *Sender);
    void N3Sec1Click(QObject *Sender);
    void N4Sec1Click(QObject *Sender);
    void N5Sec1Click(QObject *Sender);
    void FormResize(QObject *Sender);
    void NOCOMSWITCH1Click(QObject *Sender);
    void Help1Click(QObject *Sender);
    void Save1Click(QObject *Sender);
    void Font1Click(QObject *Sender);
    void Contact1Click(QObject *Sender);

    // The window's outer width and height, frame included where a window
    // manager draws one; without a frame, the window's own size.
    int outerWidth() const;
    int outerHeight() const;
    // The container of the two controls: it scrolls when they reach beyond
    // the client area, and its font is the window's font.
    QScrollArea *clientArea() const { return scrollArea_; }
    QWidget *clientContent() const { return content_; }
    // The cue at the pane's foot that offers the next or previous song.
    SetCue *setCue() const { return setCue_; }
    // Where the foot switch's page turns go.
    PageTurnKey &pageTurns() const { return *pageTurnKey_; }
    // True when the pane holds edits that Save has not written yet.
    bool unsavedEdits() const { return unsavedEdits_; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void AttachFootSwitch();
    void DetachFootSwitch();
    // The start-up steps FormCreate runs after BaseDir is settled.
    void LibraryLoad();
    bool SettingsRead();
    void SongRestore();
    void MarkProgramPage();
    // Loads a song into the pane with `load` and shows it from its start.
    void ShowSong(const std::function<LyricForm(QTextDocument *)> &load);
    void StartUpPortStep();

    void buildLayout();
    void buildMenu();
    // A Page Down or Page Up in the pane turned the page, or could not.
    void paneTurned(bool down, bool moved);
    // Chooses the song at index as the selector's choice does.
    void chooseSong(int index);
    // The selector's context menu: moves the song shown one place up (-1)
    // or down (+1) in the set, or takes it out of the library.
    void moveShownSong(int step);
    void removeShownSong();
    // Moves every chord of the song shown by halfSteps, the caret and the
    // line on top kept; nothing for a song without chords.
    void transposeShownSong(int halfSteps);

    QScrollArea *scrollArea_ = nullptr;
    QWidget *content_ = nullptr;
    // Scales the controls with the window's width.
    LayoutScaler *scaler_ = nullptr;
    // Timer1 as the foot-switch link sees it, and the key the detector presses.
    std::unique_ptr<TickTimerControl> linkTimer_;
    std::unique_ptr<PageTurnKey> pageTurnKey_;
    // How the text in RichEdit1 came there: what Save writes it as.
    PaneForm paneForm_;
    SetCue *setCue_ = nullptr;
    bool unsavedEdits_ = false;
};
