// The Font command's dialog on a real X display, bare and under the window
// managers metacity and openbox, answered with real keys sent through XTest:
// Escape cancels the whole dialog and Enter accepts it, wherever the keyboard
// focus sits inside it.

#include "support/modal_answer.h"
#include "support/test_support.h"
#include "platform/key_injection_x11.h"
#include "ui/dialogs.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// X keysyms (X11/keysym.h is kept out of files that include Qt widgets).
constexpr unsigned long escapeKeysym = 0xff1b;
constexpr unsigned long returnKeysym = 0xff0d;

// The control inside the dialog that gets the keyboard focus before the key.
QWidget *focusTarget(QDialog *dialog, QFontDialog *fonts, const QString &where)
{
    // The caller has waited for the focus to be inside the dialog, so this is a widget of the
    // dialog and not one of the main window.
    if (where == QLatin1String("where it opens"))
        return QApplication::focusWidget();
    if (where == QLatin1String("size field")) {
        // The size field is recognised by its text, so the caller must have put the 20 point font
        // into the chooser first; read-only fields are passed over even if they show the same
        // text.
        for (QLineEdit *edit : fonts->findChildren<QLineEdit *>()) {
            if (!edit->isReadOnly() && edit->text() == QLatin1String("20"))
                return edit;
        }
    }
    if (where == QLatin1String("family list")) {
        // As with the size field, the list is found by the chosen font: its current row must
        // already be that family.
        for (QListView *list : fonts->findChildren<QListView *>()) {
            if (list->currentIndex().data().toString() == QLatin1String("Liberation Serif"))
                return list;
        }
    }
    if (where == QLatin1String("Color button"))
        return dialog->findChild<QPushButton *>(QStringLiteral("color"));
    // Also reached when a search above finds no match. The caller then sends no key, and the test
    // fails naming the place.
    return nullptr;
}

// A window manager running on the test's X display while the object lives,
// with its settings and caches in a private folder.
class WindowManager
{
public:
    // Returns only once the manager has taken over the display or the wait has run out. A missing
    // program or folder leaves running_ false, which the caller has to check.
    explicit WindowManager(const QString &name) : name_(name)
    {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty() || !home_.isValid())
            return;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {QStringLiteral("--replace")});
        // Running once the display names it as its window manager.
        running_ = process_.waitForStarted() && QTest::qWaitFor([&] {
            // A started process may not manage windows yet, so wmctrl is asked again until it
            // reports the name. Case is ignored, so openbox matches a manager that calls itself
            // Openbox.
            QProcess check;
            check.start(QStringLiteral("wmctrl"), {QStringLiteral("-m")});
            return check.waitForFinished() && check.exitCode() == 0
                && QString::fromUtf8(check.readAllStandardOutput()).contains(name, Qt::CaseInsensitive);
        }, 10000);
    }
    ~WindowManager()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        // Waits for the end after a kill too, so the process is gone before its home folder is
        // deleted and before a next manager starts.
        process_.waitForFinished();
    }
    QString name() const { return name_; }
    bool isRunning() const { return running_; }

private:
    QString name_;
    // Declared before process_, so it is destroyed after it.
    QTemporaryDir home_;
    QProcess process_;
    bool running_ = false;
};

} // namespace

class TestX11FontDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
    void keysAnswerTheWholeDialog_data();
    void keysAnswerTheWholeDialog();

private:
    std::unique_ptr<TempWorkDir> dir_;
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<TForm1> window_;
    // Kept from row to row, unlike the other members, and null while the rows without a window
    // manager run.
    std::unique_ptr<WindowManager> manager_;
};

