// The main window as built from its layout: geometry, colours, fonts, the
// menu tree, focus, the Font command, the selector's filling rules and the
// start-up directory rule.

#include "modal_answer.h"
#include "test_support.h"

#include "store/base_dir.h"
#include "store/base_dir_testing.h"
#include "ui/dialogs.h"
#include "ui/layout_scaler_testing.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Qt Test calls init before and cleanup after every test and every data row, so each starts with a
// new directory, message recorder and window, and what one probe types or sets cannot reach the
// next.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void menuTree();
    void focusAtStartAndTab();
    void fontCommand_data();
    void fontCommand();
    void selectorFillingSelectsNothing();
    void baseDirRule_data();
    void baseDirRule();

private:
    std::unique_ptr<TempWorkDir> dir_;
    // Records messages raised while a test runs; fontCommand uses it to check that there were
    // none.
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<TForm1> window_;
};

void MainWindowTest::init()
{
    // The directory and its cfg.cfg are ready before the window is built, so the settings are in
    // place from its first moment.
    dir_ = std::make_unique<TempWorkDir>();
    QVERIFY(dir_->isValid());
    // Foot switch off, so no port is ever opened.
    QVERIFY(writeBytes(dir_->filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    messages_ = std::make_unique<MessageRecorder>();
    // Has to come before the window, whose creation captures the current directory into BaseDir;
    // state left by an earlier test would otherwise carry over.
    resetProgramState();
    window_ = std::make_unique<TForm1>();
}

void MainWindowTest::cleanup()
{
    // Released in the reverse order of init, so the window goes while the recorder and the
    // directory still exist.
    window_.reset();
    messages_.reset();
    dir_.reset();
}

namespace {

// Reads one thing the player sees or relies on from the shown window.
using Probe = std::function<QVariant(TForm1 &)>;

// True when every pixel of the image outside the caret is black or a shade
// of yellow (text antialiased over black) and some pixel is lit: yellow text
// on black.
bool yellowOnBlack(const QImage &image, const QRect &caret)
{
    // Stays false for an all-black image, so a pane that draws no text does not pass.
    bool lit = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The caret is drawn in a colour of its own choosing and says nothing about the text.
            if (caret.contains(x, y))
                continue;
            const QColor pixel = image.pixelColor(x, y);
            // Yellow has equal red and green and no blue, with 8 levels of tolerance. So 200,200,0
            // passes and so does black, while white fails by its blue and 200,180,0 by a
            // difference of 20.
            if (pixel.blue() > 8 || qAbs(pixel.red() - pixel.green()) > 8)
                return false;
            // Dim edge pixels do not count as lit: red must be at least 129.
            lit = lit || pixel.red() > 128;
        }
    return lit;
}

// The value as QDebug shows it, lists and all.
QString describe(const QVariant &value)
{
    QString text;
    // Given a string, QDebug writes into it instead of the message log.
    QDebug(&text) << value;
    return text;
}

} // namespace

// Needed to keep a Probe in a test column and fetch it again. It specialises a Qt template, so it
// stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Probe)

void MainWindowTest::layout_data()
{
    // The rows hold functions and not values because this table is filled before init has made a
    // window. layout() runs the probe later on the window of that row, and both sides are
    // QVariants so that one test can compare sizes, texts and lists alike.
    QTest::addColumn<Probe>("actual");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("caption and icon") << Probe([](TForm1 &w) {
        return QVariant(QVariantList{w.windowTitle(), !w.windowIcon().isNull()});
    }) << QVariant(QVariantList{QStringLiteral("Chordlamp V1.0"), true});
    // The size includes the window frame. Of the position only the left edge is checked.
    QTest::newRow("outer size and place at start") << Probe([](TForm1 &w) {
        return QVariant(QVariantList{QSize(w.outerWidth(), w.outerHeight()), w.frameGeometry().left()});
    }) << QVariant(QVariantList{QSize(640, 480), 0});
    // Where the player finds the two controls, in the client area.
    QTest::newRow("selector above the pane") << Probe([](TForm1 &w) {
        return QVariant(QVariantList{w.ComboBox1->geometry(), w.RichEdit1->geometry(),
                                     w.RichEdit1->parentWidget() == w.clientContent()});
    }) << QVariant(QVariantList{QRect(8, 8, 609, 21), QRect(8, 40, 617, 385), true});
    // Both rectangles are mapped into the viewport of the scrolling client area, so a control that
    // is partly scrolled or cut off fails.
    QTest::newRow("both wholly visible at the start size") << Probe([](TForm1 &w) {
        const QRect visible = w.clientArea()->viewport()->rect();
        const auto seen = [&](QWidget *widget) {
            return visible.contains(QRect(widget->mapTo(w.clientArea()->viewport(), QPoint()), widget->size()));
        };
        return QVariant(QVariantList{seen(w.ComboBox1), seen(w.RichEdit1)});
    }) << QVariant(QVariantList{true, true});
    QTest::newRow("lyrics drawn yellow on black") << Probe([](TForm1 &w) {
        // The pane starts empty, and without text no pixel would be lit.
        w.RichEdit1->setPlainText(QStringLiteral("Amazing grace, how sweet the sound"));
        // cursorRect is in viewport coordinates, as is the grabbed image, so it covers the caret's
        // own pixels.
        return QVariant(yellowOnBlack(w.RichEdit1->viewport()->grab().toImage(), w.RichEdit1->cursorRect()));
    }) << QVariant(true);
    // The layout asks for Arial; what the pane draws with is its stand-in.
    QTest::newRow("pane font as drawn") << Probe([](TForm1 &w) {
        const QFont font = w.RichEdit1->paneFont();
        // paneFont gives the font asked for, while QFontInfo gives the one really used, hence two
        // family names in one row. The 19 pixels fit 14 points at 96 dots per inch: 14 * 96 / 72 =
        // 18.67.
        const QFontInfo drawn(w.RichEdit1->document()->defaultFont());
        return QVariant(QVariantList{font.family(), drawn.family(), drawn.pixelSize(),
                                     font.bold() || font.italic() || font.underline() || font.strikeOut()});
    }) << QVariant(QVariantList{QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), 19, false});
    // A long line wraps at the pane's width, and the pane shows no scroll bar
    // even when the text runs far past its bottom.
    QTest::newRow("long lines wrap, no scroll bars") << Probe([](TForm1 &w) {
        // Each of the 40 lines has 500 characters, far more than a pane 617 pixels wide can hold,
        // and wrapping multiplies the lines further. Both scroll bars thus have a reason to
        // appear.
        const QString verse = QStringLiteral("word ").repeated(100);
        w.RichEdit1->setPlainText(QStringList(40, verse).join(QLatin1Char('\n')));
        // The layout of the first block alone tells whether a line wraps: lineCount counts the
        // drawn lines of that one paragraph.
        const QTextLayout *layout = w.RichEdit1->document()->firstBlock().layout();
        return QVariant(QVariantList{layout->lineCount() > 1, w.RichEdit1->verticalScrollBar()->isVisible(),
                                     w.RichEdit1->horizontalScrollBar()->isVisible()});
    }) << QVariant(QVariantList{true, false, false});
    QTest::newRow("pane starts empty and takes what the player types") << Probe([](TForm1 &w) {
        const QString atStart = w.RichEdit1->toPlainText();
        QTest::keyClicks(w.RichEdit1, QStringLiteral("Verse"));
        return QVariant(QVariantList{atStart, w.RichEdit1->toPlainText()});
    }) << QVariant(QVariantList{QString(), QStringLiteral("Verse")});
    // Text typed into the selector never becomes a song of the list.
    QTest::newRow("selector starts empty and adds nothing typed") << Probe([](TForm1 &w) {
        QLineEdit *edit = w.ComboBox1->lineEdit();
        // Without a line edit the probe returns a text, so the row fails with a readable message
        // instead of using a null pointer.
        if (!edit)
            return QVariant(QStringLiteral("selector not editable"));
        QTest::keyClicks(edit, QStringLiteral("typed"));
        const QString typed = edit->text();
        // Return, Enter and the loss of focus each end an edit, and an editable QComboBox by
        // default adds the typed text to its list on Return.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        edit->clearFocus();
        return QVariant(QVariantList{typed, w.ComboBox1->count()});
    }) << QVariant(QVariantList{QStringLiteral("typed"), 0});
    QTest::newRow("selector text drawn at 11 px, menu bar in the desktop's font") << Probe([](TForm1 &w) {
        return QVariant(QVariantList{QFontInfo(w.ComboBox1->font()).pixelSize(),
                                     w.MainMenu1->font() == QApplication::font(w.MainMenu1)});
    }) << QVariant(QVariantList{11, true});
    // The foot switch is read on this tick.
    QTest::newRow("tick runs every 100 ms") << Probe([](TForm1 &w) {
        QSignalSpy ticks(w.Timer1, &QTimer::timeout);
        // Returns at the first tick, or false after five seconds. It proves only that the timer
        // runs; the 100 ms are read from interval().
        const bool ticked = ticks.wait(5000);
        return QVariant(QVariantList{w.Timer1->interval(), ticked});
    }) << QVariant(QVariantList{100, true});
}

