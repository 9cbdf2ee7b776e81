/*
 * Checks that rich text written by RtfWriter means the same when RtfReader takes it back, and that
 * loadLyricFile and saveLyricFile keep a song's kind and look on disk. Most tests fill a
 * QTextDocument from RTF bytes or HTML, write it out, then check the written bytes, a second
 * document read from them, or both. describe() turns a document into strings, so two documents can
 * be compared run by run. The tests over sample songs need CHORDLAMP_SOURCE_DIR to name the source
 * tree, and one test runs the unrtf program. No document is shared between tests, and songs are
 * saved only inside a TempWorkDir.
 */
#include "formats/rtf_reader.h"
#include "formats/rtf_writer.h"
#include "store/lyric_file.h"
#include "support/test_support.h"
#include "ui/pane_form.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace {

// An unset variable gives an empty string, so the _data functions that list sample files first
// check that the song folder exists.
QString sourceDir()
{
    return qEnvironmentVariable("CHORDLAMP_SOURCE_DIR");
}

// QVariant::toString() gives nothing for a brush and nothing for a list of several strings, so
// different values would look equal without the two special cases. A solid red brush becomes
// "#ff0000/1". The colour's name leaves out alpha, so brushes that differ only in alpha look the
// same here.
QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QBrush) {
        const QBrush brush = value.value<QBrush>();
        return brush.color().name() + '/' + QString::number(brush.style());
    }
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join('+');
    return value.toString();
}

// Every property of a format as key=value, in key order.
QString properties(const QTextFormat &format)
{
    QStringList out;
    // The map is sorted by property number, so the order in which properties were set does not
    // matter. Bold text shows as 2003=700, the key in hex as Qt's own enum lists it.
    const auto map = format.properties();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out << QString::number(it.key(), 16) + '=' + valueText(it.value());
    return out.join(',');
}

// The document paragraph by paragraph: its alignment, then each run of
// characters of equal format as text{properties}; an empty paragraph shows
// the format its line takes instead. An empty last paragraph is only
// "[end]": a reader gives it the defaults, whatever the file says.
QStringList describe(const QTextDocument &document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A block's length counts its paragraph separator, so 1 means no text. A document has at
        // least one block, so an empty one is described as just "[end]".
        if (block.length() == 1 && !block.next().isValid()) {
            blocks << "[end]";
            break;
        }
        QString out = '[' + QString::number(int(block.blockFormat().alignment()), 16) + ']';
        if (block.length() == 1)
            out += "empty{" + properties(block.charFormat()) + '}';
        QString runText;
        QString runFormat;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString format = properties(it.fragment().charFormat());
            // Neighbouring fragments whose property strings are equal are joined, so how the text
            // happens to be split does not count as a difference. The run so far is put out when
            // the format changes, and the last run after the loop.
            if (format != runFormat && !runText.isEmpty()) {
                out += runText + '{' + runFormat + '}';
                runText.clear();
            }
            runFormat = format;
            runText += it.fragment().text();
        }
        if (!runText.isEmpty())
            out += runText + '{' + runFormat + '}';
        blocks << out;
    }
    return blocks;
}

// The bytes are taken by value because QBuffer needs an array it may modify. The result is the
// reader's own success flag.
bool readRtf(QByteArray bytes, QTextDocument *document)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return RtfReader().read(&buffer, document);
}

// A failed write gives an empty array, so a startsWith or contains check on the result fails with
// it.
QByteArray writeRtf(const QTextDocument &document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!RtfWriter().write(&document, &buffer))
        return QByteArray();
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// QtTest pairs slots by name: the one ending in _data fills a table, and the slot of the same name
// without the ending runs once for each row. Rename both together. Slots with no _data partner run
// once.
class TestRtfWriter : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsTheDocument_data();
    void roundTripKeepsTheDocument();
    void writesWhatTheTextNeeds_data();
    void writesWhatTheTextNeeds();
    void fontNamesReadBackInTheirCharacterSets_data();
    void fontNamesReadBackInTheirCharacterSets();
    void otherDocumentsKeepWhatTheReaderTakes();
    void transparentColoursAreNoColours();
    void symbolFontTextKeepsItsCharacters();
    void savedSongReadsTheSameInUnrtf();
    void refusesADeviceItCannotWrite();
    void saveKeepsTheSongsForm_data();
    void saveKeepsTheSongsForm();
    void savedDemoSongKeepsItsLook();
};

