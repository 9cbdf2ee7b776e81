/*
 * Loads text files into a QTextDocument, saves them back and compares the bytes on disk, over
 * encodings, line breaks and songs with chords; loads that must fail are checked by their message.
 * A round trip writes a file into a fresh TempWorkDir, calls loadLyricFile, may edit the document,
 * and hands the document with a LyricForm to saveLyricFile. The tables keep that form in a
 * PaneForm, connected to contentsChange before the load so that it hears of the edits; the undo
 * test passes on the form the load returned.
 */
#include "base/failure.h"
#include "formats/chord_document.h"
#include "formats/chord_keeper.h"
#include "store/lyric_file.h"
#include "support/test_support.h"
#include "ui/pane_form.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// it is named after. There is no init slot, so each test makes its own directory and document and
// shares nothing with the others.
class TestLyricFile : public QObject
{
    Q_OBJECT

private slots:
    void loadsAndSavesInTheFileEncoding_data();
    void loadsAndSavesInTheFileEncoding();
    void fileLineBreaksShowAsLinesAndSurviveUndo();
    void loadFailures_data();
    void loadFailures();
    void songsWithChords_data();
    void songsWithChords();
};

// In "shown", CR LF and LF both read as \n, while a lone CR, U+2028 and U+2029 keep their own
// character. "edit" is null for no edit, "<picture>" for a pasted image, text after "=" to replace
// the whole document, and otherwise text to type at the end.
void TestLyricFile::loadsAndSavesInTheFileEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("saved");

    // A null string, which the test tells from an edit by isNull.
    const QString none;
    QTest::newRow("nominal: ASCII with CR LF") << QByteArray("a\r\nb\r\n") << "a\nb\n" << none << QByteArray("a\r\nb\r\n");
    // The bytes change although nothing is edited: a plain text's LF is written as CR LF, so three
    // bytes become four.
    QTest::newRow("nominal: LF only becomes CR LF") << QByteArray("a\nb") << "a\nb" << none << QByteArray("a\r\nb");
    QTest::newRow("nominal: CR only stays CR") << QByteArray("a\rb\r") << "a\rb\r" << none << QByteArray("a\rb\r");
    // Only CR followed by LF is one break. Here LF is a break of its own, saved as CR LF, and the
    // CR after it is a second one.
    QTest::newRow("boundary: LF CR is two breaks, the CR kept") << QByteArray("a\n\rb") << "a\n\rb" << none << QByteArray("a\r\n\rb");
    // The literals are split because a hex escape takes in every hex digit that follows: \xA8b
    // would be read as one number. The words CR LF inside the text are ordinary letters.
    QTest::newRow("nominal: U+2028 and U+2029 stay, CR LF stays")
        << QByteArray("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\r\nd\rCR LF\r\n")
        << QStringLiteral("a\u2028b\u2029c\nd\rCR LF\n") << none
        << QByteArray("a\xE2\x80\xA8" "b\xE2\x80\xA9" "c\r\nd\rCR LF\r\n");
    // E9 followed by CR is not valid UTF-8, so the file counts as Windows-1252. The typed euro
    // sign, given here as UTF-8, therefore saves as the single byte 80.
    QTest::newRow("nominal: a lone CR in Windows-1252 stays") << QByteArray("caf\xE9\rx\r\n") << QStringLiteral("caf\u00E9\rx\n")
                                                              << " \xE2\x82\xAC" << QByteArray("caf\xE9\rx\r\n \x80");
    // A typed \n takes the kind of break that began the line it is typed into, so the new line "c"
    // is begun by CR too.
    QTest::newRow("boundary: a line break typed into a line a lone CR began is a lone CR")
        << QByteArray("a\rb") << "a\rb" << "\nc" << QByteArray("a\rb\rc");
    QTest::newRow("boundary: a line break typed into a line U+2029 began is U+2029")
        << QByteArray("a\xE2\x80\xA9" "b") << QStringLiteral("a\u2029b") << "\nc" << QByteArray("a\xE2\x80\xA9" "b\xE2\x80\xA9" "c");
    // The kind belongs to the line, not to the file: the first break is a lone CR, yet the line
    // typed after "c" follows the CR LF before "c".
    QTest::newRow("boundary: a line break typed into a line CR LF began is CR LF")
        << QByteArray("a\rb\r\nc") << "a\rb\nc" << "\nd" << QByteArray("a\rb\r\nc\r\nd");
    QTest::newRow("nominal: UTF-8") << QByteArray("caf\xC3\xA9") << QString::fromUtf8("caf\xC3\xA9") << none
                                    << QByteArray("caf\xC3\xA9");
    // The three mark bytes are not part of the shown text, but the save must put them back even
    // after an edit.
    QTest::newRow("nominal: UTF-8 with BOM keeps it") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9")
                                                      << QString::fromUtf8("caf\xC3\xA9") << " \xE2\x82\xAC"
                                                      << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9 \xE2\x82\xAC");
    QTest::newRow("nominal: Windows-1252") << QByteArray("caf\xE9 \x80 \x93x\x94") << QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D")
                                           << none << QByteArray("caf\xE9 \x80 \x93x\x94");
    QTest::newRow("nominal: Windows-1252 edit that fits") << QByteArray("caf\xE9") << QString::fromUtf8("caf\xC3\xA9")
                                                          << " \xE2\x82\xAC" << QByteArray("caf\xE9 \x80");
    // 81 cannot start a UTF-8 sequence, so this is Windows-1252. The five bytes without a
    // character there load as the control characters of the same number, which lets them go back
    // unchanged.
    QTest::newRow("boundary: five unassigned Windows-1252 bytes survive")
        << QByteArray("\x81\x8D\x8F\x90\x9D\xE9") << QStringLiteral("\u0081\u008D\u008F\u0090\u009D\u00E9") << none
        << QByteArray("\x81\x8D\x8F\x90\x9D\xE9");
    // U+0142 has no byte in Windows-1252, so the whole file changes encoding: the old E9 is
    // rewritten as C3 A9 as well.
    QTest::newRow("boundary: a character beyond Windows-1252 saves as UTF-8")
        << QByteArray("caf\xE9") << QString::fromUtf8("caf\xC3\xA9") << " \xC5\x82" << QByteArray("caf\xC3\xA9 \xC5\x82");
    // The new text would fit Windows-1252, yet it saves as UTF-8: replacing everything gives up
    // the encoding of the loaded file.
    QTest::newRow("boundary: text from elsewhere saves as UTF-8")
        << QByteArray("caf\xE9") << QString::fromUtf8("caf\xC3\xA9") << "=Help \xC3\xA9" << QByteArray("Help \xC3\xA9");
    // QTextDocument::toPlainText turns U+00A0 into an ordinary space, so text taken from it would
    // save 20 in place of A0.
    QTest::newRow("regression: no-break space, soft hyphen and tab in Windows-1252")
        << QByteArray("a\xA0" "b\tc\xAD" "d\xE9\r\n") << QStringLiteral("a\u00A0b\tc\u00ADd\u00E9\n") << none
        << QByteArray("a\xA0" "b\tc\xAD" "d\xE9\r\n");
    QTest::newRow("regression: no-break space in UTF-8") << QByteArray("a\xC2\xA0" "b\r\n")
                                                         << QStringLiteral("a\u00A0b\n") << none
                                                         << QByteArray("a\xC2\xA0" "b\r\n");
    // insertText keeps U+2028 as a break inside the block and starts no new one. Typed, it saves
    // as CR LF; read from a file, as in the row further up, it stays U+2028.
    QTest::newRow("boundary: a line break typed within a line saves as CR LF")
        << QByteArray("a") << "a" << QStringLiteral("\u2028b") << QByteArray("a\r\nb");
    // QTextDocument uses U+FFFC to stand for an embedded picture, so the save has to tell the
    // file's own U+FFFC from a pasted image, which the next row leaves out.
    QTest::newRow("boundary: U+FFFC in the file's text is kept") << QByteArray("a\xEF\xBF\xBC")
                                                                 << QStringLiteral("a\uFFFC") << none
                                                                 << QByteArray("a\xEF\xBF\xBC");
    QTest::newRow("robustness: a picture pasted into the pane is left out")
        << QByteArray("caf\xE9\r\n") << QStringLiteral("caf\u00E9\n") << "<picture>" << QByteArray("caf\xE9\r\n");
    // C0 AF is an overlong form of "/", which UTF-8 forbids, so each byte is read as a character
    // of its own.
    QTest::newRow("robustness: overlong UTF-8 is Windows-1252")
        << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF") << none << QByteArray("\xC0\xAF");
    // The length is given because the constructor would otherwise stop at the NUL.
    QTest::newRow("robustness: NUL kept") << QByteArray("a\0b", 3) << QString("a") + QChar(0) + "b" << none
                                          << QByteArray("a\0b", 3);
    QTest::newRow("boundary: empty file") << QByteArray("") << "" << none << QByteArray("");

    // Notepad's "Unicode" (UTF-16 little endian) and "Unicode big endian".
    auto utf16 = [](const char *mark, const QString &text, bool littleEndian) {
        QByteArray bytes(mark, 2);
        // QChar walks over UTF-16 units, so a character beyond the first plane arrives as two:
        // U+1F3B8 is D83C DFB8, written little endian as 3C D8 B8 DF.
        for (const QChar ch : text) {
            const char16_t unit = ch.unicode();
            const char high = char(unit >> 8);
            const char low = char(unit & 0xFF);
            // The explicit length of 1 keeps zero bytes, which are the high half of every ASCII
            // character.
            bytes += littleEndian ? QByteArray{&low, 1} + QByteArray{&high, 1} : QByteArray{&high, 1} + QByteArray{&low, 1};
        }
        return bytes;
    };
    auto le = [&](const QString &text) { return utf16("\xFF\xFE", text, true); };
    auto be = [&](const QString &text) { return utf16("\xFE\xFF", text, false); };
    const QString song = QString::fromUtf8("[Verse 1]Amazing grace\r\nЧто ж, café € 日本\r\n");
    const QString shownSong = QString::fromUtf8("[Verse 1]Amazing grace\nЧто ж, café € 日本\n");
    QTest::newRow("nominal: UTF-16 LE with its mark, Notepad's Unicode") << le(song) << shownSong << none << le(song);
    QTest::newRow("nominal: UTF-16 BE with its mark") << be(song) << shownSong << none << be(song);
    // Unlike Windows-1252, UTF-16 can hold these letters, so the edit brings no change of
    // encoding.
    QTest::newRow("nominal: UTF-16 LE edit keeps the encoding")
        << le("a\r\n") << "a\n" << QString::fromUtf8("Łódź \U0001F3B8") << le(QString::fromUtf8("a\r\nŁódź \U0001F3B8"));
    QTest::newRow("nominal: UTF-16 BE beyond the first plane") << be(QString::fromUtf8("\U0001F3B8 x"))
                                                             << QString::fromUtf8("\U0001F3B8 x") << none
                                                             << be(QString::fromUtf8("\U0001F3B8 x"));
    QTest::newRow("boundary: UTF-16 LF becomes CR LF, a lone CR stays") << le("a\nb\rc") << "a\nb\rc" << none << le("a\r\nb\rc");
    QTest::newRow("nominal: UTF-16 BE with U+2028 and U+2029")
        << be(QStringLiteral("a\u2028b\u2029c\r\n")) << QStringLiteral("a\u2028b\u2029c\n") << none
        << be(QStringLiteral("a\u2028b\u2029c\r\n"));
    // The text is empty, but the file still comes back as its two mark bytes, not as an empty
    // file.
    QTest::newRow("boundary: UTF-16 LE with only its mark") << le("") << "" << none << le("");
    // Only the first FEFF is the mark; the second belongs to the text and is shown.
    QTest::newRow("boundary: a second mark in UTF-16 text is kept")
        << le(QStringLiteral("\uFEFFa")) << QStringLiteral("\uFEFFa") << none << le(QStringLiteral("\uFEFFa"));
    QTest::newRow("robustness: UTF-16 text from elsewhere saves as UTF-8")
        << le("a") << "a" << "=b \xC3\xA9" << QByteArray("b \xC3\xA9");
    // The odd byte is half a unit and becomes U+FFFD. The save writes that as a whole unit, so
    // seven bytes become eight.
    QTest::newRow("robustness: UTF-16 LE cut after an odd byte ends in U+FFFD")
        << le("ab") + 'c' << QStringLiteral("ab\uFFFD") << none << le(QStringLiteral("ab\uFFFD"));
    QTest::newRow("robustness: UTF-16 LE with NUL") << le(QString("a") + QChar(0) + "b") << QString("a") + QChar(0) + "b"
                                                   << none << le(QString("a") + QChar(0) + "b");
    // FF FE makes the bytes invalid as UTF-8 despite the UTF-8 mark in front, so all five are read
    // as Windows-1252 letters, the mark included.
    QTest::newRow("boundary: FF FE after the start is no UTF-16 mark") << QByteArray("\xEF\xBB\xBF\xFF\xFE") << QStringLiteral("\u00EF\u00BB\u00BF\u00FF\u00FE")
                                                   << none << QByteArray("\xEF\xBB\xBF\xFF\xFE");
}

