// A set played from the foot: the cue at a song's end or top that offers the
// next or previous song, the step that loads it, a held page key paced like
// the foot switch held down, and the set arranged from the selector's
// context menu.

#include "test_support.h"

#include "store/song_library.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/set_cue.h"
#include "ui/song_selector.h"
#include "ui/stage_clock_testing.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

const QStringList SongNames{"Amazing Grace", "long.song", "Home on the Range"};

// The settings with the foot switch off and a switch delay of 1 s.
constexpr char Settings[] = "0\r\n1\r\n0\r\n";

QString songText(int index)
{
    if (index == 1) {
        QStringList lines;
        for (int i = 1; i <= 120; ++i)
            lines << QStringLiteral("Verse line %1 of the long song").arg(i);
        return lines.join('\n');
    }
    return QStringLiteral("%1\nfirst line\nsecond line").arg(SongNames.at(index));
}

} // namespace

class PlayingASetTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepThroughTheSet_data();
    void stepThroughTheSet();
    void cueGoesAway_data();
    void cueGoesAway();
    void unsavedEditsKeepTheSong();
    void heldKeyIsPaced_data();
    void heldKeyIsPaced();
    void onlyFreshPressesCount_data();
    void onlyFreshPressesCount();
    void arrangeTheSet_data();
    void arrangeTheSet();
    void removingTheLastSongLeavesNothingToSave();
    void arrangeMenuOpens_data();
    void arrangeMenuOpens();

private:
    // Starts the window with song `shown` chosen.
    void start(int shown);
    // One press of a page key in the pane (down: Page Down), fresh or an
    // auto-repeat, at the stage clock's `at` milliseconds; the event loop
    // then runs what it queued.
    void press(bool down, qint64 at, bool autoRepeat = false);
    QByteArray settingsLine3() const;
    QString songPath(int index) const;

    std::unique_ptr<TempWorkDir> dir_;
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<TForm1> window_;
    qint64 now_ = 0;
};

void PlayingASetTest::init()
{
    dir_ = std::make_unique<TempWorkDir>();
    QVERIFY(dir_->isValid());
    QByteArray library;
    for (int i = 0; i < SongNames.size(); ++i) {
        QVERIFY(writeBytes(songPath(i), songText(i).toUtf8()));
        library += QFile::encodeName(songPath(i)) + "\r\n";
    }
    QVERIFY(writeBytes(dir_->filePath("songlist.ini"), library));
    messages_ = std::make_unique<MessageRecorder>();
    now_ = 100'000;
    setStageClockForTesting([this] { return now_; });
}

void PlayingASetTest::cleanup()
{
    window_.reset();
    setStageClockForTesting({});
    messages_.reset();
    dir_.reset();
}

QString PlayingASetTest::songPath(int index) const
{
    return dir_->filePath(SongNames.at(index) + ".txt");
}

void PlayingASetTest::start(int shown)
{
    QByteArray settings(Settings);
    settings.replace("\r\n0\r\n", "\r\n" + QByteArray::number(shown) + "\r\n");
    QVERIFY(writeBytes(dir_->filePath("cfg.cfg"), settings));
    resetProgramState();
    window_ = std::make_unique<TForm1>();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QCOMPARE(window_->ComboBox1->currentIndex(), shown);
}

void PlayingASetTest::press(bool down, qint64 at, bool autoRepeat)
{
    now_ = at;
    const Qt::Key key = down ? Qt::Key_PageDown : Qt::Key_PageUp;
    // A fresh press follows the key's release; a held key's repeats do not.
    if (!autoRepeat) {
        QKeyEvent released(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window_->RichEdit1, &released);
    }
    QKeyEvent pressed(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(window_->RichEdit1, &pressed);
    QCoreApplication::processEvents();
}

QByteArray PlayingASetTest::settingsLine3() const
{
    return readBytes(dir_->filePath("cfg.cfg")).split('\n').value(2).trimmed();
}

// Each row: the song shown, the key, and what the first step shows; a second
// step before the switch delay has passed changes nothing, one after it loads
// the song named (or, at an end of the list, still nothing).
void PlayingASetTest::stepThroughTheSet_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QString>("cue");
    QTest::addColumn<int>("loaded");
    QTest::newRow("nominal: Page Down at a song that fits") << 0 << true << "Next: long.song (step again)" << 1;
    QTest::newRow("nominal: Page Up at a song's top") << 2 << false << "Previous: long.song (step again)" << 1;
    QTest::newRow("boundary: Page Down at the last song") << 2 << true << "End of the list" << 2;
    QTest::newRow("boundary: Page Up at the first song") << 0 << false << "Start of the list" << 0;
}