void TestRtfWriter::roundTripKeepsTheDocument_data()
{
    QTest::addColumn<QByteArray>("rtf");

    const QDir root(sourceDir());
    // Without this check a wrong path would list no samples, and the test would pass on the
    // built-in rows alone.
    QVERIFY2(root.exists("demo/songs"), "CHORDLAMP_SOURCE_DIR names no source tree");
    for (const QString folder : {"demo/songs", "tests/data/rtf", "fuzz/corpus/rtf_reader", "fuzz/corpus/rtf_writer"}) {
        for (const QString &name : QDir(root.filePath(folder)).entryList(QDir::Files | QDir::Hidden)) {
            const QByteArray bytes = fileBytes(root.filePath(folder + '/' + name));
            // The test demands a successful read, so plain songs and corpus files without an RTF
            // header are left out.
            if (bytes.startsWith("{\\rtf"))
                QTest::newRow(qPrintable("sample: " + folder + '/' + name)) << bytes;
        }
    }

    // Colour numbers start at 1, because the empty entry before the first semicolon is colour 0:
    // \cf1 is red and \cf2 blue. \fs counts half points, so \fs36 is 18 points.
    QTest::newRow("nominal: every character property")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}{\\colortbl;\\red255\\green0\\blue0;"
                      "\\red0\\green0\\blue255;}plain {\\f1\\fs36 big}{\\b b}{\\i i}{\\ul u}{\\strike s}{\\super up}"
                      "{\\sub down}{\\cf1 red}{\\highlight2 on blue}{\\f0\\b\\i\\cf2\\cb1 all}}");
    // The last paragraph has no \par after it, so its \qc must be kept although only the end of
    // the file closes it.
    QTest::newRow("nominal: every alignment, the last one kept")
        << QByteArray("{\\rtf1\\pard\\qc centred\\par\\pard\\qr right\\par\\pard\\qj justified\\par\\pard left\\par"
                      "\\qc last}");
    QTest::newRow("nominal: line breaks and tabs inside a paragraph")
        << QByteArray("{\\rtf1 one\\line two\\tab three\\par four}");
    // The first empty paragraph is 24 points high and the second 10. The text-less end after them
    // is only "[end]" to describe(), so its size and alignment are not compared there.
    QTest::newRow("nominal: empty paragraphs keep their height")
        << QByteArray("{\\rtf1{\\fs48\\par}\\fs20\\par\\qc\\fs72\\cf1 }");
    // Bytes are read in the code page of the font in force: \fcharset204 is Windows-1251, and
    // \fcharset128 is Shift JIS, where the two bytes \'93\'fa make one character.
    QTest::newRow("nominal: code-page text")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset204 Cyr;}{\\f1\\fcharset128 "
                      "\\'82\\'6c\\'82\\'72;}}\\f0 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 {\\f1 \\'93\\'fa}}");
    QTest::newRow("boundary: characters RTF reserves")
        << QByteArray("{\\rtf1 a\\\\b\\{c\\}d\\~e\\-f\\_g ;?\\'7f}");
    QTest::newRow("boundary: Unicode beyond the first plane and signed \\u")
        << QByteArray("{\\rtf1 \\u-10179?\\u-8704?\\u8364?\\u-1?\\uc0\\u12354 x}");
    QTest::newRow("boundary: control characters")
        << QByteArray("{\\rtf1 a\\u1?b\\u0?c\\'1fd\\u127?}");
    // \cpg65001 makes the second name UTF-8, so its five bytes are two characters, one of three
    // bytes and one of two.
    QTest::newRow("boundary: font names with reserved characters and beyond Windows-1252")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 A\\{b\\}c\\\\d\\'e9;}{\\f1\\cpg65001 \\'e2\\'82\\'ac\\'d0\\'96;}}"
                      "{\\f0 one}{\\f1 two}}");
    QTest::newRow("nominal: capitals and small capitals")
        << QByteArray("{\\rtf1{\\caps Chorus} and {\\scaps Coda}{\\b\\caps\\scaps both}}");
    QTest::newRow("nominal: symbol fonts")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}{\\f1\\fcharset2 Wingdings;}{\\f2 Symbol MT;}}"
                      "{\\f0 ab(\\\\\\{\\}\\'b7\\'80\\u61623\\'3f\\u61568\\'3f}{\\f1 \\'a7\\\\\\{\\}lmn\\'24}{\\f2 q}}");
    QTest::newRow("boundary: empty document") << QByteArray("{\\rtf1}");
    QTest::newRow("boundary: only empty paragraphs") << QByteArray("{\\rtf1\\par\\par\\par}");
    QTest::newRow("robustness: line ends as hex bytes split paragraphs")
        << QByteArray("{\\rtf1\\qc{\\b a\\'0db\\'0a}\\par\\qr c\\'0d}");
    // 8233 is U+2029, the mark Qt uses between blocks, so it cannot stay an ordinary character
    // inside a paragraph.
    QTest::newRow("robustness: paragraph separator as a character")
        << QByteArray("{\\rtf1\\qc{\\i a\\u8233?b}\\par x}");
}

