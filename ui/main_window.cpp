#include "ui/main_window.h"

#include "footswitch/page_turn.h"
#include "footswitch/serial_link.h"
#include "ui/handler_guard.h"
#include "platform/session_requests.h"
#include "store/base_dir.h"
#include "ui/dialogs.h"
#include "ui/form_resize.h"
#include "ui/lyrics_pane.h"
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
#include <QScrollBar>
#include <QShortcut>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <QtMath>

#include <algorithm>

TForm1 *Form1 = nullptr;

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

constexpr int LayoutWidth = 640;
constexpr int LayoutHeight = 480;
// How long after the window shows a window manager may take to put a frame
// round it; with none (a bare X server, offscreen) the layout settles then.
constexpr int FrameGraceMs = 250;

} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    Form1 = this;
    // A window whose construction fails is no window: Form1 must not be left
    // pointing at it (its destructor does not run then).
    auto unpublish = qScopeGuard([this] {
        DetachFootSwitch();
        if (Form1 == this)
            Form1 = nullptr;
    });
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
    unpublish.dismiss();
}

TForm1::~TForm1()
{
    // The pane's document outlives paneForm_ by a moment while the widgets
    // are taken down: no change of its contents may reach it then.
    if (RichEdit1)
        disconnect(RichEdit1->document(), nullptr, this, nullptr);
    DetachFootSwitch();
    if (Form1 == this)
        Form1 = nullptr;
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
    paneBounds_ = QRect(8, 40, 617, 385);
    RichEdit1->setGeometry(paneBounds_);
    RichEdit1->setPaneFont(layoutPaneFont());
    RichEdit1->onKeyDown = [this](int &key, Qt::KeyboardModifiers shift) { RichEdit1KeyDown(RichEdit1, key, shift); };
    connect(RichEdit1->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int) {
                // New sizes shown for the same text are no change of the song.
                if (!RichEdit1->changingSizes())
                    paneForm_.contentsChanged(RichEdit1->document(), position, removed);
            });

    ComboBox1 = new SongSelector(content_);
    ComboBox1->setGeometry(8, 8, 609, 21);
    connect(ComboBox1, &QComboBox::activated, this, [this] { runHandler([this] { ComboBox1Click(ComboBox1); }); });

    setTabOrder(RichEdit1, ComboBox1);
    setTabOrder(ComboBox1, RichEdit1);
    scrollArea_->setWidget(content_);
    updateScrollExtent();

    OpenDialog1 = new OpenDialog(this);
    FontDialog1 = new FontDialog(this);
    RichEdit1->setFocus();

    settleTimer_ = new QTimer(this);
    settleTimer_->setInterval(10);
    connect(settleTimer_, &QTimer::timeout, this, [this] { settleLayout(); });
    // The window manager's parts of one change come within a few
    // milliseconds of each other; a frame it changes late is caught by the
    // second look.
    for (auto [timer, interval] : {std::pair{&quietTimer_, 40}, std::pair{&lateTimer_, 400}}) {
        *timer = new QTimer(this);
        (*timer)->setSingleShot(true);
        (*timer)->setInterval(interval);
        connect(*timer, &QTimer::timeout, this, [this] { checkOuterWidth(); });
    }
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
    if (Key == Qt::Key_Escape) {
        requestLogOff();
        requestPowerOff();
    }
}

// The frame is read from the window system each time: the widget's own copy
// of it is brought up to date only when the window moves, and a window
// manager may change the frame after it has resized the window.
int TForm1::outerWidth() const
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    return width() + frame.left() + frame.right();
}

int TForm1::outerHeight() const
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    return height() + frame.top() + frame.bottom();
}

void TForm1::updateScrollExtent()
{
    int right = 0;
    int bottom = 0;
    for (QWidget *control : {static_cast<QWidget *>(RichEdit1), static_cast<QWidget *>(ComboBox1)}) {
        if (!control || control->isHidden())
            continue;
        right = std::max(right, control->x() + control->width());
        bottom = std::max(bottom, control->y() + control->height());
    }
    content_->resize(right, bottom);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    runHandler([this] { FormClose(this); });
    event->accept();
}

