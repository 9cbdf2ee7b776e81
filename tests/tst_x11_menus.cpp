// The menus from the keyboard on a real X display: Alt and the underlined
// letter open each menu or run each command, arrows and Enter choose in a
// submenu, F10 opens the menu bar, and Escape in an open menu closes it
// without ever reaching the lyrics pane, where it would log off and power
// off (the requests go to a private bus whose recorder would catch them).

#include "footswitch/page_turn.h"
#include "platform/session_requests.h"
#include "support/busy_on_key.h"
#include "support/modal_answer.h"
#include "support/private_bus.h"
#include "support/test_support.h"
#include "support/x11_key_chord.h"
#include "ui/dialogs.h"
#include "ui/help_pages.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QtTest>

#include <memory>

// X11 keysyms, last: the X11 headers define names Qt uses.
#include <X11/keysym.h>

using Chords = QList<QList<unsigned long>>;
Q_DECLARE_METATYPE(Chords)

class X11MenusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void mnemonicsOpenTheirMenus_data();
    void mnemonicsOpenTheirMenus();
    void keyboardChoosesTheSwitchDelay_data();
    void keyboardChoosesTheSwitchDelay();
    void escapeInAMenuNeverReachesThePane_data();
    void escapeInAMenuNeverReachesThePane();

private:
    // Sends each chord through XTest, one after another, each let go of
    // releaseAfterMs after its press (none: at once).
    bool press(const Chords &chords, int releaseAfterMs = 0);
    // The log-off and power-off requests that reached the private bus.
    QStringList sessionCalls();

    PrivateBus bus_;
    int recorders_ = 0;
    std::unique_ptr<TempWorkDir> work_;
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<TForm1> window_;
    std::unique_ptr<CallRecorder> recorder_;
};

bool X11MenusTest::press(const Chords &chords, int releaseAfterMs)
{
    for (const QList<unsigned long> &chord : chords) {
        bool sent = false;
        switch (chord.size()) {
        case 1: sent = pressChordThroughXTest({chord[0]}, releaseAfterMs); break;
        case 2: sent = pressChordThroughXTest({chord[0], chord[1]}, releaseAfterMs); break;
        default: return false;
        }
        if (!sent)
            return false;
        QTest::qWait(150);
    }
    return true;
}

QStringList X11MenusTest::sessionCalls()
{
    // Both requests leave one after the other; wait until nothing is pending,
    // then let the bus deliver what was sent.
    (void)QTest::qWaitFor([] { return !sessionRequestsPending(); }, 10000);
    QTest::qWait(300);
    QStringList members;
    for (const QDBusMessage &call : recorder_->calls)
        members << call.member();
    return members;
}

void X11MenusTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display (run through ctest under xvfb-run)");
    QVERIFY(bus_.start());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().toUtf8());
}

void X11MenusTest::init()
{
    work_ = std::make_unique<TempWorkDir>();
    // Foot switch off: no port is opened.
    QVERIFY(writeBytes(work_->filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    resetProgramState();
    messages_ = std::make_unique<MessageRecorder>();
    recorder_ = std::make_unique<CallRecorder>(bus_.address(), QStringLiteral("recorder%1").arg(++recorders_));
    QVERIFY(recorder_->own(QStringLiteral("org.freedesktop.login1")));
    QVERIFY(recorder_->own(QStringLiteral("org.gnome.SessionManager")));
    window_ = std::make_unique<TForm1>();
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTRY_COMPARE(QApplication::focusWidget(), window_->RichEdit1);
}

void X11MenusTest::cleanup()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    window_.reset();
    recorder_.reset();
    messages_.reset();
    work_.reset();
}

void X11MenusTest::mnemonicsOpenTheirMenus_data()
{
    QTest::addColumn<Chords>("chords");
    QTest::addColumn<QString>("opens");
    QTest::newRow("nominal: Alt+A, Add To Library's file dialog") << Chords{{XK_Alt_L, XK_a}} << "AddToLibrary1";
    QTest::newRow("nominal: Alt+S, Save") << Chords{{XK_Alt_L, XK_s}} << "Save1";
    QTest::newRow("nominal: Alt+F, the Font dialog") << Chords{{XK_Alt_L, XK_f}} << "Font1";
    QTest::newRow("nominal: Alt+C, Select Com Port") << Chords{{XK_Alt_L, XK_c}} << "SelectComPort1";
    QTest::newRow("nominal: Alt+D, Switch Delay") << Chords{{XK_Alt_L, XK_d}} << "SwitchDelay1";
    QTest::newRow("nominal: Alt+H, Help") << Chords{{XK_Alt_L, XK_h}} << "Help1";
    QTest::newRow("nominal: Alt+O, Contact") << Chords{{XK_Alt_L, XK_o}} << "Contact1";
    QTest::newRow("nominal: right Alt works too") << Chords{{XK_Alt_R, XK_d}} << "SwitchDelay1";
    QTest::newRow("nominal: F10, Enter runs the first entry") << Chords{{XK_F10}, {XK_Return}} << "AddToLibrary1";
    QTest::newRow("nominal: F10, Right to Select Com Port and Down")
        << Chords{{XK_F10}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Down}} << "SelectComPort1";
}