// Read, write, read again: the same text with the same formats and
// alignment; writing that again gives the very same bytes.
void TestRtfWriter::roundTripKeepsTheDocument()
{
    QFETCH(QByteArray, rtf);
    QTextDocument first;
    QVERIFY(readRtf(rtf, &first));
    const QByteArray written = writeRtf(first);
    QVERIFY(written.startsWith("{\\rtf1"));
    QTextDocument second;
    QVERIFY(readRtf(written, &second));
    QCOMPARE(describe(second), describe(first));
    // Equal bytes also cover what describe() leaves out, such as the alpha of a colour or the
    // format of an empty last paragraph, as far as the writer puts it in the file.
    QCOMPARE(writeRtf(second), written);
}

// Each row gives the input, then pieces that must occur in the written bytes, then pieces that
// must not. An empty list checks nothing.
void TestRtfWriter::writesWhatTheTextNeeds_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QByteArrayList>("present");
    QTest::addColumn<QByteArrayList>("absent");

    // The input's tables name a font and a colour that no text uses, so neither table may be
    // written.
    QTest::newRow("nominal: default text takes the pane's font, size and colour")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}plain words}")
        << QByteArrayList{"plain words}"} << QByteArrayList{"\\f0", "\\fs", "\\cf", "\\fonttbl", "\\colortbl"};
    // Fonts are numbered afresh by use: \f3 in the input comes out as \f0.
    QTest::newRow("nominal: a run keeps its own font, size and colour")
        << QByteArray("{\\rtf1{\\fonttbl{\\f3 Arial;}}{\\colortbl;\\red0\\green200\\blue255;}a{\\f3\\fs40\\cf1 b}}")
        << QByteArrayList{"{\\f0\\fnil\\fcharset0 Arial;}", "\\red0\\green200\\blue255;", "{\\f0\\fs40\\cf1 b}"}
        << QByteArrayList{};
    // The fall-back is the character's Windows-1252 byte where it has one, as 80 for the euro
    // sign; 1046 has none and takes \'3f, the question mark in hex. A bare "?" must therefore not
    // appear at all.
    QTest::newRow("nominal: Unicode with its Windows-1252 fall-back")
        << QByteArray("{\\rtf1 \\u8364?\\u233?\\u1046?}")
        << QByteArrayList{"\\u8364\\'80\\u233\\'e9\\u1046\\'3f"} << QByteArrayList{"?"};
    QTest::newRow("nominal: beyond the first plane, each half with an escaped fall-back")
        << QByteArray("{\\rtf1 \\u-10179?\\u-8704?}") << QByteArrayList{"\\u-10179\\'3f\\u-8704\\'3f"} << QByteArrayList{"?"};
    // Capitals are a property of the run, so the letters must be saved as typed and not turned
    // into upper case.
    QTest::newRow("nominal: capitals and small capitals")
        << QByteArray("{\\rtf1{\\caps Chorus} {\\scaps Coda}}") << QByteArrayList{"{\\caps Chorus} {\\scaps Coda}"}
        << QByteArrayList{"CHORUS", "CODA"};
    // In Symbol the bytes a and b draw alpha and beta, 945 and 946, while the digit and brackets
    // are the same as in other fonts. Once they are Unicode the font is no longer needed.
    QTest::newRow("nominal: Greek read from Symbol is saved as Unicode text")
        << QByteArray("{\\rtf1{\\fonttbl{\\f2\\fcharset2 Symbol;}}{\\f2 ab(1)}}")
        << QByteArrayList{"\\pard \\u945\\'3f\\u946\\'3f(1)}"} << QByteArrayList{"Symbol"};
    // Each paragraph starts with \pard, which drops the \qc of the one before; otherwise c would
    // be centred too.
    QTest::newRow("nominal: paragraphs, lines and alignment")
        << QByteArray("{\\rtf1\\qc a\\line b\\par\\pard c}")
        << QByteArrayList{"\\pard\\qc a\\line b\\par\r\n\\pard c}"} << QByteArrayList{};
    // \cb1 in the input comes out as \highlight1. The table may hold yellow only: saving the
    // reader's black would add a second entry and a \cf.
    QTest::newRow("nominal: text black on a highlight only by the reader is saved without a colour")
        << QByteArray("{\\rtf1{\\colortbl;\\red255\\green255\\blue0;}{\\highlight1 marked} {\\cf0\\cb1 also}}")
        << QByteArrayList{"{\\colortbl;\\red255\\green255\\blue0;}", "{\\highlight1 marked} {\\highlight1 also}"}
        << QByteArrayList{"\\cf", "\\red0\\green0\\blue0"};
    QTest::newRow("boundary: characters RTF reserves are escaped")
        << QByteArray("{\\rtf1 \\{x\\}\\\\}") << QByteArrayList{"\\{x\\}\\\\"} << QByteArrayList{};
}