// Runs one probe from layout_data on a window that is shown and has reached its final size.
void MainWindowTest::layout()
{
    QFETCH(Probe, actual);
    QFETCH(QVariant, expected);
    TForm1 &w = *window_;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The start size is set once the frame is known.
    QTRY_VERIFY(layoutSettled(w));
    // Called only after the window has settled, because geometry read earlier could still be that
    // of the window before its start size was set.
    const QVariant seen = actual(w);
    // The message prints both values in full, since the lists would otherwise fail without telling
    // which element differs.
    QVERIFY2(seen == expected, qPrintable(describe(seen) + QStringLiteral("\n   expected ") + describe(expected)));
}

void MainWindowTest::menuTree()
{
    // An empty submenu marks a plain command. The name is then the action's object name; for an
    // entry with a submenu it is the object name of the QMenu.
    struct Entry {
        QString caption;
        QString name;
        QStringList submenu;
    };
    // Captions are compared character for character, ampersands and dots included, and in menu
    // order.
    const QList<Entry> expected = {
        // "&" marks the letter Alt opens it with (underlined, never shown as "&").
        {"&Add To Library", "AddToLibrary1", {}},
        {"&Save", "Save1", {}},
        {"&Font", "Font1", {}},
        {"Select &Com Port", "SelectComPort1", {"&NO COM SWITCH", "COM&1", "COM&2", "COM&3", "COM&4"}},
        {"Switch &Delay", "SwitchDelay1", {"&1 Sec.", "&2 Sec.", "&3 Sec.", "&4 Sec", "&5 Sec."}},
        {"&Help", "Help1", {}},
        {"C&ontact", "Contact1", {}},
    };
    const QList<QAction *> bar = window_->MainMenu1->actions();
    // A difference in size ends the test here, so expected[i] below stays within its list.
    QCOMPARE(bar.size(), expected.size());
    QStringList subNames;
    for (int i = 0; i < bar.size(); ++i) {
        QAction *entry = bar[i];
        QCOMPARE(entry->text(), expected[i].caption);
        QVERIFY(entry->shortcut().isEmpty());
        // No entry can carry a check mark, so the menus do not show which port or delay is in use;
        // the same is checked for the submenu items.
        QVERIFY(!entry->isCheckable());
        QMenu *menu = entry->menu();
        // Fails both when a submenu is missing and when a plain command has one.
        QCOMPARE(menu != nullptr, !expected[i].submenu.isEmpty());
        if (!menu) {
            QCOMPARE(entry->objectName(), expected[i].name);
            continue;
        }
        QCOMPARE(menu->objectName(), expected[i].name);
        QStringList captions;
        for (QAction *item : menu->actions()) {
            QVERIFY(!item->isSeparator());
            QVERIFY(item->shortcut().isEmpty());
            QVERIFY(!item->isCheckable());
            captions << item->text();
            // The names of both submenus go into one list in the order met, five ports and then
            // five delays, which is compared after the loop.
            subNames << item->objectName();
        }
        QCOMPARE(captions, expected[i].submenu);
    }
    QCOMPARE(subNames, QStringList({"NOCOMSWITCH1", "Com11", "COM21", "COM31", "COM41", "N1Sec1", "N2Sec1", "N3Sec1",
                                    "N4Sec1", "N5Sec1"}));
}