void TestLyricFile::loadsAndSavesInTheFileEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, edit);
    QFETCH(QByteArray, saved);

    TempWorkDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("song.txt"));
    QVERIFY(writeBytes(dir.filePath("song.txt"), bytes));
    QTextDocument document;
    // Text already in the document makes the load replace something instead of filling an empty
    // document.
    document.setPlainText("something before");
    // The form of the text kept beside the document, as the window keeps it.
    PaneForm form;
    QObject::connect(&document, &QTextDocument::contentsChange,
                     [&](int position, int removed, int) { form.contentsChanged(&document, position, removed); });
    // The load is an argument, so it has finished, with the change signals it causes, before set
    // stores the new form.
    form.set(&document, loadLyricFile(path, &document));
    // toPlainText would show every kind of break as \n and hide the differences the rows are
    // about.
    QCOMPARE(lyricPlainText(&document), shown);
    if (edit == "<picture>") {
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        // The resource carries the name that insertImage uses below, so the inserted image refers
        // to a real picture.
        document.addResource(QTextDocument::ImageResource, QUrl("picture"), picture);
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertImage(QStringLiteral("picture"));
    } else if (edit.startsWith('=')) {
        // The leading "=" is only the marker and is cut off.
        document.setPlainText(edit.mid(1));
    } else if (!edit.isNull()) {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(edit);
    }
    // The form is read after the edit, so it is what PaneForm made of the change and not
    // necessarily what was loaded.
    saveLyricFile(path, &document, form.form());
    QCOMPARE(readBytes(dir.filePath("song.txt")), saved);
}

