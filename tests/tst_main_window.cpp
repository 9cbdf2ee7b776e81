// The main window as built from its layout: geometry, colours, fonts, the
// menu tree, focus, the Font command, the selector's filling rules and the
// start-up directory rule.

#include "test_support.h"

#include "store/base_dir.h"
#include "ui/dialogs.h"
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
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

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
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<TForm1> window_;
};

void MainWindowTest::init()
{
    dir_ = std::make_unique<TempWorkDir>();
    QVERIFY(dir_->isValid());
    // Foot switch off, so no port is ever opened.
    QVERIFY(writeBytes(dir_->filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
    messages_ = std::make_unique<MessageRecorder>();
    resetProgramState();
    window_ = std::make_unique<TForm1>();
}

void MainWindowTest::cleanup()
{
    window_.reset();
    messages_.reset();
    dir_.reset();
}

void MainWindowTest::layout_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("actual");
    QTest::addColumn<QVariant>("expected");
    // Filled in layout() from the window; rows only name what is checked.
    for (const char *row : {"caption", "outer size", "pane bounds", "pane colours", "pane font", "pane behaviour",
                            "selector bounds", "selector behaviour", "window font", "timer"})
        QTest::newRow(row) << QString::fromLatin1(row) << QVariant() << QVariant();
}

void MainWindowTest::layout()
{
    QFETCH(QString, property);
    TForm1 &w = *window_;
    if (property == "caption") {
        QCOMPARE(w.windowTitle(), QStringLiteral("Chordlamp V1.0"));
        QVERIFY(!w.windowIcon().isNull());
    } else if (property == "outer size") {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The start size is set once the frame is known.
        QTRY_VERIFY(w.layoutSettled());
        QCOMPARE(w.outerWidth(), 640);
        QCOMPARE(w.outerHeight(), 480);
        QCOMPARE(w.frameGeometry().left(), 0);
    } else if (property == "pane bounds") {
        QCOMPARE(w.RichEdit1->geometry(), QRect(8, 40, 617, 385));
        QCOMPARE(w.RichEdit1->parentWidget(), w.clientContent());
    } else if (property == "pane colours") {
        QCOMPARE(w.RichEdit1->palette().color(QPalette::Base), QColor(Qt::black));
        QCOMPARE(w.RichEdit1->paneColor(), QColor(Qt::yellow));
    } else if (property == "pane font") {
        const QFont font = w.RichEdit1->paneFont();
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        QCOMPARE(font.pixelSize(), 19);
        QVERIFY(!font.bold() && !font.italic() && !font.underline() && !font.strikeOut());
        // Arial resolves to its metric-compatible stand-in.
        QCOMPARE(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(w.RichEdit1->document()->defaultFont(), font);
    } else if (property == "pane behaviour") {
        QCOMPARE(w.RichEdit1->lineWrapMode(), QTextEdit::WidgetWidth);
        QCOMPARE(w.RichEdit1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(w.RichEdit1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(w.RichEdit1->tabChangesFocus());
        QVERIFY(!w.RichEdit1->isReadOnly());
        QVERIFY(w.RichEdit1->acceptRichText());
        QVERIFY(w.RichEdit1->toPlainText().isEmpty());
        QCOMPARE(w.RichEdit1->frameShadow(), QFrame::Sunken);
    } else if (property == "selector bounds") {
        QCOMPARE(w.ComboBox1->geometry(), QRect(8, 8, 609, 21));
    } else if (property == "selector behaviour") {
        QVERIFY(w.ComboBox1->isEditable());
        QCOMPARE(w.ComboBox1->maxVisibleItems(), 8);
        QCOMPARE(w.ComboBox1->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(w.ComboBox1->count(), 0);
        QCOMPARE(w.ComboBox1->currentIndex(), -1);
        QCOMPARE(w.ComboBox1->font(), w.clientContent()->font());
    } else if (property == "window font") {
        const QFont font = w.clientContent()->font();
        QCOMPARE(font.family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(font.pixelSize(), 11);
        // The menu bar keeps the desktop's own font.
        QVERIFY(w.MainMenu1->font() != font);
    } else if (property == "timer") {
        QCOMPARE(w.Timer1->interval(), 100);
        QVERIFY(w.Timer1->isActive());
    }
}

void MainWindowTest::menuTree()
{
    struct Entry {
        QString caption;
        QString name;
        QStringList submenu;
    };
    const QList<Entry> expected = {
        {"Add To Library", "AddToLibrary1", {}},
        {"Save", "Save1", {}},
        {"Font", "Font1", {}},
        {"Select Com Port", "SelectComPort1", {"NO COM SWITCH", "COM1", "COM2", "COM3", "COM4"}},
        {"Switch Delay", "SwitchDelay1", {"1 Sec.", "2 Sec.", "3 Sec.", "4 Sec", "5 Sec."}},
        {"Help", "Help1", {}},
        {"Contact", "Contact1", {}},
    };
    const QList<QAction *> bar = window_->MainMenu1->actions();
    QCOMPARE(bar.size(), expected.size());
    QStringList subNames;
    for (int i = 0; i < bar.size(); ++i) {
        QAction *entry = bar[i];
        QCOMPARE(entry->text(), expected[i].caption);
        QVERIFY(entry->shortcut().isEmpty());
        QVERIFY(!entry->isCheckable());
        QMenu *menu = entry->menu();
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
            subNames << item->objectName();
        }
        QCOMPARE(captions, expected[i].submenu);
    }
    QCOMPARE(subNames, QStringList({"NOCOMSWITCH1", "Com11", "COM21", "COM31", "COM41", "N1Sec1", "N2Sec1", "N3Sec1",
                                    "N4Sec1", "N5Sec1"}));
}

void MainWindowTest::focusAtStartAndTab()
{
    window_->show();
    QApplication::setActiveWindow(window_.get());
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCOMPARE(QApplication::focusWidget(), window_->RichEdit1);

    QTest::keyClick(window_->RichEdit1, Qt::Key_Tab);
    QWidget *selectorFocus = QApplication::focusWidget();
    QVERIFY(selectorFocus == window_->ComboBox1 || selectorFocus->parentWidget() == window_->ComboBox1);

    QTest::keyClick(selectorFocus, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window_->RichEdit1);

    QTest::keyClick(window_->RichEdit1, Qt::Key_Backtab, Qt::ShiftModifier);
    selectorFocus = QApplication::focusWidget();
    QVERIFY(selectorFocus == window_->ComboBox1 || selectorFocus->parentWidget() == window_->ComboBox1);
    QTest::keyClick(selectorFocus, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window_->RichEdit1);

    // Typing goes into the pane.
    QTest::keyClicks(window_->RichEdit1, "la la");
    QCOMPARE(window_->RichEdit1->toPlainText(), QStringLiteral("la la"));
}

void MainWindowTest::fontCommand_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("nominal: OK takes the chosen font") << true;
    QTest::newRow("nominal: Cancel keeps the pane's font exactly") << false;
}

void MainWindowTest::fontCommand()
{
    QFETCH(bool, accept);
    const QFont before = window_->RichEdit1->paneFont();
    const QColor colourBefore = window_->RichEdit1->paneColor();
    const QFont selectorBefore = window_->ComboBox1->font();
    QFont chosen(QStringLiteral("Liberation Serif"));
    chosen.setPointSize(20);
    chosen.setUnderline(true);

    bool answered = false;
    QFont shown;
    connect(window_->FontDialog1, &FontDialog::opened, this, [&] {
        QTimer::singleShot(0, this, [&] {
            QDialog *dialog = window_->FontDialog1->activeDialog();
            if (!dialog)
                return;
            if (auto *fonts = dialog->findChild<QFontDialog *>()) {
                shown = fonts->currentFont();
                fonts->setCurrentFont(chosen);
                answered = true;
            }
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    });
    window_->Font1->trigger();
    QVERIFY(answered);
    // The dialog starts from the pane's font as it is drawn.
    QCOMPARE(shown.family(), QFontInfo(before).family());
    QCOMPARE(shown.pointSize(), 14);

    const QFont after = window_->RichEdit1->paneFont();
    if (accept) {
        QCOMPARE(after.family(), chosen.family());
        QCOMPARE(after.pointSize(), 20);
        QVERIFY(after.underline());
        const QFont inherited = window_->RichEdit1->document()->defaultFont();
        QCOMPARE(inherited.family(), chosen.family());
        QCOMPARE(inherited.pointSize(), 20);
        QVERIFY(inherited.underline());
    } else {
        QCOMPARE(after, before);
    }
    QCOMPARE(window_->RichEdit1->paneColor(), colourBefore);
    QCOMPARE(window_->ComboBox1->font(), selectorBefore);
    QVERIFY(messages_->messages.isEmpty());
}

void MainWindowTest::selectorFillingSelectsNothing()
{
    SongSelector *selector = window_->ComboBox1;
    QSignalSpy chosen(selector, &QComboBox::activated);
    selector->replaceItems({"/songs/a.txt", "/songs/b.txt"});
    QCOMPARE(selector->count(), 2);
    QCOMPARE(selector->currentIndex(), -1);
    QVERIFY(selector->currentText().isEmpty());

    selector->selectIndex(1);
    QCOMPARE(selector->currentText(), QStringLiteral("/songs/b.txt"));
    selector->appendItem("/songs/c.txt");
    QCOMPARE(selector->currentIndex(), 1);
    QCOMPARE(selector->currentText(), QStringLiteral("/songs/b.txt"));

    // A path that is not UTF-8 keeps its bytes.
    const QByteArray latin1Path("/songs/caf\xe9.txt");
    selector->appendItem(latin1Path);
    QCOMPARE(selector->itemPath(3), latin1Path);
    QCOMPARE(selector->itemPath(4), QByteArray());

    selector->selectIndex(7);
    QCOMPARE(selector->currentIndex(), -1);
    QVERIFY(selector->currentText().isEmpty());

    // Typed text never becomes an item.
    selector->show();
    selector->lineEdit()->setText(QStringLiteral("/songs/typed.txt"));
    QTest::keyClick(selector->lineEdit(), Qt::Key_Return);
    QCOMPARE(selector->count(), 4);
    QCOMPARE(selector->textPath(), QByteArray("/songs/typed.txt"));
    QCOMPARE(chosen.count(), 0);
}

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
    BaseDir = current;
    appendBaseDirSeparator();
    QCOMPARE(BaseDir, expected);

    // The window's creation captured the current directory with its separator.
    resetProgramState();
    TForm1 window;
    QCOMPARE(BaseDir, QFile::encodeName(QDir::currentPath()) + '/');
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
