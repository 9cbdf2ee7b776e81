/*
 * Drives the real main window to check what the Help and Contact pages do to the pane and, above
 * all, to the song's file. Each test row gets a new work directory and window from init(); rows
 * that need a song write its file and then rebuild the window through reopenWithSong(), because
 * the song list is read at start-up. The tests trigger menu actions and send key events to the
 * pane, then compare its text and caret and the bytes on disk. The rule they pin down is that a
 * page belongs to the program until the player types into it, and only then does Save write it
 * over the song still named in the selector.
 */
#include "platform/message_boxes.h"
#include "store/lyric_file.h"
#include "store/settings.h"
#include "store/song_library.h"
#include "support/test_support.h"
#include "ui/help_pages.h"
#include "ui/lyrics_pane.h"
#include "ui/main_window.h"
#include "ui/song_selector.h"

#include <QAbstractItemView>
#include <QFile>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

namespace {

// The help page's nine lines word for word: each paragraph one line, the
// double spaces between sentences and the space ending line 7 included.
const QStringList HelpLines = {
    QStringLiteral("This is a very simple application to allow musicians to display song lyrics while they are "
                   "playing and keep their hands free by using a foot switch to turn the pages."),
    QStringLiteral(" "),
    QStringLiteral("There are no lyrics included with the app. so you have to hunt them down on the net.  When you "
                   "get a bunch, save them to a text file (*.txt) and include that file in which-ever folder you "
                   "have this app. in.  Go up to the \"Add to Library\" menu item and find your text file. That's "
                   "it.  Your file should be displayed and included in the drop down box at the top so you can "
                   "just click it next time."),
    QStringLiteral(" "),
    QStringLiteral("In order to use the foot-switch option, first you have to have a foot switch.  It is a "
                   "no-brainer to build.  If you don't want to build it, send me money and I'll build it for you.  "
                   "But... all you have to do is go to your local electronics store such as Radio Shack and ask the "
                   "nice sales person for a female db9 connector to go to a COM port.  Buy some phone wire (20 ft.) "
                   "and a normally open momentary contact switch.  Solder two different colored wires on one end of "
                   "the phone wire to pins 2 & 3 respectively of the db9 connector.  Mount the momentary contact "
                   "switch in whatever housing you won't mind stepping on, and then solder the other end of the "
                   "wires you selected to the switch contacts.  Now when you step on the switch, pins 2&3 will be "
                   "crossed and that is what we want."),
    QStringLiteral(" "),
    QStringLiteral("Connect your db9 connector to one of the COM ports at the back of your computer and then "
                   "select \"Select COM Port\" from the menu.  Select the COM port you are using, if you pick the "
                   "wrong one it will just give you an error message.  Select a text file from the drop down menu "
                   "and try your switch. The pages should advance when you press on the foot switch. "),
    QStringLiteral(" "),
    QStringLiteral("The \"Switch Delay\" menu item lets you select the time interval before the app. will accept "
                   "the next foot-switch command.  This keeps you from flipping too many pages all at once."),
};

// The contact line word for word, address included.
const QString ContactLine =
    QStringLiteral("Questions? Comments? Naked Lady Pictures? Address to contact@chordlamp.invalid");

// The pane's lines as the document holds them, one per paragraph.
QStringList paneLines(const LyricsPane *pane)
{
    // A block's text leaves out its paragraph break, so text that ends in a break yields one more,
    // empty entry at the end of the list.
    QStringList lines;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

// True when some text in the pane carries a size or colour of its own
// instead of showing in the pane's font and colour.
bool carriesOwnFormat(const LyricsPane *pane)
{
    // Walks the runs of equal format inside each paragraph; an empty paragraph has no runs and so
    // cannot make the result true.
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // hasProperty() is true only for a property set on the run itself. Text that merely
            // shows in the document's default font reports none, which is the difference this
            // check needs.
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.hasProperty(QTextFormat::FontPixelSize) || format.hasProperty(QTextFormat::FontPointSize)
                || format.hasProperty(QTextFormat::ForegroundBrush))
                return true;
        }
    return false;
}

// Fills the pane with text in a format of its own, as a loaded song may be.
void showFormattedLyrics(LyricsPane *pane)
{
    // The first paragraph gets a size and a colour, the second gets neither. With the caret moved
    // to the start it stands in the formatted run, so text inserted in the caret's format would
    // take on the red 30 px style, and carriesOwnFormat() would notice.
    pane->setHtml(QStringLiteral("<p><span style=\"font-size:30px; color:#ff0000\">Verse one</span></p><p>Chorus</p>"));
    pane->moveCursor(QTextCursor::Start);
}

} // namespace