// Tab and Shift+Tab go round a ring of just two stops, the pane and the selector.
void MainWindowTest::focusAtStartAndTab()
{
    window_->show();
    // Without an active window QApplication::focusWidget returns null, so the window is activated
    // and waited for first.
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCOMPARE(QApplication::focusWidget(), window_->RichEdit1);

    QTest::keyClick(window_->RichEdit1, Qt::Key_Tab);
    QWidget *selectorFocus = QApplication::focusWidget();
    // An editable combo box may hold the focus itself or in its line edit, so either counts as the
    // selector.
    QVERIFY(selectorFocus == window_->ComboBox1 || selectorFocus->parentWidget() == window_->ComboBox1);

    // Sent to the widget that really has the focus, as found above.
    QTest::keyClick(selectorFocus, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window_->RichEdit1);

    QTest::keyClick(window_->RichEdit1, Qt::Key_Backtab, Qt::ShiftModifier);
    selectorFocus = QApplication::focusWidget();
    QVERIFY(selectorFocus == window_->ComboBox1 || selectorFocus->parentWidget() == window_->ComboBox1);
    QTest::keyClick(selectorFocus, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window_->RichEdit1);

    // Typing goes into the pane.
    QTest::keyClicks(window_->RichEdit1, "la la");
    // The exact text also shows that the Tab keys before moved the focus and put no tab character
    // into the pane.
    QCOMPARE(window_->RichEdit1->toPlainText(), QStringLiteral("la la"));
}