void TestRtfWriter::writesWhatTheTextNeeds()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QByteArrayList, present);
    QFETCH(QByteArrayList, absent);
    QTextDocument document;
    QVERIFY(readRtf(rtf, &document));
    const QByteArray written = writeRtf(document);
    // The whole written text is the failure message, so a failing row shows what came out instead.
    for (const QByteArray &part : present)
        QVERIFY2(written.contains(part), written.constData());
    for (const QByteArray &part : absent)
        QVERIFY2(!written.contains(part), written.constData());
}

void TestRtfWriter::fontNamesReadBackInTheirCharacterSets_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QByteArray>("entry"); // the font table entry written
    QTest::addColumn<QString>("readBack"); // the family read from it

    QTest::newRow("nominal: Windows-1252 as itself") << QString::fromUtf8("Café Sans")
                                                     << QByteArray("{\\f0\\fnil\\fcharset0 Caf\\'e9 Sans;}")
                                                     << QString::fromUtf8("Café Sans");
    QTest::newRow("nominal: Cyrillic in Windows-1251") << QString::fromUtf8("Шрифт")
                                                       << QByteArray("{\\f0\\fnil\\fcharset204 \\'d8\\'f0\\'e8\\'f4\\'f2;}")
                                                       << QString::fromUtf8("Шрифт");
    QTest::newRow("nominal: Polish in Windows-1250") << QString::fromUtf8("Łódź Sans")
                                                     << QByteArray("{\\f0\\fnil\\fcharset238 \\'a3\\'f3d\\'9f Sans;}")
                                                     << QString::fromUtf8("Łódź Sans");
    // In Shift JIS the second byte of a character can fall in the ASCII range: \'6c alone would be
    // the letter l, and other characters end in the backslash byte. Both bytes are written in hex,
    // while the space between the words stays plain.
    QTest::newRow("nominal: Japanese with kana in Shift JIS, trail bytes escaped")
        << QString::fromUtf8("ＭＳ ゴシック")
        << QByteArray("{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}")
        << QString::fromUtf8("ＭＳ ゴシック");
    // Han characters without kana are expected in GBK, \fcharset134, where the row above with kana
    // is expected in Shift JIS.
    QTest::newRow("nominal: Chinese in GBK") << QString::fromUtf8("宋体")
                                             << QByteArray("{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}")
                                             << QString::fromUtf8("宋体");
    QTest::newRow("nominal: Korean") << QString::fromUtf8("바탕") << QByteArray("{\\f0\\fnil\\fcharset129 \\'b9\\'d9\\'c5\\'c1;}")
                                     << QString::fromUtf8("바탕");
    QTest::newRow("boundary: no one code page holds it: \\uN with a fall-back")
        << QString::fromUtf8("Ж \U0001F3B8") << QByteArray("{\\f0\\fnil\\fcharset0 \\u1046\\'3f \\u-10180\\'3f\\u-8264\\'3f;}")
        << QString::fromUtf8("Ж \U0001F3B8");
    // The 128 characters kept come to 256 bytes in GBK, two for each.
    QTest::newRow("boundary: an over-long name is cut between characters")
        << QString::fromUtf8("日").repeated(200)
        << "{\\f0\\fnil\\fcharset134 " + QByteArray("\\'c8\\'d5").repeated(128) + ";}" << QString::fromUtf8("日").repeated(128);
    // The leading x makes the count odd: with 127 pairs it is 255 UTF-16 units, and one pair more
    // would be 257. A cut at 256 would leave half a character.
    QTest::newRow("boundary: an over-long name as \\uN is cut between characters")
        << "x" + QString::fromUtf8("\U0001F3B8").repeated(200)
        << "{\\f0\\fnil\\fcharset0 x" + QByteArray("\\u-10180\\'3f\\u-8264\\'3f").repeated(127) + ";}"
        << "x" + QString::fromUtf8("\U0001F3B8").repeated(127);
}