// Each of the file's own line breaks begins a line in the pane, and edits
// taken back with Undo leave every one of them as the file had it.
void TestLyricFile::fileLineBreaksShowAsLinesAndSurviveUndo()
{
    TempWorkDir dir;
    // Five breaks of four kinds, the last at the very end, which makes six lines with an empty
    // sixth. "four" stands in its own literal because its f would join the hex escape.
    const QByteArray bytes = "one\rtwo\xE2\x80\xA8three\xE2\x80\xA9" "four\r\nfive\r";
    QVERIFY(writeBytes(dir.filePath("song.txt"), bytes));
    const QByteArray path = QFile::encodeName(dir.filePath("song.txt"));
    QTextDocument document;
    const LyricForm form = loadLyricFile(path, &document);
    QCOMPARE(document.toPlainText(), QStringLiteral("one\ntwo\nthree\nfour\nfive\n"));
    // toPlainText also shows a break inside a block as \n, so only the block count proves that
    // each break begins a block.
    QCOMPARE(document.blockCount(), 6);
    // The load must leave no undo step, or the loop below would take back the load itself.
    QVERIFY(!document.isUndoAvailable());

    // Enter inside a line, Backspace at the start of one, a selection
    // across two breaks typed over: each taken back.
    QTextCursor cursor(document.findBlockByNumber(1));
    // The cursor goes behind the t of "two", so Enter splits it into "t" and "wo" and later block
    // numbers rise by one.
    cursor.movePosition(QTextCursor::NextCharacter);
    cursor.insertBlock();
    // Block 4 is now "four". Backspace at its start removes the U+2029 break and leaves
    // "threefour" as block 3.
    cursor.setPosition(document.findBlockByNumber(4).position());
    cursor.deletePreviousChar();
    cursor.setPosition(2);
    // The selection runs from behind "on" to behind the t of "threefour", over the CR and U+2028
    // breaks and the one Enter made. Typing leaves "onXhreefour".
    cursor.setPosition(document.findBlockByNumber(3).position() + 1, QTextCursor::KeepAnchor);
    cursor.insertText(QStringLiteral("X"));
    while (document.isUndoAvailable())
        document.undo();

    // The form is the one from the load, which heard of no edit, so the bytes match only if undo
    // brought back the text with its breaks.
    saveLyricFile(path, &document, form);
    QCOMPARE(readBytes(dir.filePath("song.txt")), bytes);
}