void MainWindowTest::fontCommand_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("nominal: OK takes the chosen font") << true;
    QTest::newRow("nominal: Cancel keeps the pane's font exactly") << false;
}

// Runs the Font command with its dialog answered by code, then compares the pane's font with the
// font before or the one chosen.
void MainWindowTest::fontCommand()
{
    QFETCH(bool, accept);
    const QFont before = window_->RichEdit1->paneFont();
    const QColor colourBefore = window_->RichEdit1->paneColor();
    const QFont selectorBefore = window_->ComboBox1->font();
    QFont chosen(QStringLiteral("Liberation Serif"));
    chosen.setPointSize(20);
    chosen.setUnderline(true);

    // Set only when a QFontDialog was found inside the dialog; answer.answered() reports on the
    // dialog as a whole, so both are checked.
    bool answered = false;
    QFont shown;
    // Must exist before trigger(): the command opens a modal dialog, and the lines after it run
    // only once something has closed that dialog.
    ModalAnswer answer(
        QStringLiteral("the Font dialog"), [this] { return window_->FontDialog1->activeDialog(); },
        [&](QDialog *dialog) {
            if (auto *fonts = dialog->findChild<QFontDialog *>()) {
                shown = fonts->currentFont();
                // Chosen in the Cancel row too, so that Cancel has a real change to throw away.
                fonts->setCurrentFont(chosen);
                answered = true;
            }
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    window_->Font1->trigger();
    QVERIFY2(answer.answered(), qPrintable(answer.report()));
    QVERIFY(answered);
    // The dialog starts from the pane's font as it is drawn.
    QCOMPARE(shown.family(), QFontInfo(before).family());
    // The pane's size before any change, which differs from the 20 chosen above, so the OK row
    // sees a true change.
    QCOMPARE(shown.pointSize(), 14);

    const QFont after = window_->RichEdit1->paneFont();
    if (accept) {
        QCOMPARE(after.family(), chosen.family());
        QCOMPARE(after.pointSize(), 20);
        QVERIFY(after.underline());
        // The document's default font is what the text is drawn with, so it has to follow the
        // pane's font and not just be reported by paneFont.
        const QFont inherited = window_->RichEdit1->document()->defaultFont();
        QCOMPARE(inherited.family(), chosen.family());
        QCOMPARE(inherited.pointSize(), 20);
        QVERIFY(inherited.underline());
    } else {
        QCOMPARE(after, before);
    }
    // The command concerns the font of the pane alone: whichever way the dialog ends, the pane's
    // colour and the selector's font stay.
    QCOMPARE(window_->RichEdit1->paneColor(), colourBefore);
    QCOMPARE(window_->ComboBox1->font(), selectorBefore);
    QVERIFY(messages_->messages.isEmpty());
}

void MainWindowTest::selectorFillingSelectsNothing()
{
    SongSelector *selector = window_->ComboBox1;
    // activated is meant for choices by the user. The checks at the end show that filling,
    // selecting by index and typing do not raise it.
    QSignalSpy chosen(selector, &QComboBox::activated);
    selector->replaceItems({"/songs/a.txt", "/songs/b.txt"});
    QCOMPARE(selector->count(), 2);
    // A plain QComboBox makes the first item current when an empty list is filled; the selector
    // must leave nothing selected.
    QCOMPARE(selector->currentIndex(), -1);
    QVERIFY(selector->currentText().isEmpty());

    selector->selectIndex(1);
    QCOMPARE(selector->currentText(), QStringLiteral("/songs/b.txt"));
    selector->appendItem("/songs/c.txt");
    // Appending keeps the present selection and does not jump to the new item.
    QCOMPARE(selector->currentIndex(), 1);
    QCOMPARE(selector->currentText(), QStringLiteral("/songs/b.txt"));

    // A path that is not UTF-8 keeps its bytes.
    const QByteArray latin1Path("/songs/caf\xe9.txt");
    selector->appendItem(latin1Path);
    QCOMPARE(selector->itemPath(3), latin1Path);
    // Four items have indexes 0 to 3, so 4 is just past the end and gives an empty path.
    QCOMPARE(selector->itemPath(4), QByteArray());

    // An index out of range clears the selection made above instead of keeping it.
    selector->selectIndex(7);
    QCOMPARE(selector->currentIndex(), -1);
    QVERIFY(selector->currentText().isEmpty());

    // Typed text never becomes an item.
    selector->show();
    selector->lineEdit()->setText(QStringLiteral("/songs/typed.txt"));
    QTest::keyClick(selector->lineEdit(), Qt::Key_Return);
    QCOMPARE(selector->count(), 4);
    // The typed text can be read back as a path although the list still has its four items.
    QCOMPARE(selector->textPath(), QByteArray("/songs/typed.txt"));
    QCOMPARE(chosen.count(), 0);
}

// The rule adds one "/" at the end unless the path already is the root, which would otherwise
// become "//".
void MainWindowTest::baseDirRule_data()
{
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nominal: a folder gets one separator") << QByteArray("/home/a/Lyrics") << QByteArray("/home/a/Lyrics/");
    QTest::newRow("boundary: the root stays the root") << QByteArray("/") << QByteArray("/");
    QTest::newRow("boundary: a short folder") << QByteArray("/a") << QByteArray("/a/");
    QTest::newRow("robustness: bytes that are not UTF-8") << QByteArray("/srv/caf\xe9") << QByteArray("/srv/caf\xe9/");
}

void MainWindowTest::baseDirRule()
{
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, expected);
    // Sets the directory directly, so the rule can be tried on paths that need not exist on this
    // machine.
    setBaseDirForTesting(current);
    appendBaseDirSeparator();
    QCOMPARE(BaseDir, expected);

    // The window's creation captured the current directory with its separator.
    resetProgramState();
    // A second window beside the one from init, built after the reset, so BaseDir must come from
    // this creation and not from the row's path.
    TForm1 window;
    // QDir::currentPath has no separator at its end for a directory other than the root, so
    // exactly one is added.
    QCOMPARE(BaseDir, QFile::encodeName(QDir::currentPath()) + '/');
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
