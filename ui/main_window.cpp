#include "ui/main_window.h"

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "ui/handler_guard.h"
#include "platform/session_requests.h"
#include "store/base_dir.h"
#include "ui/dialogs.h"
#include "ui/layout_scaler.h"
#include "ui/lyrics_pane.h"
#include "ui/set_cue.h"
#include "ui/song_selector.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>

namespace {

// The layout's window font: "MS Sans Serif", a character height of 11 pixels.
QFont layoutWindowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// The layout's pane font: "Arial", a character height of 19 pixels (14 points).
QFont layoutPaneFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(19);
    return font;
}

// Opens the menu bar for the arrow keys, as a tap of Alt alone does: Qt's
// menu bar takes the keyboard only on that tap (an Alt that reaches the
// focused control unclaimed, then its release), so F10 hands it one. A key
// event of a modifier key reports that modifier flipped, as X11 does, so the
// press is made without it.
void tapAlt(QWidget *focus)
{
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    press.ignore();
    QCoreApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier);
    release.ignore();
    QCoreApplication::sendEvent(focus, &release);
}

// Escape in an open submenu closes it; Qt then leaves the menu bar holding
// the keyboard, where the foot switch's Page Down would be lost. The bar is
// told Escape too, which gives the keyboard back to the control that had it
// (the lyrics pane). Neither Escape reaches the pane itself.
class MenuEscape : public QObject
{
public:
    MenuEscape(QMenuBar *bar, QObject *parent) : QObject(parent), bar_(bar) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            QPointer<QMenuBar> bar = bar_;
            QMetaObject::invokeMethod(
                bar_,
                [bar] {
                    if (bar && bar->hasFocus()) {
                        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                        QCoreApplication::sendEvent(bar, &escape);
                    }
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMenuBar *bar_;
};

} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    // A window whose construction fails runs no destructor: the link must
    // not keep its timer.
    auto detach = qScopeGuard([this] { DetachFootSwitch(); });
    setObjectName(QStringLiteral("Form1"));
    buildLayout();
    buildMenu();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { runHandler([this] { Timer1Timer(Timer1); }); });
    Timer1->start();
    AttachFootSwitch();

    runHandler([this] { FormCreate(this); });
    detach.dismiss();
}

TForm1::~TForm1()
{
    // The pane's document outlives paneForm_ by a moment while the widgets
    // are taken down: no change of its contents may reach it then.
    if (RichEdit1)
        disconnect(RichEdit1->document(), nullptr, this, nullptr);
    DetachFootSwitch();
}

void TForm1::buildLayout()
{
    setWindowTitle(QStringLiteral("Chordlamp V1.0"));
    setWindowIcon(QIcon(QStringLiteral(":/chordlamp/chordlamp-32.png")));
    move(0, -1);
    resize(LayoutWidth, LayoutHeight);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("clientArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(false);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(scrollArea_);

    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("clientContent"));
    content_->setFont(layoutWindowFont());

    RichEdit1 = new LyricsPane(content_);
    RichEdit1->setGeometry(8, 40, 617, 385);
    RichEdit1->setPaneFont(layoutPaneFont());
    RichEdit1->onKeyDown = [this](int &key, Qt::KeyboardModifiers shift) { RichEdit1KeyDown(RichEdit1, key, shift); };
    connect(RichEdit1->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int) {
                // New sizes shown for the same text are no change of the song.
                if (RichEdit1->changingSizes())
                    return;
                paneForm_.contentsChanged(RichEdit1->document(), position, removed);
                // Loading a song or showing a page clears this again.
                unsavedEdits_ = true;
                setCue_->hide();
            });
    setCue_ = new SetCue(RichEdit1);
    connect(RichEdit1, &LyricsPane::pageTurned, this, &TForm1::paneTurned);
    connect(RichEdit1, &LyricsPane::transposeRequested, this,
            [this](int halfSteps) { runHandler([this, halfSteps] { transposeShownSong(halfSteps); }); });

    ComboBox1 = new SongSelector(content_);
    ComboBox1->setGeometry(8, 8, 609, 21);
    connect(ComboBox1, &QComboBox::activated, this, [this] { runHandler([this] { ComboBox1Click(ComboBox1); }); });
    connect(ComboBox1->MoveUp1, &QAction::triggered, this, [this] { runHandler([this] { moveShownSong(-1); }); });
    connect(ComboBox1->MoveDown1, &QAction::triggered, this, [this] { runHandler([this] { moveShownSong(1); }); });
    connect(ComboBox1->RemoveFromLibrary1, &QAction::triggered, this, [this] { runHandler([this] { removeShownSong(); }); });

    setTabOrder(RichEdit1, ComboBox1);
    setTabOrder(ComboBox1, RichEdit1);
    scrollArea_->setWidget(content_);
    scaler_ = new LayoutScaler(this, scrollArea_, RichEdit1, ComboBox1);
    scaler_->onResize = [this] { runHandler([this] { FormResize(this); }); };

    OpenDialog1 = new OpenDialog(this);
    FontDialog1 = new FontDialog(this);
    RichEdit1->setFocus();
}