// A font name beyond Windows-1252 is written so that a reader takes it back
// from the font table: in the code page of the font's \fcharset, or as \uN.
void TestRtfWriter::fontNamesReadBackInTheirCharacterSets()
{
    QFETCH(QString, family);
    QFETCH(QByteArray, entry);
    QFETCH(QString, readBack);
    QTextDocument document;
    QTextCharFormat format;
    // The family is set directly, not read from RTF, so the writer gets exactly the name in the
    // row.
    format.setFontFamilies(QStringList{family});
    QTextCursor(&document).insertText(QStringLiteral("Verse"), format);
    const QByteArray written = writeRtf(document);
    // The brace right after the entry shows that it is the only font in the table.
    QVERIFY2(written.contains("{\\fonttbl" + entry + '}'), written.constData());

    QTextDocument back;
    QVERIFY(readRtf(written, &back));
    QCOMPARE(back.toPlainText(), QStringLiteral("Verse"));
    QCOMPARE(back.begin().begin().fragment().charFormat().fontFamilies().toStringList(), QStringList{readBack});
}

// Text pasted into the pane brings formats the reader never makes: what
// the reader knows of them comes back, a picture does not.
void TestRtfWriter::otherDocumentsKeepWhatTheReaderTakes()
{
    // The HTML parser puts the picture in the text as an object character with a format of its
    // own, between the two spans.
    QTextDocument document;
    document.setHtml("<p align=center><span style='font-weight:600; color:#102030; font-size:20pt;"
                     " font-family:Liberation Serif'>Title</span><img src='x.png'>"
                     "<span style='text-decoration:underline line-through'>crossed</span></p>");
    QTextDocument back;
    QVERIFY(readRtf(writeRtf(document), &back));
    QCOMPARE(back.blockCount(), 1);
    QTextBlock block = back.begin();
    QCOMPARE(block.text(), "Titlecrossed");
    QCOMPARE(block.blockFormat().alignment(), Qt::AlignHCenter);
    const QTextCharFormat title = block.begin().fragment().charFormat();
    // RTF's \b is only on or off, so the weight of 600 comes back as 700.
    QCOMPARE(title.fontWeight(), int(QFont::Bold));
    QCOMPARE(title.foreground().color(), QColor(0x10, 0x20, 0x30));
    QCOMPARE(title.fontPointSize(), 20.0);
    QCOMPARE(title.fontFamilies().toStringList(), QStringList{"Liberation Serif"});
    // With the picture gone, the crossed text is the fragment right after the title.
    const QTextCharFormat crossed = (++block.begin()).fragment().charFormat();
    QVERIFY(crossed.fontUnderline());
    QVERIFY(crossed.fontStrikeOut());
}