void PlayingASetTest::stepThroughTheSet()
{
    QFETCH(int, shown);
    QFETCH(bool, down);
    QFETCH(QString, cue);
    QFETCH(int, loaded);
    start(shown);
    const QString before = window_->RichEdit1->toPlainText();

    press(down, now_);
    QCOMPARE(window_->setCue()->text(), cue);
    // The cue is over the pane, never in its text.
    QCOMPARE(window_->RichEdit1->toPlainText(), before);
    auto *label = window_->RichEdit1->findChild<QLabel *>(QStringLiteral("setCue"));
    QVERIFY(label && label->isVisible());
    QCOMPARE(label->accessibleName(), cue);

    // One press never changes the song, nor a second inside the delay.
    press(down, now_ + 999);
    QCOMPARE(window_->ComboBox1->currentIndex(), shown);
    QCOMPARE(window_->RichEdit1->toPlainText(), before);
    QCOMPARE(window_->setCue()->text(), cue);

    press(down, now_ + 1);
    QTRY_COMPARE(window_->ComboBox1->currentIndex(), loaded);
    QCOMPARE(window_->RichEdit1->toPlainText(), songText(loaded));
    QCOMPARE(settingsLine3(), QByteArray::number(loaded));
    if (loaded != shown) {
        // As a choice in the selector: from the top, the focus in the pane,
        // the selector naming the file Save writes.
        QCOMPARE(window_->RichEdit1->verticalScrollBar()->value(), 0);
        QCOMPARE(window_->RichEdit1->textCursor().position(), 0);
        QCOMPARE(window_->focusWidget(), window_->RichEdit1);
        QCOMPARE(window_->ComboBox1->textPath(), QFile::encodeName(songPath(loaded)));
        QCOMPARE(window_->setCue()->text(), QString());
    } else {
        QCOMPARE(window_->setCue()->text(), cue);
    }
    QCOMPARE(messages_->texts(), QStringList());
}

void PlayingASetTest::cueGoesAway_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("nominal: the page moves back") << "page up";
    QTest::newRow("nominal: the player types") << "type";
    QTest::newRow("nominal: another song is chosen") << "choose";
}

void PlayingASetTest::cueGoesAway()
{
    QFETCH(QString, action);
    start(1);
    // The long song: turns move the page, and no cue shows, until its end.
    int turns = 0;
    while (window_->setCue()->text().isEmpty() && turns < 100) {
        press(true, now_ + 10);
        ++turns;
    }
    QVERIFY(turns > 2);
    QCOMPARE(window_->setCue()->text(), QStringLiteral("Next: Home on the Range (step again)"));

    if (action == QLatin1String("page up")) {
        press(false, now_ + 10);
    } else if (action == QLatin1String("type")) {
        QTest::keyClicks(window_->RichEdit1, QStringLiteral("x"));
    } else {
        window_->ComboBox1->setCurrentIndex(0);
        emit window_->ComboBox1->activated(0);
    }
    QCOMPARE(window_->setCue()->text(), QString());
    // Offered afresh, the step waits its delay again.
    if (action == QLatin1String("page up")) {
        press(true, now_ + 5000);
        press(true, now_ + 10);
        QCOMPARE(window_->ComboBox1->currentIndex(), 1);
    }
}

void PlayingASetTest::unsavedEditsKeepTheSong()
{
    start(0);
    const QByteArray file = readBytes(songPath(0));
    QTest::keyClicks(window_->RichEdit1, QStringLiteral("new words"));
    press(true, now_);
    QCOMPARE(window_->setCue()->text(), QStringLiteral("Unsaved changes: Save first"));
    press(true, now_ + 5000);
    QCOMPARE(window_->ComboBox1->currentIndex(), 0);
    QVERIFY(window_->RichEdit1->toPlainText().contains(QStringLiteral("new words")));
    // Nothing was saved without Save.
    QCOMPARE(readBytes(songPath(0)), file);

    // Saved, the next step offers the next song again.
    window_->Save1->trigger();
    QVERIFY(readBytes(songPath(0)).contains("new words"));
    press(true, now_ + 10);
    QCOMPARE(window_->setCue()->text(), QStringLiteral("Next: long.song (step again)"));
    press(true, now_ + 1000);
    QTRY_COMPARE(window_->ComboBox1->currentIndex(), 1);
}