void TForm1::buildMenu()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // The menu stays in the window on desktops with a global menu bar: the
    // controls' positions are measured from the client area below it.
    MainMenu1->setNativeMenuBar(false);
    setMenuBar(MainMenu1);

    // Every entry opens from the keyboard: Alt and the underlined letter on
    // the bar, then the underlined letter or digit, or the arrows and Enter,
    // in a submenu. The "&" only marks that letter; the captions read as
    // before. The ports take their digits (C is the bar's, and all four
    // begin with it).
    auto wire = [this](QAction *item, const char *name, void (TForm1::*handler)(QObject *)) {
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, item, handler] { runHandler([&] { (this->*handler)(item); }); });
        return item;
    };

    AddToLibrary1 = wire(MainMenu1->addAction(QStringLiteral("&Add To Library")), "AddToLibrary1", &TForm1::AddToLibrary1Click);
    Save1 = wire(MainMenu1->addAction(QStringLiteral("&Save")), "Save1", &TForm1::Save1Click);
    Font1 = wire(MainMenu1->addAction(QStringLiteral("&Font")), "Font1", &TForm1::Font1Click);

    SelectComPort1 = MainMenu1->addMenu(QStringLiteral("Select &Com Port"));
    SelectComPort1->setObjectName(QStringLiteral("SelectComPort1"));
    NOCOMSWITCH1 = wire(SelectComPort1->addAction(QStringLiteral("&NO COM SWITCH")), "NOCOMSWITCH1", &TForm1::NOCOMSWITCH1Click);
    Com11 = wire(SelectComPort1->addAction(QStringLiteral("COM&1")), "Com11", &TForm1::Com11Click);
    COM21 = wire(SelectComPort1->addAction(QStringLiteral("COM&2")), "COM21", &TForm1::COM21Click);
    COM31 = wire(SelectComPort1->addAction(QStringLiteral("COM&3")), "COM31", &TForm1::COM31Click);
    COM41 = wire(SelectComPort1->addAction(QStringLiteral("COM&4")), "COM41", &TForm1::COM41Click);

    SwitchDelay1 = MainMenu1->addMenu(QStringLiteral("Switch &Delay"));
    SwitchDelay1->setObjectName(QStringLiteral("SwitchDelay1"));
    N1Sec1 = wire(SwitchDelay1->addAction(QStringLiteral("&1 Sec.")), "N1Sec1", &TForm1::N1Sec1Click);
    N2Sec1 = wire(SwitchDelay1->addAction(QStringLiteral("&2 Sec.")), "N2Sec1", &TForm1::N2Sec1Click);
    N3Sec1 = wire(SwitchDelay1->addAction(QStringLiteral("&3 Sec.")), "N3Sec1", &TForm1::N3Sec1Click);
    N4Sec1 = wire(SwitchDelay1->addAction(QStringLiteral("&4 Sec")), "N4Sec1", &TForm1::N4Sec1Click);
    N5Sec1 = wire(SwitchDelay1->addAction(QStringLiteral("&5 Sec.")), "N5Sec1", &TForm1::N5Sec1Click);

    Help1 = wire(MainMenu1->addAction(QStringLiteral("&Help")), "Help1", &TForm1::Help1Click);
    Contact1 = wire(MainMenu1->addAction(QStringLiteral("C&ontact")), "Contact1", &TForm1::Contact1Click);

    for (QMenu *menu : {SelectComPort1, SwitchDelay1})
        menu->installEventFilter(new MenuEscape(MainMenu1, menu));

    // F10 opens the menu bar, as on most desktops; F10 again, or Escape,
    // gives the keyboard back to the control that had it.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("menuKey"));
    connect(menuKey, &QShortcut::activated, this, [this] {
        QWidget *focus = QApplication::focusWidget();
        tapAlt(focus && focus->window() == this ? focus : this);
    });
}

void TForm1::FormCreate(QObject *)
{
    appendBaseDirSeparator();
    LibraryLoad();
    // A song that cannot be restored is shown as a failure, but must not
    // leave the foot switch dead: the port still opens below.
    if (SettingsRead())
        runHandler([this] { SongRestore(); });
    StartUpPortStep();
}

void TForm1::Font1Click(QObject *)
{
    FontDialog1->setFont(RichEdit1->paneFont());
    FontDialog1->setColor(RichEdit1->paneColor());
    FontDialog1->execute();
    // Copied back whatever the result: after Cancel the dialog still holds
    // the pane's own font and colour.
    RichEdit1->setPaneFont(FontDialog1->font());
    RichEdit1->setPaneColor(FontDialog1->color());
}

void TForm1::RichEdit1KeyDown(QObject *, int &Key, Qt::KeyboardModifiers)
{
    // Only a fresh press of Escape in the pane ends the gig. Escape held to
    // answer a message box closes the box, and its auto-repeats then reach
    // the pane: those must not log off or power off.
    if (Key == Qt::Key_Escape && RichEdit1->keyIsFreshPress()) {
        requestLogOff();
        requestPowerOff();
    }
}

void TForm1::paneTurned(bool down, bool moved)
{
    if (moved) {
        setCue_->hide();
        return;
    }
    SetCue::Set set;
    set.shown = ComboBox1->currentIndex();
    set.count = ComboBox1->count();
    set.name = [this](int index) { return SetCue::songName(ComboBox1->itemPath(index)); };
    set.unsavedEdits = unsavedEdits_;
    if (const std::optional<int> target = setCue_->turnAtEdge(down, set)) {
        // After the key that asked for it has been handled, as a choice in
        // the selector comes.
        QMetaObject::invokeMethod(
            this, [this, index = *target] { runHandler([this, index] { chooseSong(index); }); }, Qt::QueuedConnection);
    }
}

void TForm1::chooseSong(int index)
{
    if (index < 0 || index >= ComboBox1->count())
        return;
    ComboBox1->selectIndex(index);
    ComboBox1Click(ComboBox1);
}

int TForm1::outerWidth() const
{
    return outerSize(this).width();
}

int TForm1::outerHeight() const
{
    return outerSize(this).height();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    runHandler([this] { FormClose(this); });
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    scaler_->windowResized(event->spontaneous());
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    scaler_->windowMoved();
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        scaler_->windowStateChanged();
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    scaler_->windowShown();
}