// A web page's "transparent" text or background shows nothing: it is saved
// as no colour, so the next load does not paint it black.
void TestRtfWriter::transparentColoursAreNoColours()
{
    QTextDocument document;
    document.setHtml("<p><span style='background-color:transparent'>pasted</span> "
                     "<span style='color:transparent; background-color:rgba(255,0,0,0)'>hidden</span> "
                     "<span style='background-color:#ffff00; color:#ff0000'>marked</span></p>");
    const QByteArray written = writeRtf(document);
    // Only the two colours of "marked" may be in the table; an entry for a transparent colour
    // would show that it was saved as a real one.
    QVERIFY2(written.contains("{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}"), written.constData());
    QVERIFY2(written.contains("pasted hidden {\\cf1\\highlight2 marked}"), written.constData());
    QTextDocument back;
    QVERIFY(readRtf(written, &back));
    const QTextCharFormat pasted = back.begin().begin().fragment().charFormat();
    // With their colours dropped, the first two words and the spaces share one format and read
    // back as a single fragment, so the checks below cover both.
    QCOMPARE(back.begin().begin().fragment().text(), "pasted hidden ");
    // The property itself must be missing: a brush that is set, even a black one, would override
    // the pane's own colour.
    QVERIFY(!pasted.hasProperty(QTextFormat::BackgroundBrush));
    QVERIFY(!pasted.hasProperty(QTextFormat::ForegroundBrush));
}

// Text pasted into the pane in a symbol font keeps its characters through a
// Save, though a reader shows the font's own drawing for a byte in it.
void TestRtfWriter::symbolFontTextKeepsItsCharacters()
{
    // The opposite case to Greek read from Symbol: here the document holds the letters a and b
    // themselves, and they must not come back as alpha and beta. Braces and backslashes are
    // included because RTF escapes them as well.
    QTextDocument document;
    document.setHtml(QString::fromUtf8("<p><span style='font-family:Symbol'>ab\\{}( \u03b1\u2022</span>"
                                       "<span style='font-family:Wingdings'>lnu{}\\ \u25aa</span></p>"));
    // Taken from the document and not from the literal above, so what the HTML parser does to the
    // text plays no part in the comparison.
    const QString text = document.toPlainText();
    const QByteArray written = writeRtf(document);
    QVERIFY2(written.contains("Symbol;}") && written.contains("Wingdings;}"), written.constData());
    QTextDocument back;
    QVERIFY(readRtf(written, &back));
    QCOMPARE(back.toPlainText(), text);
}