// The message repeats the name as it was passed in, so an empty name leaves the message ending in
// a space.
void TestLyricFile::loadFailures_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("error: missing file") << QByteArray("gone.txt") << "Cannot open file gone.txt";
    QTest::newRow("error: empty name") << QByteArray("") << "Cannot open file ";
    QTest::newRow("error: a directory") << QByteArray("folder") << "Cannot open file folder";
}

// Expects loadLyricFile to throw a Failure carrying the row's message.
void TestLyricFile::loadFailures()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, message);
    TempWorkDir dir;
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QTextDocument document;
    try {
        loadLyricFile(name, &document);
        // Reached only when nothing was thrown; without it, a load that succeeds would pass the
        // test.
        QFAIL("the load did not fail");
    } catch (const Failure &failure) {
        QCOMPARE(failure.message(), message);
    }
}

QTEST_MAIN(TestLyricFile)
#include "tst_lyric_file.moc"

void TestLyricFile::songsWithChords_data()
{
    // Rows that leave "typed" empty end after the untouched save, so they need no
    // savedAfterTyping.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind"); // LyricForm::Kind
    QTest::addColumn<QString>("firstChordLine"); // "text|chord@position ..." of the first block with chords
    QTest::addColumn<QString>("typed"); // typed at the start of that line's second character
    QTest::addColumn<QByteArray>("savedAfterTyping");

    // Positions count in the text without markup: "The " is four characters, so G is at 4, and
    // "road is " adds eight, so C is at 12. The x typed at 1 shifts both, and the brackets stay
    // before "road" and "long".
    const QByteArray chordPro("{title: Road}\r\nThe [G]road is [C]long\r\n{c: slowly}\r\n");
    QTest::newRow("nominal: ChordPro by name, CR LF") << "song.cho" << chordPro << int(LyricForm::Chords)
                                                      << "The road is long|G@4 C@12" << "x"
                                                      << QByteArray("{title: Road}\r\nTxhe [G]road is [C]long\r\n{c: slowly}\r\n");
    // Here LF stays LF after typing, whereas a plain text's LF is saved as CR LF.
    QTest::newRow("nominal: ChordPro markup in a .txt, LF, Windows-1252")
        << "song.txt" << QByteArray("Caf\xE9 [Am]au [E7]lait\nline two") << int(LyricForm::Chords)
        << QString::fromUtf8("Caf\xC3\xA9 au lait|Am@5 E7@8") << "x"
        << QByteArray("Cxaf\xE9 [Am]au [E7]lait\nline two");
    // The column in the chord line gives the position: G stands in column 4 and C in column 12.
    // Typing one character into the lyrics adds one space before G, which moves both chords along
    // with their words.
    QTest::newRow("nominal: chords over lyrics in a .txt, mixed line ends, UTF-8 with BOM")
        << "song.txt" << QByteArray("\xEF\xBB\xBF" "Intro\n    G       C\r\nThe road is long\r\nend") << int(LyricForm::Chords)
        << "The road is long|G@4 C@12" << "x"
        << QByteArray("\xEF\xBB\xBF" "Intro\n     G       C\r\nTxhe road is long\r\nend");
    // The file name alone decides the kind here, since the text has no markup at all.
    QTest::newRow("nominal: .pro without chords is still ChordPro") << "song.pro" << QByteArray("just words\n") << int(LyricForm::Chords)
                                                                    << QString() << QString() << QByteArray();
    // "Am" and "A" are chord names that begin ordinary lyrics, and "[Chorus]" is a heading in
    // chord brackets; none of them may turn the file into a chord song.
    QTest::newRow("boundary: lyrics that look like chords stay plain")
        << "song.txt" << QByteArray("Am I blue\r\nA Day In The Life\r\n[Chorus]\r\n") << int(LyricForm::Plain) << QString()
        << QString() << QByteArray();
    // The lengths are given because of the zero bytes: a two-byte mark and seven units make 16,
    // and the typed x makes 18. D sits at 0, before the typing, and does not move.
    QTest::newRow("boundary: UTF-16 chords over lyrics")
        << "song.txt" << QByteArray("\xFF\xFE" "D\0\r\0\n\0l\0a\0\r\0\n\0", 16) << int(LyricForm::Chords) << "la|D@0" << "x"
        << QByteArray("\xFF\xFE" "D\0\r\0\n\0l\0x\0a\0\r\0\n\0", 18);
}