// Each row: presses of Page Down (time in ms, auto-repeat or fresh) and the
// pages turned after each. A held key turns one page, then at most one more
// per switch delay (1 s here); a fresh press always turns at once.
void PlayingASetTest::heldKeyIsPaced_data()
{
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<bool>>("repeats");
    QTest::addColumn<QList<int>>("pages");
    QTest::newRow("nominal: held, repeats every 30 ms for 1.2 s")
        << QList<int>{0, 500, 530, 560, 990, 1000, 1030, 1200} << QList<bool>{false, true, true, true, true, true, true, true}
        << QList<int>{1, 1, 1, 1, 1, 2, 2, 2};
    QTest::newRow("nominal: fresh presses turn at once") << QList<int>{0, 100, 200} << QList<bool>{false, false, false}
                                                          << QList<int>{1, 2, 3};
    QTest::newRow("boundary: a fresh press inside a held key's delay") << QList<int>{0, 500, 600, 900}
                                                                       << QList<bool>{false, true, false, true}
                                                                       << QList<int>{1, 1, 2, 2};
}

void PlayingASetTest::heldKeyIsPaced()
{
    QFETCH(QList<int>, times);
    QFETCH(QList<bool>, repeats);
    QFETCH(QList<int>, pages);
    start(1);
    QScrollBar *bar = window_->RichEdit1->verticalScrollBar();
    QList<int> tops{bar->value()};
    const qint64 start = now_;
    for (int i = 0; i < times.size(); ++i) {
        press(true, start + times.at(i), repeats.at(i));
        if (bar->value() != tops.last())
            tops << bar->value();
        QVERIFY2(tops.size() - 1 == pages.at(i), qPrintable(QStringLiteral("after press %1").arg(i)));
    }
}

// Each row: Escape events reaching the pane (release or press, the X
// server's time stamp, auto-repeat flag) and whether the last press counts
// as a fresh one, the only kind that ends the gig. The server sends a held
// key's repeats as a release and a press with one time stamp; Qt flags them
// as repeats only when it finds the pair already queued.
void PlayingASetTest::onlyFreshPressesCount_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("fresh");
    QTest::newRow("nominal: a press") << "press 1000" << true;
    QTest::newRow("nominal: flagged as a repeat") << "press 1000 repeat" << false;
    QTest::newRow("robustness: a release and a press at one moment, unflagged") << "release 1000, press 1000" << false;
    QTest::newRow("nominal: released, pressed again later") << "press 900, release 1000, press 1200" << true;
    QTest::newRow("boundary: keys made by the program carry no time") << "release 0, press 0" << true;
    QTest::newRow("robustness: held since a press in another window, its repeats reach the pane")
        << "elsewhere press 900, press 1500" << false;
    QTest::newRow("nominal: pressed elsewhere, released, then pressed in the pane")
        << "elsewhere press 900, elsewhere release 1000, press 1500" << true;
}

void PlayingASetTest::onlyFreshPressesCount()
{
    QFETCH(QString, events);
    QFETCH(bool, fresh);
    start(0);
    bool lastFresh = false;
    window_->RichEdit1->onKeyDown = [&](int &, Qt::KeyboardModifiers) { lastFresh = window_->RichEdit1->keyIsFreshPress(); };
    // "elsewhere": the event goes to the song selector's field, as to a
    // message box that closes on the press.
    for (const QString &event : events.split(QStringLiteral(", "))) {
        QStringList parts = event.split(' ');
        QWidget *target = window_->RichEdit1;
        if (parts.at(0) == QLatin1String("elsewhere")) {
            target = window_->ComboBox1->lineEdit();
            parts.removeFirst();
        }
        const bool press = parts.at(0) == QLatin1String("press");
        QKeyEvent key(press ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(),
                      parts.size() > 2);
        key.setTimestamp(parts.at(1).toULongLong());
        QCoreApplication::sendEvent(target, &key);
    }
    QCOMPARE(lastFresh, fresh);
}