// A saved song with characters beyond Windows-1252 reads the same in
// another program; unrtf shows each \uN and skips its fall-back. (unrtf
// leaves out every font name's characters beyond ASCII, so it cannot
// check the names themselves.)
void TestRtfWriter::savedSongReadsTheSameInUnrtf()
{
    // An empty path means that the program was not found. The test then fails instead of being
    // skipped, so a missing tool cannot go unnoticed.
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    if (unrtf.isEmpty())
        QFAIL("unrtf is not installed (scripts/setup.sh installs it with the test packages)");
    // unrtf puts a \uN that comes before any plain text of the document into
    // its page head, whatever the fall-back; the title keeps clear of that.
    const QStringList lines = {
        QString::fromUtf8("Song of the Week"),
        QString::fromUtf8("Článek o písni, Łódź"),
        QString::fromUtf8("Х1Х2 and Ж3"),
        QString::fromUtf8("日本語の歌"),
        QString::fromUtf8("café € — naïve “quoted”"),
        QString::fromUtf8("Ωmega ∞ ♪ end"),
    };
    TempWorkDir dir;
    const QString file = dir.filePath("song.rtf");
    // A small rich song is saved first so that the load gives LyricForm::Rich; that form is later
    // handed to saveLyricFile, and unrtf needs RTF to read. The title itself is then replaced by
    // the lines above.
    QVERIFY(writeBytes(file, "{\\rtf1\\ansi{\\b Title}}"));
    const QByteArray path = QFile::encodeName(file);
    QTextDocument document;
    const LyricForm form = loadLyricFile(path, &document);
    QCOMPARE(form.kind, LyricForm::Rich);
    document.setPlainText(lines.join('\n'));
    // Fonts named in other character sets change nothing of the text read.
    const QStringList families = {"Arial", QString::fromUtf8("Łódź Sans"), QString::fromUtf8("Шрифт"),
                                  QString::fromUtf8("ＭＳ ゴシック"), QString::fromUtf8("宋体"),
                                  QString::fromUtf8("Ж \U0001F3B8")};
    // Line i takes font i, so the two lists must be equally long. The cursor has to select the
    // whole line, as mergeCharFormat changes only what is selected.
    for (int i = 0; i < lines.size(); ++i) {
        QTextCursor line(document.findBlockByNumber(i));
        line.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontFamilies(QStringList{families.at(i)});
        line.mergeCharFormat(format);
    }
    saveLyricFile(path, &document, form);

    QProcess process;
    process.start(unrtf, {QStringLiteral("--html"), file});
    // False both when the program could not start and when it runs longer than 30 seconds.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QTextDocument shown;
    // Loading the HTML into a document leaves only its text, so unrtf's tags and entities do not
    // matter; trimmed() drops blank lines around it.
    shown.setHtml(QString::fromUtf8(process.readAllStandardOutput()));
    QCOMPARE(shown.toPlainText().trimmed().split('\n'), lines);
}

// A device opened only for reading must make write() return false and leave its bytes as they
// were.
void TestRtfWriter::refusesADeviceItCannotWrite()
{
    QTextDocument document("text");
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    QVERIFY(!RtfWriter().write(&document, &readOnly));
    QVERIFY(bytes.isEmpty());
}

void TestRtfWriter::saveKeepsTheSongsForm_data()
{
    QTest::addColumn<QString>("song");
    const QDir songs(sourceDir() + "/demo/songs");
    QVERIFY2(songs.exists(), "CHORDLAMP_SOURCE_DIR names no source tree");
    // Plain and rich songs are listed alike; the test tells them apart by their first bytes.
    for (const QString &name : songs.entryList(QDir::Files))
        QTest::newRow(qPrintable("sample: " + name)) << songs.filePath(name);
}