// Fixture around one work directory and one window. Each test slot reads its rows from the slot of
// the same name ending in _data, and init() and cleanup() run around every row.
class TestPages : public QObject
{
    Q_OBJECT

private:
    // Declared before window_, so member destruction, which runs in reverse order, also takes the
    // window down first.
    std::unique_ptr<TempWorkDir> dir_;
    std::unique_ptr<TForm1> window_;

    // Opens the window afresh on a library of one song, chosen last time: the
    // start-up loads the library, selects the song and shows it.
    void reopenWithSong(const QByteArray &songPath)
    {
        // The old window goes before the song list is rewritten and the state reset, so no window
        // lives across the change.
        window_.reset();
        // cfg.cfg is still the one init() wrote. Its third line, 0, is the index of the song to
        // select, here the only one. The path is already encoded as file name bytes.
        QVERIFY(writeBytes(dir_->filePath("songlist.ini"), songPath + "\r\n"));
        resetProgramState();
        window_ = std::make_unique<TForm1>();
        window_->show();
    }

private slots:
    void init()
    {
        // The directory comes first, since the settings file must be in place before the window is
        // built.
        dir_ = std::make_unique<TempWorkDir>();
        QVERIFY(dir_->isValid());
        // No port selected and an empty library: the window starts idle.
        QVERIFY(writeBytes(dir_->filePath("cfg.cfg"), "0\r\n3\r\n0\r\n"));
        resetProgramState();
        window_ = std::make_unique<TForm1>();
        window_->show();
    }

    void cleanup()
    {
        // The window is destroyed while the directory it works in still exists.
        window_.reset();
        dir_.reset();
    }

    void helpPage_data()
    {
        // Names what the pane shows before Help is chosen. The null string matches no branch in
        // helpPage(), so that row keeps the pane as the window started.
        QTest::addColumn<QString>("before");
        QTest::newRow("nominal: empty pane") << QString();
        QTest::newRow("nominal: over formatted lyrics") << QStringLiteral("lyrics");
        QTest::newRow("repeat: help twice") << QStringLiteral("help");
        QTest::newRow("sequence: help after contact") << QStringLiteral("contact");
    }

    void helpPage()
    {
        // Whatever came before, Help must replace it whole: a second Help must not append to the
        // first, and no earlier format may leak into the page.
        QFETCH(QString, before);
        TForm1 &window = *window_;
        if (before == "lyrics")
            showFormattedLyrics(window.RichEdit1);
        else if (before == "help")
            window.Help1->trigger();
        else if (before == "contact")
            window.Contact1->trigger();

        window.Help1->trigger();

        // Nine lines, each followed by a line break.
        const QStringList lines = paneLines(window.RichEdit1);
        // The ninth break opens a tenth, empty paragraph, hence 10 entries with an empty last one.
        // The size is checked before the loop indexes entries 0 to 8.
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.last(), QString());
        for (int line = 0; line < 9; ++line)
            QCOMPARE(lines[line], HelpLines[line]);