void TForm1::fitPaneToClientArea()
{
    QSize area = scrollArea_->maximumViewportSize();
    // Controls wider than the area bring the horizontal bar, which takes its height.
    const int right = std::max(paneBounds_.right(), ComboBox1->geometry().right()) + 1;
    if (right > area.width())
        area.rheight() -= scrollArea_->horizontalScrollBar()->sizeHint().height();
    // The pane keeps below it the margin it has at its left; a window too
    // short for that still shows one whole line, and the window scrolls.
    const int margin = paneBounds_.x();
    const int oneLine = RichEdit1->fontMetrics().lineSpacing() + 2 * RichEdit1->frameWidth()
                        + 2 * qCeil(RichEdit1->document()->documentMargin());
    const int lowest = std::min(paneBounds_.height(), oneLine);
    const int height = std::clamp(area.height() - margin - paneBounds_.y(), lowest, paneBounds_.height());
    const QRect shown(paneBounds_.topLeft(), QSize(paneBounds_.width(), height));
    if (RichEdit1->geometry() != shown)
        RichEdit1->setGeometry(shown);
    updateScrollExtent();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Before the layout settles a size change is the window manager's frame
    // or its first placement: the scaling waits for the settled size.
    if (!layoutSettled_) {
        fitPaneToClientArea();
        return;
    }
    // A size the program set takes effect at once. One the window manager
    // gives (maximise, a drag) arrives in several parts, size, frame and
    // state, each of which can show a width the window never really has:
    // the scaling takes the width once they have all arrived.
    if (!event->spontaneous()) {
        runHandler([this] { FormResize(this); });
        return;
    }
    fitPaneToClientArea();
    watchOuterWidth();
}

// A window manager may change the frame without resizing the window (its
// borders go when it maximises): the outer width changes all the same.
void TForm1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (layoutSettled_)
        watchOuterWidth();
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && layoutSettled_)
        watchOuterWidth();
}

// The first part of a change starts the wait and later parts do not prolong
// it, so a drag still scales step by step, a few times a second.
void TForm1::watchOuterWidth()
{
    if (!quietTimer_->isActive())
        quietTimer_->start();
    lateTimer_->start();
}

void TForm1::checkOuterWidth()
{
    if (outerWidth() != PreviousWidth)
        runHandler([this] { FormResize(this); });
    else
        fitPaneToClientArea();
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (layoutSettled_ || settleTimer_->isActive())
        return;
    shownFor_.start();
    settleTimer_->start();
}

// Waits for the window manager's frame (or the grace time without one), then
// gives the window its start size unless the window manager already chose a
// size (maximised or tiled it), and scales for whatever width it has then.
void TForm1::settleLayout()
{
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const bool sizeChosen = isMaximized() || isFullScreen() || size() != QSize(LayoutWidth, LayoutHeight);
    if (frame.isNull() && !sizeChosen && shownFor_.elapsed() < FrameGraceMs)
        return;
    settleTimer_->stop();
    if (!frame.isNull() && !sizeChosen)
        applyStartSize(frame);
    layoutSettled_ = true;
    checkOuterWidth();
}

// The window is 640 x 480 with its frame when the client area left inside
// then holds the whole layout with its margins; under a taller title bar or
// wider borders the area inside the frame is 640 x 480 instead. The width it
// takes is its layout width on this desktop, where scaling starts from.
void TForm1::applyStartSize(const QMargins &frame)
{
    const QSize inside(LayoutWidth - frame.left() - frame.right(), LayoutHeight - frame.top() - frame.bottom());
    const int margin = paneBounds_.x();
    const int right = std::max(paneBounds_.right(), ComboBox1->geometry().right()) + 1 + margin;
    const int bottom = paneBounds_.bottom() + 1 + margin;
    const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
    if (inside.width() >= right && inside.height() - menu >= bottom) {
        resize(inside);
    } else {
        PreviousWidth = LayoutWidth + frame.left() + frame.right();
    }
}