// A plain song saves as the very bytes it was read from; a rich one saves as
// rich text that loads as the same document.
void TestRtfWriter::saveKeepsTheSongsForm()
{
    QFETCH(QString, song);
    TempWorkDir dir;
    const QByteArray original = fileBytes(song);
    const QString name = QFileInfo(song).fileName();
    // The work is done on a copy under the same name, so saving never touches the demo song.
    QVERIFY(writeBytes(dir.filePath(name), original));
    const QByteArray path = QFile::encodeName(dir.filePath(name));

    QTextDocument loaded;
    const LyricForm form = loadLyricFile(path, &loaded);
    // The form returned by the load goes back to the save, which learns from it how the song was
    // kept.
    saveLyricFile(path, &loaded, form);
    const QByteArray saved = readBytes(dir.filePath(name));
    if (!original.startsWith("{\\rtf")) {
        QCOMPARE(saved, original);
        return;
    }
    QVERIFY(saved.startsWith("{\\rtf"));
    QTextDocument reloaded;
    loadLyricFile(path, &reloaded);
    QCOMPARE(describe(reloaded), describe(loaded));
}

// One typo mended in a formatted song: after Save and a fresh load the
// title is still bold and centred, the credit italic, the chorus blue.
void TestRtfWriter::savedDemoSongKeepsItsLook()
{
    TempWorkDir dir;
    QVERIFY(writeBytes(dir.filePath("auld.rtf"), fileBytes(sourceDir() + "/demo/songs/auld_lang_syne.rtf")));
    const QByteArray path = QFile::encodeName(dir.filePath("auld.rtf"));
    QTextDocument document;
    // The form kept beside the document as the window keeps it: the typo's
    // mending leaves it rich text.
    PaneForm form;
    // The lambda holds the form by reference and is connected before the load. Its argument being
    // evaluated first, set() runs once loading is over, so changes reported while the document was
    // being filled cannot alter the form it sets.
    QObject::connect(&document, &QTextDocument::contentsChange,
                     [&](int position, int removed, int) { form.contentsChanged(&document, position, removed); });
    form.set(&document, loadLyricFile(path, &document));
    QTextCursor typo = document.find("acquaintance");
    QVERIFY(!typo.isNull());
    // find() leaves the word selected, so the insertion replaces it.
    typo.insertText("acquaintances");
    // Takes the form as it stands after the edit, not as loaded, so an edit that wrongly made the
    // song plain would show in the checks below.
    saveLyricFile(path, &document, form.form());

    QTextDocument reloaded;
    loadLyricFile(path, &reloaded);
    QVERIFY(reloaded.toPlainText().contains("Should auld acquaintances be forgot,"));
    const QTextBlock title = reloaded.findBlockByNumber(0);
    QCOMPARE(title.text(), "Auld Lang Syne");
    QCOMPARE(title.blockFormat().alignment(), Qt::AlignHCenter);
    QCOMPARE(title.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    QCOMPARE(title.begin().fragment().charFormat().fontPointSize(), 20.0);
    const QTextBlock credit = title.next();
    QVERIFY(credit.text().startsWith("Robert Burns"));
    QVERIFY(credit.begin().fragment().charFormat().fontItalic());
    const QTextCursor chorus = reloaded.find("For auld lang syne, my jo,");
    QVERIFY(!chorus.isNull());
    // A cursor's charFormat() is that of the character before its position, here the last one of
    // the words found.
    QCOMPARE(chorus.charFormat().foreground().color(), QColor(0, 200, 255));
    QCOMPARE(chorus.charFormat().fontWeight(), int(QFont::Bold));
}

// The .moc file is included below because a class with Q_OBJECT is defined in a .cpp file; it
// holds the meta-object through which QtTest finds the slots.
QTEST_MAIN(TestRtfWriter)
#include "tst_rtf_writer.moc"