        // Help leaves the caret in front of its first line, while Contact leaves it behind its
        // text. The rows that type into a page depend on this difference.
        const QTextCursor caret = window.RichEdit1->textCursor();
        QCOMPARE(caret.position(), 0);
        QVERIFY(!caret.hasSelection());
        QVERIFY(!carriesOwnFormat(window.RichEdit1));
        // Runs without a format of their own show in the document's default font, so this
        // comparison completes the one above: together they show the page in the pane's font.
        QCOMPARE(window.RichEdit1->document()->defaultFont(), window.RichEdit1->paneFont());
    }

    void contactLine_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("sequence: contact after help") << QStringLiteral("help");
        QTest::newRow("nominal: over formatted lyrics") << QStringLiteral("lyrics");
        QTest::newRow("nominal: empty pane") << QString();
    }

    void contactLine()
    {
        // The Contact page must replace the earlier text too, so the whole pane is compared and
        // not just its end.
        QFETCH(QString, before);
        TForm1 &window = *window_;
        if (before == "help")
            window.Help1->trigger();
        else if (before == "lyrics")
            showFormattedLyrics(window.RichEdit1);

        window.Contact1->trigger();

        // toPlainText() gives each paragraph break as one newline, so the expected text is the
        // line and a single break.
        const QString expected = ContactLine + QLatin1Char('\n');
        QCOMPARE(window.RichEdit1->toPlainText(), expected);
        // The caret stands behind the line and its break.
        const QTextCursor caret = window.RichEdit1->textCursor();
        // A break counts as one position like any character, so the end of the text equals its
        // length. The cast gives both sides of the comparison the same type.
        QCOMPARE(caret.position(), int(expected.size()));
        QVERIFY(!caret.hasSelection());
        QVERIFY(!carriesOwnFormat(window.RichEdit1));
    }

    void touchesOnlyThePane_data()
    {
        QTest::addColumn<bool>("help");
        QTest::newRow("help over edited lyrics") << true;
        QTest::newRow("contact over edited lyrics") << false;
    }

    void touchesOnlyThePane()
    {
        // The same steps run for both pages; the flag only picks the menu action.
        QFETCH(bool, help);
        // Created before the window is reopened, so messages raised during start-up are recorded
        // as well.
        MessageRecorder messages;

        const QByteArray song = "Verse one\r\nChorus\r\n";
        const QByteArray songPath = QFile::encodeName(dir_->filePath("song.txt"));
        const QByteArray library = songPath + "\r\n";
        // The same bytes init() wrote, so the later comparison shows that neither the start-up nor
        // the page changed the settings file.
        const QByteArray settings = "0\r\n3\r\n0\r\n";
        QVERIFY(writeBytes(dir_->filePath("song.txt"), song));
        reopenWithSong(songPath);
        TForm1 &window = *window_;
        QCOMPARE(window.ComboBox1->currentIndex(), 0);

        // The song shown and edited by typing, not saved.
        window.RichEdit1->setPlainText(QString::fromUtf8(song));
        window.RichEdit1->setFocus();
        // The typed word goes behind the final line break and makes the text an unsaved edit.
        window.RichEdit1->moveCursor(QTextCursor::End);
        QTest::keyClicks(window.RichEdit1, QStringLiteral("Bridge"));
        // Proves that the keys reached the pane. Without it, the check that the word is gone would
        // pass even if it had never been typed.
        QVERIFY(window.RichEdit1->toPlainText().endsWith(QStringLiteral("Bridge")));

        (help ? window.Help1 : window.Contact1)->trigger();

        // The edit vanishes from the pane, and the next checks show that it was not quietly
        // written to the song or to either list.
        QVERIFY(!window.RichEdit1->toPlainText().contains(QStringLiteral("Bridge")));
        QCOMPARE(readBytes(dir_->filePath("song.txt")), song);
        QCOMPARE(readBytes(dir_->filePath("songlist.ini")), library);
        QCOMPARE(readBytes(dir_->filePath("cfg.cfg")), settings);
        // The lists in memory hold the lines without their line breaks, unlike the files compared
        // above.
        QCOMPARE(SongList, LineList{songPath});
        QCOMPARE(SettingsList, (LineList{"0", "3", "0"}));
        QCOMPARE(window.ComboBox1->count(), 1);
        QCOMPARE(window.ComboBox1->currentIndex(), 0);
        QCOMPARE(window.ComboBox1->textPath(), songPath);
        QVERIFY(messages.messages.isEmpty());
        // A page stays editable; the tests that type into one rely on it.
        QVERIFY(!window.RichEdit1->isReadOnly());
    }

    void saveLeavesTheSongAloneWhileAPageShows_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("then");
        // The bytes expected in the song file after Save. Where the page was not typed into, they
        // are the song's own, unchanged.
        QTest::addColumn<QByteArray>("saved");

        const QByteArray song = "Verse one\r\nChorus\r\n";
        // The pane holds plain breaks, but the file gets a carriage return and line feed for each,
        // the last line included.
        const QByteArray help = HelpLines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        const QByteArray contact = ContactLine.toUtf8() + "\r\n";
        QTest::newRow("regression: Save after Help writes nothing") << "help" << QString() << song;
        QTest::newRow("regression: Save after Contact writes nothing") << "contact" << QString() << song;
        // A new font and a new size lay the page out again without changing its text, and that
        // must not count as typing by the player.
        QTest::newRow("robustness: a new font and size keep the page the program's")
            << "help" << "font and resize" << song;
        QTest::newRow("robustness: undo after Help leaves the song alone") << "help" << "undo" << song;
        // The added word stands in front here and behind in the Contact row, following where each
        // page leaves the caret.
        QTest::newRow("nominal: typed into the Help page, the text is the player's")
            << "help" << "type" << "Intro " + help;
        QTest::newRow("nominal: typed into the Contact page, the text is the player's")
            << "contact" << "type" << contact + "Intro ";
        // This row's expected bytes are completed in the test, which adds a word after picking the
        // song.
        QTest::newRow("nominal: picking the same song again brings it back") << "help" << "pick" << song;
    }

    // Help and Contact show the program's page while the selector still
    // names a song: Save must not write the page over it.
    void saveLeavesTheSongAloneWhileAPageShows()
    {
        QFETCH(QString, page);
        QFETCH(QString, then);
        QFETCH(QByteArray, saved);
        MessageRecorder messages;

        const QByteArray song = "Verse one\r\nChorus\r\n";
        const QByteArray songPath = QFile::encodeName(dir_->filePath("song.txt"));
        QVERIFY(writeBytes(dir_->filePath("song.txt"), song));
        reopenWithSong(songPath);
        TForm1 &window = *window_;
        QCOMPARE(window.ComboBox1->currentIndex(), 0);
        window.RichEdit1->setPlainText(QString::fromUtf8(song));

        (page == "help" ? window.Help1 : window.Contact1)->trigger();
        // Key events are sent to the pane itself, with the focus where a player's would be.
        window.RichEdit1->setFocus();
        if (then == "type") {
            QTest::keyClicks(window.RichEdit1, QStringLiteral("Intro "));
        } else if (then == "font and resize") {
            QFont font = window.RichEdit1->paneFont();
            font.setPointSize(font.pointSize() + 6);
            window.RichEdit1->setPaneFont(font);
            window.resize(window.width() * 3 / 2, window.height() * 3 / 2);
            // Lets the queued resize and layout events run before Save, so that their effects are
            // part of the test.
            QTest::qWait(0);
        } else if (then == "undo") {
            QTest::keySequence(window.RichEdit1, QKeySequence::Undo);
        } else if (then == "pick") {
            window.ComboBox1->showPopup();
            QTRY_VERIFY(window.ComboBox1->view()->isVisible());
            // Return picks the row that is already current. The index does not change, so loading
            // the song must hang on the choice being made and not on a change of index.
            QTest::keyClick(window.ComboBox1->view(), Qt::Key_Return);
            // Waits for the text read back from the file, which also proves that the page is gone
            // before the typing starts.
            QTRY_COMPARE(window.RichEdit1->toPlainText(), QStringLiteral("Verse one\nChorus\n"));
            // A picked song is the song again: an edit to it is saved.
            window.RichEdit1->moveCursor(QTextCursor::End);
            QTest::keyClicks(window.RichEdit1, QStringLiteral("Coda"));
            // The caret was behind the last break, so the file ends in "Chorus", a line break and
            // "Coda", with no break after it.
            saved += "Coda";
        }
        window.Save1->trigger();

        // Compares raw bytes, so a changed line ending or an added byte order mark would fail as
        // surely as changed words.
        QCOMPARE(readBytes(dir_->filePath("song.txt")), saved);
        QVERIFY(messages.messages.isEmpty());
    }

    void typingInPlaceOfAPageSavesInTheSongsForm_data()
    {
        // Null and empty differ here: the test asks isNull() to decide whether to create the file
        // at all.
        QTest::addColumn<QByteArray>("song"); // the song file as read at start; null: missing then
        QTest::addColumn<QString>("page"); // what the pane shows when the player types
        // Only a prefix is compared, because it is enough to tell the form; the full text is
        // checked separately through savedText.
        QTest::addColumn<QByteArray>("savedStart"); // how the saved file begins
        QTest::addColumn<QString>("savedText"); // the saved file's text as the program reads it

        const QString typed = QString::fromUtf8("Intro \u00e9 ");
        // Plain newlines, since this is compared with the text after reading and not with the
        // bytes of the file.
        const QString help = HelpLines.join('\n') + '\n';
        auto utf16LE = [](const QString &text) {
            // The encoder adds no byte order mark unless asked, so FF FE is put in front by hand.
            // "Intro" becomes FF FE 49 00 6E 00 and so on.
            QStringEncoder encoder(QStringConverter::Utf16LE);
            return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
        };
        QTest::newRow("nominal: a UTF-16 song stays UTF-16, typed into Help")
            << utf16LE("Verse\r\n") << "help" << utf16LE("Intro") << typed + help;
        // The typed text follows the contact line's break, where that page leaves the caret. Just
        // the opening control word of the saved file is fixed; the rest is up to the writer.
        QTest::newRow("nominal: a rich text song stays rich text, typed into Contact")
            << QByteArray("{\\rtf1\\ansi {\\b Verse} one\\par}") << "contact" << QByteArray("{\\rtf1")
            << ContactLine + '\n' + typed;
        // The literal is split after \xBF because a hex escape takes in every hex digit that
        // follows, and the "c", "a" and "f" of the next word are hex digits.
        QTest::newRow("nominal: a UTF-8 song keeps its mark, typed into Help")
            << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\n") << "help" << QByteArray("\xEF\xBB\xBF" "Intro \xC3\xA9 ")
            << typed + help;
        // The song is read once at start and then removed, so the later load fails. The pane is
        // then empty, and the saved text is the typed words alone.
        QTest::newRow("nominal: a Windows-1252 song stays Windows-1252, typed after a failed load")
            << QByteArray("caf\xE9\r\n") << "failed load" << QByteArray("Intro \xE9 ") << typed;
        // With no earlier reading to take a form from, the file is created as UTF-8 without a
        // mark: the accented letter becomes C3 A9.
        QTest::newRow("boundary: a song not read in this run is saved as UTF-8")
            << QByteArray() << "failed load" << QByteArray("Intro \xC3\xA9 ") << typed;
    }

    // Text the player types where a program page, or what a failed load
    // left, was shown goes to the song's file in the form the file was last
    // read in.
    void typingInPlaceOfAPageSavesInTheSongsForm()
    {
        QFETCH(QByteArray, song);
        QFETCH(QString, page);
        QFETCH(QByteArray, savedStart);
        QFETCH(QString, savedText);
        MessageRecorder messages;

        // The suffix follows the content, so rich text sits in an .rtf file. A null song fails the
        // test for the prefix and gets the .txt name.
        const QString file = dir_->filePath(song.startsWith("{\\rtf") ? "song.rtf" : "song.txt");
        const QByteArray songPath = QFile::encodeName(file);
        // For the null song the file stays missing, which makes the load at start-up the failed
        // one; nothing further is done to that row before typing.
        if (!song.isNull())
            QVERIFY(writeBytes(file, song));
        reopenWithSong(songPath);
        TForm1 &window = *window_;
        QCOMPARE(window.ComboBox1->textPath(), songPath);
        if (page == "failed load" && !song.isNull()) {
            // Removed only after the window has read it, so the form of the file is known although
            // the next load must fail.
            QVERIFY(QFile::remove(file));
            // Raises the selector's signal directly, as if the same song had been chosen again.
            emit window.ComboBox1->activated(0);
            // Exactly one message is expected, which also shows that the start-up before it raised
            // none.
            QCOMPARE(messages.texts(), QStringList{errorDisplayText("Cannot open file " + file)});
        } else if (page != "failed load") {
            (page == "help" ? window.Help1 : window.Contact1)->trigger();
        }
        window.RichEdit1->setFocus();
        QTest::keyClicks(window.RichEdit1, QStringLiteral("Intro "));
        // Sent with its text spelled out, so it does not depend on a keyboard layout. This letter
        // is what tells the encodings apart: E9 in Windows-1252, C3 A9 in UTF-8, E9 00 in
        // UTF-16LE.
        QTest::sendKeyEvent(QTest::Click, window.RichEdit1, Qt::Key_Eacute, QStringLiteral("\u00e9"), Qt::NoModifier);
        QTest::keyClick(window.RichEdit1, Qt::Key_Space);
        window.Save1->trigger();

        const QByteArray saved = readBytes(file);
        // On failure the bytes are printed in hex, since a wrong mark or encoding would not show
        // in text.
        QVERIFY2(saved.startsWith(savedStart), saved.toHex(' ').constData());
        QTextDocument reread;
        // Reads the file back with the program's own loader into a separate document, so one
        // comparison serves all the encodings and rich text alike.
        loadLyricFile(songPath, &reread);
        QCOMPARE(lyricPlainText(&reread), savedText);
    }
};

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