void TestX11FontDialog::init()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    dir_ = std::make_unique<TempWorkDir>();
    QVERIFY(dir_->isValid());
    // Foot switch off, so no port is ever opened.
    QVERIFY(writeBytes(dir_->filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    messages_ = std::make_unique<MessageRecorder>();
    resetProgramState();
}

void TestX11FontDialog::cleanup()
{
    // The window goes first, while the recorder and the work folder it was made with still exist.
    window_.reset();
    messages_.reset();
    dir_.reset();
}

void TestX11FontDialog::cleanupTestCase()
{
    manager_.reset();
}

void TestX11FontDialog::keysAnswerTheWholeDialog_data()
{
    QTest::addColumn<QString>("manager");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("enter");
    // Rows are grouped by window manager, so each starts once.
    for (const char *manager : {"none", "openbox", "metacity"}) {
        // Fills the first column and returns the row, so each line below adds only the place and
        // the key, in the order of the columns above. Seven rows for each of three managers make
        // 21.
        const auto row = [&](const char *what) -> QTestData & {
            return QTest::addRow("%s (window manager: %s)", what, manager) << QString::fromLatin1(manager);
        };
        row("nominal: Escape where the dialog opens") << "where it opens" << false;
        row("nominal: Enter where the dialog opens") << "where it opens" << true;
        row("nominal: Escape in the size field") << "size field" << false;
        row("nominal: Enter in the size field") << "size field" << true;
        row("nominal: Escape in the family list") << "family list" << false;
        row("nominal: Enter in the family list") << "family list" << true;
        row("boundary: Escape on the Color button") << "Color button" << false;
    }
}

void TestX11FontDialog::keysAnswerTheWholeDialog()
{
    QFETCH(QString, manager);
    QFETCH(QString, where);
    QFETCH(bool, enter);
    // The old manager is stopped before a new one starts. For "none" manager_ stays null, so this
    // branch runs on each such row and changes nothing.
    if (!manager_ || manager_->name() != manager) {
        manager_.reset();
        if (manager != QLatin1String("none")) {
            manager_ = std::make_unique<WindowManager>(manager);
            QVERIFY2(manager_->isRunning(), qPrintable(manager + QStringLiteral(" did not start")));
        }
    }
    window_ = std::make_unique<TForm1>();
    window_->show();
    QVERIFY(activateWindowForTest(window_.get()));

    LyricsPane *pane = window_->RichEdit1;
    const QFont before = pane->paneFont();
    const QColor colourBefore = pane->paneColor();
    QFont chosen(QStringLiteral("Liberation Serif"));
    chosen.setPointSize(20);
    chosen.setBold(true);

    // All start false and are set by the answer below, so an answer that gives up early fails the
    // checks. They are declared before it because it holds references to them.
    bool focused = false, sent = false, closed = false, emptyShell = false;
    // The answer waits up to 5 s for the focus and 5 s for the key's effect,
    // after activating the dialog under a window manager.
    ModalAnswer answer(
        QStringLiteral("the Font dialog"), [this] { return window_->FontDialog1->activeDialog(); },
        [&](QDialog *dialog) {
            auto *fonts = dialog->findChild<QFontDialog *>();
            if (!fonts)
                return;
            if (activateWindowForTest(dialog)
                && QTest::qWaitFor([&] { return dialog->isAncestorOf(QApplication::focusWidget()); })) {
                // Must come before focusTarget, which looks for this font's size and family. It
                // also makes the pending choice differ from the pane's font, so that Escape has
                // something to discard.
                fonts->setCurrentFont(chosen);
                QWidget *target = focusTarget(dialog, fonts, where);
                if (target) {
                    target->setFocus();
                    focused = QTest::qWaitFor([&] { return target->hasFocus(); });
                }
                if (focused)
                    sent = clickKeyThroughXTest(enter ? returnKeysym : escapeKeysym);
            }
            closed = QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000);
            // The chooser is a child of the dialog and can close by itself. Visibility is read
            // only when the dialog stayed open, since a hidden dialog hides its children as well.
            if (!closed)
                emptyShell = !fonts->isVisible();
        },
        30000);
    // The answer has to exist before this call: the checks follow at once, with no wait of their
    // own.
    window_->Font1->trigger();
    QVERIFY2(answer.opened(), qPrintable(answer.report()));
    QVERIFY2(focused, qPrintable(where));
    QVERIFY(sent);
    // Checked before closed, which is false in this case too, so the more exact message is the one
    // reported.
    QVERIFY2(!emptyShell, "the font chooser closed and left the dialog open");
    QVERIFY2(closed, "the key did not close the dialog");
    QVERIFY2(answer.answered(), qPrintable(answer.report()));

    const QFont after = pane->paneFont();
    if (enter) {
        QCOMPARE(after.family(), chosen.family());
        QCOMPARE(after.pointSize(), 20);
        QVERIFY(after.bold());
    } else {
        // Escape must leave the whole font as it was, not just the three properties compared after
        // Enter.
        QCOMPARE(after, before);
    }
    // Holds for both keys, as no row picks a colour; the Color button only gets the focus.
    QCOMPARE(pane->paneColor(), colourBefore);
    QVERIFY(messages_->messages.isEmpty());
}

QTEST_MAIN(TestX11FontDialog)
#include "tst_x11_font_dialog.moc"