// Each row: the action on the song shown, what songlist.ini then lists (by
// song number), the song then shown, and the pane's song.
void PlayingASetTest::arrangeTheSet_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<int>("shownAfter");
    QTest::addColumn<int>("paneSong");
    QTest::newRow("nominal: move up") << 1 << "up" << QList<int>{1, 0, 2} << 0 << 1;
    QTest::newRow("nominal: move down") << 1 << "down" << QList<int>{0, 2, 1} << 2 << 1;
    QTest::newRow("boundary: move up the first song") << 0 << "up" << QList<int>{0, 1, 2} << 0 << 0;
    QTest::newRow("boundary: move down the last song") << 2 << "down" << QList<int>{0, 1, 2} << 2 << 2;
    QTest::newRow("nominal: remove, the next song shows") << 1 << "remove" << QList<int>{0, 2} << 1 << 2;
    QTest::newRow("boundary: remove the last song, the one before shows") << 2 << "remove" << QList<int>{0, 1} << 1 << 1;
}

void PlayingASetTest::arrangeTheSet()
{
    QFETCH(int, shown);
    QFETCH(QString, action);
    QFETCH(QList<int>, order);
    QFETCH(int, shownAfter);
    QFETCH(int, paneSong);
    start(shown);
    const QStringList before = filesBelow(dir_->path());
    SongSelector *selector = window_->ComboBox1;
    QAction *item = action == QLatin1String("up")     ? selector->MoveUp1
                    : action == QLatin1String("down") ? selector->MoveDown1
                                                      : selector->RemoveFromLibrary1;
    item->trigger();

    QByteArray library;
    QStringList items;
    for (int song : order) {
        library += QFile::encodeName(songPath(song)) + "\r\n";
        items << songPath(song);
    }
    QCOMPARE(readBytes(dir_->filePath("songlist.ini")), library);
    QCOMPARE(selector->count(), items.size());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(selector->itemText(i), items.at(i));
    QCOMPARE(selector->currentIndex(), shownAfter);
    QCOMPARE(settingsLine3(), QByteArray::number(shownAfter));
    QCOMPARE(window_->RichEdit1->toPlainText(), songText(paneSong));
    QCOMPARE(selector->textPath(), QFile::encodeName(songPath(paneSong)));
    // No lyric file is ever deleted, and no temporary file is left behind.
    QCOMPARE(filesBelow(dir_->path()), before);
    QCOMPARE(messages_->texts(), QStringList());
}

void PlayingASetTest::removingTheLastSongLeavesNothingToSave()
{
    QVERIFY(writeBytes(dir_->filePath("songlist.ini"), QFile::encodeName(songPath(0)) + "\r\n"));
    start(0);
    const QByteArray song = readBytes(songPath(0));
    window_->ComboBox1->RemoveFromLibrary1->trigger();
    QCOMPARE(readBytes(dir_->filePath("songlist.ini")), QByteArray());
    QCOMPARE(window_->ComboBox1->count(), 0);
    QCOMPARE(window_->RichEdit1->toPlainText(), QString());
    window_->Save1->trigger();
    QCOMPARE(readBytes(songPath(0)), song);
    // A step at the empty pane offers nothing.
    press(true, now_);
    QCOMPARE(window_->setCue()->text(), QStringLiteral("End of the list"));
    QCOMPARE(messages_->texts(), QStringList());
}

void PlayingASetTest::arrangeMenuOpens_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("nominal: right click in the text field") << "mouse";
    QTest::newRow("nominal: the Menu key") << "menu key";
    QTest::newRow("nominal: Shift+F10") << "shift f10";
}

void PlayingASetTest::arrangeMenuOpens()
{
    QFETCH(QString, how);
    start(0);
    SongSelector *selector = window_->ComboBox1;
    QLineEdit *field = selector->lineEdit();
    if (how == QLatin1String("mouse")) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field, &click);
    } else if (how == QLatin1String("menu key")) {
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), field->mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(field, &key);
    } else {
        QTest::keyClick(field, Qt::Key_F10, Qt::ShiftModifier);
    }
    QMenu *menu = selector->arrangeMenu();
    QTRY_VERIFY(menu->isVisible());
    QStringList captions;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            captions << action->text().remove('&') + (action->isEnabled() ? "" : " (off)");
    QCOMPARE(captions, (QStringList{"Move Up (off)", "Move Down", "Remove From Library"}));
    menu->close();
}

QTEST_MAIN(PlayingASetTest)
#include "tst_playing_a_set.moc"