// Each command is seen running (its signal) and, for the dialogs and pages,
// doing what it does; each submenu is seen open on the screen.
void X11MenusTest::mnemonicsOpenTheirMenus()
{
    QFETCH(Chords, chords);
    QFETCH(QString, opens);
    TForm1 &w = *window_;
    QStringList triggered;
    for (QAction *action : w.MainMenu1->actions())
        connect(action, &QAction::triggered, this, [&triggered, action] {
            triggered << (action->menu() ? action->menu()->objectName() : action->objectName());
        });
    // A dialog the command opens is answered with Cancel once it shows.
    QStringList dialogs;
    ModalAnswer answer(QStringLiteral("a dialog of the command"), QApplication::activeModalWidget, [&dialogs](QWidget *modal) {
        dialogs << modal->objectName();
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });

    QVERIFY(press(chords));
    QMenu *menu = w.findChild<QMenu *>(opens);
    if (menu) {
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(QApplication::activePopupWidget(), menu);
        QVERIFY(menu->activeAction() == menu->actions().constFirst());
    } else {
        QTRY_COMPARE(triggered, QStringList{opens});
    }
    if (opens == "AddToLibrary1")
        QTRY_COMPARE(dialogs, QStringList{"OpenDialog1"});
    if (opens == "Font1")
        QTRY_COMPARE(dialogs, QStringList{"FontDialog1"});
    if (!dialogs.isEmpty())
        QVERIFY2(answer.answered(), qPrintable(answer.report()));
    if (opens == "Help1")
        QVERIFY(w.RichEdit1->document()->toPlainText().startsWith(helpPageLines().constFirst()));
    if (opens == "Contact1")
        QCOMPARE(w.RichEdit1->document()->toPlainText().trimmed(), contactLine());
}

void X11MenusTest::keyboardChoosesTheSwitchDelay_data()
{
    QTest::addColumn<Chords>("chords");
    QTest::addColumn<int>("seconds");
    QTest::newRow("nominal: Alt+D, Enter takes the first") << Chords{{XK_Alt_L, XK_d}, {XK_Return}} << 1;
    QTest::newRow("nominal: Alt+D, Down, Enter") << Chords{{XK_Alt_L, XK_d}, {XK_Down}, {XK_Return}} << 2;
    QTest::newRow("nominal: Alt+D, Up wraps to the last") << Chords{{XK_Alt_L, XK_d}, {XK_Up}, {XK_KP_Enter}} << 5;
    QTest::newRow("nominal: Alt+D, the digit") << Chords{{XK_Alt_L, XK_d}, {XK_4}} << 4;
    QTest::newRow("nominal: F10, along the bar, Enter, Down twice, Enter")
        << Chords{{XK_F10}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Return}, {XK_Down}, {XK_Down}, {XK_Return}}
        << 3;
}

// The choice takes effect and is saved, and the keyboard is the pane's again.
void X11MenusTest::keyboardChoosesTheSwitchDelay()
{
    QFETCH(Chords, chords);
    QFETCH(int, seconds);
    QVERIFY(press(chords));
    QTRY_COMPARE(SwitchDelayTicks, seconds * 10);
    QCOMPARE(readBytes(work_->filePath("cfg.cfg")), "0\r\n" + QByteArray::number(seconds) + "\r\n0\r\n");
    QVERIFY(!window_->SwitchDelay1->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), window_->RichEdit1);
    QCOMPARE(messages_->texts(), QStringList());
}

void X11MenusTest::escapeInAMenuNeverReachesThePane_data()
{
    QTest::addColumn<Chords>("chords");
    QTest::addColumn<bool>("busy");
    const QList<QPair<const char *, Chords>> ways = {
        {"Alt+D, Escape", {{XK_Alt_L, XK_d}, {XK_Escape}}},
        {"Alt+C, Escape", {{XK_Alt_L, XK_c}, {XK_Escape}}},
        {"F10, along the bar into Switch Delay, Escape",
         {{XK_F10}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Right}, {XK_Down}, {XK_Escape}}},
        {"F10, Escape", {{XK_F10}, {XK_Escape}}},
        {"F10, F10 gives the keyboard back", {{XK_F10}, {XK_F10}}},
        {"Alt alone, Escape", {{XK_Alt_L}, {XK_Escape}}},
    };
    // Each key released at once; and on a busy computer, still closing the
    // menu when the player's finger lets go: the release then goes to a
    // menu already put away.
    for (const auto &[name, chords] : ways) {
        QTest::addRow("nominal: %s", name) << chords << false;
        QTest::addRow("robustness: %s, the computer busy as the finger lets go", name) << chords << true;
    }
}

// One Escape closes the menu and gives the keyboard back to the pane (where
// the foot switch's Page Down goes); only the next Escape, in the pane, asks
// for the log-off and the power-off.
void X11MenusTest::escapeInAMenuNeverReachesThePane()
{
    QFETCH(Chords, chords);
    QFETCH(bool, busy);
    // A player's finger is down some 80 ms; the busy computer takes 150 ms
    // over each Escape a menu or the menu bar is given.
    const int releaseAfterMs = busy ? 80 : 0;
    {
        const BusyOnKey slow(Qt::Key_Escape, busy ? 150 : 0, [](QObject *widget) {
            return qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget);
        });
        QVERIFY(press(chords, releaseAfterMs));
    }
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(sessionCalls(), QStringList());
    // Back in the pane: the menu bar holds the keyboard no longer.
    QTRY_COMPARE(QApplication::focusWidget(), window_->RichEdit1);
    QVERIFY(!window_->MainMenu1->activeAction());

    QVERIFY(press({{XK_Escape}}, releaseAfterMs));
    QTRY_VERIFY(sessionCalls().size() >= 2);
}

QTEST_MAIN(X11MenusTest)
#include "tst_x11_menus.moc"