// A song with chords loads as a chord document, saves its own bytes back
// untouched and, after typing, keeps each chord over its syllable in the
// file's own format, encoding and line ends.
void TestLyricFile::songsWithChords()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(QString, firstChordLine);
    QFETCH(QString, typed);
    QFETCH(QByteArray, savedAfterTyping);

    TempWorkDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    QVERIFY(writeBytes(dir.filePath(name), bytes));
    QTextDocument document;
    new ChordKeeper(&document); // as the pane has one
    PaneForm form;
    QObject::connect(&document, &QTextDocument::contentsChange,
                     [&](int position, int removed, int) { form.contentsChanged(&document, position, removed); });
    form.set(&document, loadLyricFile(path, &document));
    QCOMPARE(int(form.form().kind), kind);

    QTextBlock chordBlock;
    // Stops at the first block with chords; chordBlock stays invalid when there is none.
    for (QTextBlock block = document.begin(); block.isValid() && !chordBlock.isValid(); block = block.next()) {
        if (!blockChords(block).isEmpty())
            chordBlock = block;
    }
    // Stays empty without a chord block, which matches the empty firstChordLine of those rows.
    QString shown;
    if (chordBlock.isValid()) {
        QStringList chords;
        for (const ChordAnchor &chord : blockChords(chordBlock))
            chords << chord.text + '@' + QString::number(chord.position);
        shown = chordBlock.text() + '|' + chords.join(' ');
    }
    QCOMPARE(shown, firstChordLine);

    // This save comes before any typing and must reproduce the file exactly, without disturbing
    // the document for the second save.
    saveLyricFile(path, &document, form.form());
    QCOMPARE(readBytes(dir.filePath(name)), bytes);
    // Rows without a chord line have to leave here, because the cursor below needs a valid block.
    if (typed.isEmpty())
        return;
    QTextCursor cursor(chordBlock);
    // One past the block's start is inside the first word, so a chord at 0 stays put and later
    // ones have to move.
    cursor.setPosition(chordBlock.position() + 1);
    cursor.insertText(typed);
    // Typing is an ordinary edit and must not turn the song into plain text.
    QCOMPARE(int(form.form().kind), kind);
    saveLyricFile(path, &document, form.form());
    QCOMPARE(readBytes(dir.filePath(name)), savedAfterTyping);
}
