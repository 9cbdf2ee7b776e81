/*
 * Feeds RTF bytes to RtfReader::read and checks the QTextDocument that comes out. Most tests are
 * tables: a _data slot lists rows of input and expected text, and its partner slot runs once per
 * row, passing the bytes through readAndDescribe, which reads them into a new document and
 * flattens text, alignment and character formats into one string. Properties that a run does not
 * carry are left out of that string, so the rows also check that the reader sets nothing the file
 * did not ask for. The remaining tests check what the string cannot show: measured line widths,
 * the state of device and document after a refusal, a device that fails part way, and the pixels a
 * LyricsPane draws.
 */
#include "formats/rtf_reader.h"
#include "ui/lyrics_pane.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// The properties a char format may carry, in a short form: b i u s sup sub
// f=Family pt=12 fg=#rrggbb bg=#rrggbb; "extra" for any property the reader
// should never set, which would stop the pane's own font or colour.
QString attributes(const QTextCharFormat &format)
{
    // The order of the checks below fixes the order of the names, and expected strings must follow
    // it: bold red 16 pt Arial is "b,f=Arial,pt=16,fg=#ff0000", never with the colour first.
    QStringList out;
    // Presence of the property is tested, not its value. A reader that wrote normal weight for \b0
    // instead of clearing the property would show up as "weight" and fail rows that expect plain
    // text. Italic, underline and strike-out likewise count as set even when their value is off.
    if (format.hasProperty(QTextFormat::FontWeight))
        out << (format.fontWeight() >= QFont::Bold ? "b" : "weight");
    if (format.hasProperty(QTextFormat::FontItalic))
        out << "i";
    if (format.hasProperty(QTextFormat::TextUnderlineStyle) || format.hasProperty(QTextFormat::FontUnderline))
        out << "u";
    if (format.hasProperty(QTextFormat::FontStrikeOut))
        out << "s";
    // A capitalization stored explicitly as mixed case gives the third word, so ending \caps has
    // to remove the property rather than reset its value.
    if (format.hasProperty(QTextFormat::FontCapitalization))
        out << (format.fontCapitalization() == QFont::AllUppercase ? "caps"
                : format.fontCapitalization() == QFont::SmallCaps  ? "scaps"
                                                                   : "capitalization");
    // Any stored alignment other than superscript reads as "sub", an explicit normal one included,
    // so \nosupersub must leave no property behind.
    if (format.hasProperty(QTextFormat::TextVerticalAlignment))
        out << (format.verticalAlignment() == QTextCharFormat::AlignSuperScript ? "sup" : "sub");
    if (format.hasProperty(QTextFormat::FontFamilies))
        out << "f=" + format.fontFamilies().toStringList().join('+');
    if (format.hasProperty(QTextFormat::FontPointSize))
        out << "pt=" + QString::number(format.fontPointSize());
    // ReaderForeground marks a text colour the reader picked itself. It is tested first because
    // such a format holds a foreground brush too, and the plain "fg=" branch would hide whose
    // choice the colour was.
    if (format.boolProperty(RtfReader::ReaderForeground))
        out << "fg=reader's " + format.foreground().color().name();
    else if (format.hasProperty(QTextFormat::ForegroundBrush))
        out << "fg=" + format.foreground().color().name();
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        out << "bg=" + format.background().color().name();
    // Keys that count as expected. ObjectIndex is tolerated but printed by no check above. A
    // property the reader starts to set needs an entry here and, to be visible in the tests, a
    // check of its own.
    static const QList<int> known = {
        QTextFormat::FontWeight, QTextFormat::FontItalic, QTextFormat::TextUnderlineStyle,
        QTextFormat::FontUnderline, QTextFormat::FontStrikeOut, QTextFormat::FontCapitalization,
        QTextFormat::TextVerticalAlignment,
        QTextFormat::FontFamilies, QTextFormat::FontPointSize, QTextFormat::ForegroundBrush,
        QTextFormat::BackgroundBrush, QTextFormat::ObjectIndex, RtfReader::ReaderForeground};
    const auto properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        // The key is printed in hexadecimal, the base in which Qt's QTextFormat::Property values
        // are written, which makes an unexpected property easy to look up.
        if (!known.contains(it.key()))
            out << "extra" + QString::number(it.key(), 16);
    }
    // A format with no properties gives an empty string, and describe then prints the run without
    // braces.
    return out.join(',');
}

// The document as text with its formats: paragraphs joined by "¶", an
// alignment other than left as [c] [r] [j] before the paragraph, and each
// run of equal format as text{attributes}.
QString describe(const QTextDocument &document)
{
    QStringList blocks;
    // Even an empty QTextDocument has one block, so the result for it is an empty string and not a
    // missing paragraph.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString out;
        // Left alignment prints no mark, which makes an explicit \ql and no alignment at all look
        // the same.
        const Qt::Alignment alignment = block.blockFormat().alignment();
        if (alignment & Qt::AlignHCenter)
            out += "[c]";
        else if (alignment & Qt::AlignRight)
            out += "[r]";
        else if (alignment & Qt::AlignJustify)
            out += "[j]";
        // Neighbouring fragments whose attributes print alike are gathered here into one run. Qt
        // may split text at differences that attributes does not show, and expected strings should
        // not depend on those splits.
        QString runText;
        QString runAttributes;
        auto emitRun = [&] {
            out += runText;
            if (!runAttributes.isEmpty())
                out += '{' + runAttributes + '}';
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString attrs = attributes(fragment.charFormat());
            // The collected run is written out when the attributes change, before the new ones are
            // stored. For "a" plain then "b" bold, "a" goes out with no braces, then the final
            // call adds "b{b}", giving "ab{b}".
            if (attrs != runAttributes && !runText.isEmpty()) {
                emitRun();
                runText.clear();
            }
            runAttributes = attrs;
            runText += fragment.text();
        }
        // The loop writes a run only when a different one follows, so the last one is written
        // here. In an empty paragraph both strings are empty and only an alignment mark can
        // remain.
        emitRun();
        blocks << out;
    }
    // The mark stands between blocks. Input that ends in \par leaves an empty last block, so
    // "x\par" is described as "x¶".
    return blocks.join(QStringLiteral("¶"));
}

// Returns what RtfReader::read returns. Passing a reader lets a test use the same one for several
// documents; without it each call gets a new one.
bool readRtf(const QByteArray &bytes, QTextDocument *document, RtfReader *reader = nullptr)
{
    // QBuffer takes a pointer to a non-const array and does not own it, hence a local copy that
    // outlives the read.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    RtfReader own;
    return (reader ? reader : &own)->read(&buffer, document);
}

// Serves the first `good` bytes of its data, then fails every read.
class FailingBuffer : public QBuffer
{
public:
    // QBuffer keeps only the pointer, so the caller's array must outlive this object.
    FailingBuffer(QByteArray *data, qint64 good) : QBuffer(data), good_(good) {}

protected:
    // QIODevice calls this for its reads, whichever public read function was used. Returning -1
    // reports an error, where 0 would look like no more data, and the error string set first is
    // what errorString() then gives the reader.
    qint64 readData(char *out, qint64 max) override
    {
        if (pos() >= good_) {
            setErrorString(QStringLiteral("disk gone"));
            return -1;
        }
        // The request is cut at the limit so that a single large read cannot pass it: with good_
        // at 28 and the position at 0, a request for 4096 bytes yields 28, and the next call
        // fails.
        return QBuffer::readData(out, qMin(max, good_ - pos()));
    }

private:
    qint64 good_;
};

// A refused input gives a fixed marker instead of an empty string, which keeps it apart from RTF
// that was accepted but has no visible text.
QString readAndDescribe(const QByteArray &bytes)
{
    QTextDocument document;
    if (!readRtf(bytes, &document))
        return QStringLiteral("<not rich text>");
    return describe(document);
}

} // namespace

// Qt Test runs the private slots as tests and pairs each with the slot of the same name plus
// "_data", called first to fill the table. The names are therefore part of the wiring, and
// renaming one of a pair breaks the link.
class TestRtfReader : public QObject
{
    Q_OBJECT

private slots:
    void snippets_data();
    void snippets();
    void macCodePages_data();
    void macCodePages();
    void symbolFonts_data();
    void symbolFonts();
    void capitalsAreDrawnAsCapitals();
    void hostile_data();
    void hostile();
    void samples_data();
    void samples();
    void notRichText_data();
    void notRichText();
    void replacesPreviousContent();
    void readErrorKeepsWhatWasRead();
    void plainTextFollowsThePane();
    void highlightedTextStaysReadable();
};

void TestRtfReader::snippets_data()
{
    // The column names and types have to match the QFETCH calls in snippets(). The inputs are
    // mostly raw strings, so a backslash in them is a backslash in the RTF.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // Byte 80 separates Windows-1252, where it is the euro sign, from Latin-1, where it is a
    // control character.
    QTest::newRow("encoding: \\ansi hex bytes are Windows-1252")
        << QByteArray(R"({\rtf1\ansi caf\'e9 \'80\'96})") << QString::fromUtf8("café €–");
    QTest::newRow("encoding: \\ansicpg1251")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})") << QString::fromUtf8("При");
    QTest::newRow("encoding: \\mac") << QByteArray(R"({\rtf1\mac \'8e\'a5})") << QString::fromUtf8("é•");
    QTest::newRow("encoding: \\pc") << QByteArray(R"({\rtf1\pc \'82\'b0})") << QString::fromUtf8("é░");
    // In code page 850 byte d5 is the dotless i, while 437 has a box-drawing sign there, so this
    // row tells \pca from \pc.
    QTest::newRow("encoding: \\pca") << QByteArray(R"({\rtf1\pca \'d5})") << QString::fromUtf8("ı");
    QTest::newRow("encoding: unknown code page reads as Windows-1252")
        << QByteArray(R"({\rtf1\ansicpg99999 \'e9})") << QString::fromUtf8("é");
    QTest::newRow("encoding: \\fcharset of the font overrides the document")
        << QByteArray(R"({\rtf1\ansi{\fonttbl{\f0\fcharset238 Arial;}}\f0 \'b9})") << QString::fromUtf8("ą{f=Arial}");
    QTest::newRow("encoding: \\cpg of the font overrides \\fcharset")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset0\cpg1253 Arial;}}\f0 \'e1})") << QString::fromUtf8("α{f=Arial}");
    // The expected letter is the Cyrillic А that c0 stands for in Windows-1251, not a Latin A. No
    // "f=Arial" follows it: \deff lends its charset for decoding but gives the text no font.
    QTest::newRow("encoding: the \\deff font's charset applies to text without a font")
        << QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset204 Arial;}}\'c0})") << QString::fromUtf8("А");
    QTest::newRow("encoding: double-byte hex pairs decode together")
        << QByteArray(R"({\rtf1\ansi\ansicpg932 \'93\'fa\'96\'7b})") << QString::fromUtf8("日本");
    // 83 41 is one character in code page 932, but its second byte arrives as the plain letter A.
    // The lead byte has to wait across the change from hex escape to literal text; decoded on its
    // own it would be lost and an "A" would appear.
    QTest::newRow("encoding: double-byte lead byte with a literal trail byte")
        << QByteArray(R"({\rtf1\ansi\ansicpg932 \'83A})") << QString::fromUtf8("ア");
    QTest::newRow("encoding: font name with \\u characters between its bytes")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset204 \'d8\u1088?\'e8\u-10180?\u-8264? x;}}\f0 a})")
        << QString::fromUtf8("a{f=Шри🎸 x}");
    QTest::newRow("encoding: font name in its charset")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset128 \'82\'6c\'82\'72 Mincho;}}\f0 x})")
        << QString::fromUtf8("x{f=ＭＳ Mincho}");

    // Mac Roman would give È for e9. The expected é shows that an unknown number replaces the code
    // page set by \mac instead of leaving it in force.
    QTest::newRow("encoding: an unknown Mac code page reads as Windows-1252")
        << QByteArray(R"({\rtf1\mac\ansicpg10099 \'e9})") << QString::fromUtf8("é");
    QTest::newRow("encoding: an unknown \\fcharset keeps the document's code page")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset90 X;}}\f0 \'c0})") << QString::fromUtf8("А{f=X}");
    // Two fonts in one document decode with different Mac code pages: 8e is é under charset 77,
    // and 83 56 is one katakana under charset 78. The choice must follow the current font at each
    // run.
    QTest::newRow("encoding: Word for Mac, Japanese in a \\fcharset78 font")
        << QByteArray(R"({\rtf1\mac\ansicpg10001\deff0{\fonttbl{\f0\fnil\fcharset77 Times;}{\f1\fnil\fcharset78 Osaka;}})"
                      R"(\f0 Caf\'8e {\f1 \'83\'56\'83\'93\'83\'4f}})")
        << QString::fromUtf8("Café {f=Times}シング{f=Osaka}");

    QTest::newRow("unicode: \\u skips one fallback character")
        << QByteArray(R"({\rtf1 \u233?x})") << QString::fromUtf8("éx");
    // 65536 - 255 is 65281, or U+FF01, the full-width exclamation mark.
    QTest::newRow("unicode: negative values count from 65536")
        << QByteArray(R"({\rtf1 \u-255?})") << QString::fromUtf8("！");
    QTest::newRow("unicode: surrogate pair joined")
        << QByteArray(R"({\rtf1 \u-10179?\u-8704?})") << QString::fromUtf8("😀");
    // The "a" between the halves keeps them from joining, so each half is replaced separately. The
    // first cannot be settled until the next character is known.
    QTest::newRow("unicode: lone surrogate shows U+FFFD")
        << QByteArray(R"({\rtf1 \u-10179?a\u-8704?})") << QString::fromUtf8("�a�");
    QTest::newRow("unicode: \\uc2 skips a hex pair, \\uc0 nothing")
        << QByteArray(R"({\rtf1\uc2\u26085\'93\'fa!\uc0\u26412 x})") << QString::fromUtf8("日!本x");
    QTest::newRow("unicode: \\uc is scoped to its group")
        << QByteArray(R"({\rtf1{\uc2\u233 ab}\u233 cd})") << QString::fromUtf8("ééd");
    // Three characters are still due to be skipped when the group opens. The brace cancels them;
    // otherwise "ab" would vanish.
    QTest::newRow("unicode: a brace ends the fallback")
        << QByteArray(R"({\rtf1\uc3\u233{ab}})") << QString::fromUtf8("éab");
    // The hex pair uses up the single fallback, so \par still takes effect.
    QTest::newRow("unicode: a hex byte is one fallback character")
        << QByteArray(R"({\rtf1\u233\'e9\par x})") << QString::fromUtf8("é¶x");

    QTest::newRow("destination: unknown \\* group skipped")
        << QByteArray(R"({\rtf1 a{\*\unknownthing b{c}}d})") << QString("ad");
    QTest::newRow("destination: stylesheet, info, header, footer, pict and object skipped")
        << QByteArray(R"({\rtf1{\stylesheet{\s0 Normal;}}{\info{\title T}}{\header H}{\footer F})"
                      R"({\pict\pngblip 89504e47}{\object{\objdata 01}{\result R}}a})")
        << QString("a");
    QTest::newRow("destination: field result kept, instruction skipped")
        << QByteArray(R"({\rtf1{\field{\*\fldinst{HYPERLINK "x"}}{\fldrslt{\ul link}}}})") << QString("link{u}");
    // Here \* comes after other control words in the group. Taking it as the start of an optional
    // destination would drop the whole sentence. \fs counts half points, so 24 is shown as 12.
    QTest::newRow("destination: \\* after a group's first word is no destination (StarWriter)")
        << QByteArray(R"({\rtf1{\fonttbl{\f2\fswiss Arial;}}{\loch\f2\fs24\i0\b0\*\cs7\cf0 The quick brown fox}})")
        << QString("The quick brown fox{f=Arial,pt=12}");
    // The space is already content of the group, so \* no longer stands first. The unknown word \x
    // is ignored, and the space after it is its delimiter, which leaves "a", one space and "b".
    QTest::newRow("destination: \\* after a space is no destination")
        << QByteArray(R"({\rtf1 a{ \*\x b}})") << QString("a b");
    // Skipping the inner group must return to the font entry, whose ";" is still to come and
    // completes the name.
    QTest::newRow("destination: \\* in a font entry's inner group skips it")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fswiss Arial{\*\falt Helvetica};}}\f0 a})") << QString("a{f=Arial}");
    // The three data bytes are "}", "{" and a backslash. Read as syntax they would upset the
    // nesting; the brace that closes the picture is the one after them.
    QTest::newRow("destination: \\bin data skipped whole")
        << QByteArray(R"({\rtf1 a{\pict\bin3 }{\}b})") << QString("ab");

    QTest::newRow("toggle: \\b and \\b0")
        << QByteArray(R"({\rtf1 a\b b\b0 c})") << QString("ab{b}c");
    QTest::newRow("toggle: a group restores the format")
        << QByteArray(R"({\rtf1{\i x}y})") << QString("x{i}y");
    QTest::newRow("toggle: \\ul \\ulnone \\strike \\strike0")
        << QByteArray(R"({\rtf1\ul a\ulnone b\strike c\strike0 d})") << QString("a{u}bc{s}d");
    QTest::newRow("toggle: \\super \\sub \\nosupersub")
        << QByteArray(R"({\rtf1\super a\sub b\nosupersub c})") << QString("a{sup}b{sub}c");
    QTest::newRow("toggle: \\plain resets the character format")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;}\b\i\f0\fs40\cf1 a\plain b})")
        << QString("a{b,i,f=Arial,pt=20,fg=#ff0000}b");
    // The \par inside the hidden text is hidden too, so "a" and "c" end up in one paragraph.
    QTest::newRow("toggle: hidden text not shown")
        << QByteArray(R"({\rtf1 a\v b\par\v0 c})") << QString("ac");

    QTest::newRow("format: explicit font and size")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}}\f1\fs36 a})")
        << QString("a{f=Times New Roman,pt=18}");
    QTest::newRow("format: text without a font of its own carries none, \\deff or not")
        << QByteArray(R"({\rtf1\deff0{\fonttbl{\f0 Arial;}}a})") << QString("a");
    QTest::newRow("format: font number missing from the table carries none")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;}}\f7 a})") << QString("a");
    // Without groups the ";" alone separates the entries, so the reader has to finish one font
    // there and start the next at the following \f.
    QTest::newRow("format: font table without inner groups")
        << QByteArray(R"({\rtf1{\fonttbl\f0\fswiss Helvetica;\f1\fmodern Courier;}\f1 a})") << QString("a{f=Courier}");
    QTest::newRow("format: colour 0 is auto, others explicit")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green0\blue0;}\cf0 a\cf1 b})") << QString("ab{fg=#ff0000}");
    // This table has no leading ";", so blue is entry 0 and the empty entry is 1. \cf1 therefore
    // finds nothing to set, and neither does \cf9.
    QTest::newRow("format: empty colour entry and index past the table are auto")
        << QByteArray(R"({\rtf1{\colortbl\red0\green0\blue255;;}\cf1 a\cf9 b})") << QString("ab");
    QTest::newRow("format: \\highlight and \\cb")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green255\blue0;}\highlight1 a\highlight0 b\cb1 c})")
        << QString("a{fg=reader's #000000,bg=#ffff00}bc{fg=reader's #000000,bg=#ffff00}");
    // Taken in order: yellow makes the text black; \cf3 keeps its own red; on navy no colour is
    // set; \cf0 counts as no colour, so green gives black; red set by \cb counts as light as well;
    // \plain removes both highlight and chosen colour.
    QTest::newRow("format: text of no colour of its own is black on a light background only")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green255\blue0;\red0\green0\blue128;\red255\green0\blue0;\red0\green255\blue0;})"
                      R"({\highlight1 a}{\highlight1\cf3 b}{\highlight2 c}{\cf0\highlight4 d}{\cb3 e}{\highlight1\plain f}})")
        << QString("a{fg=reader's #000000,bg=#ffff00}b{fg=#ff0000,bg=#ffff00}c{bg=#000080}"
                   "d{fg=reader's #000000,bg=#00ff00}e{fg=reader's #000000,bg=#ff0000}f");

    // Capitals are a property of the run, and the text keeps the file's spelling. Changing the
    // letters themselves would lose what was written.
    QTest::newRow("toggle: \\caps and \\scaps keep the letters as written")
        << QByteArray(R"({\rtf1{\caps Chorus} x{\scaps Coda}\caps y\caps0 z})") << QString("Chorus{caps} xCoda{scaps}y{caps}z");
    QTest::newRow("toggle: \\plain ends capitals")
        << QByteArray(R"({\rtf1\caps a\plain b})") << QString("a{caps}b");

    // \cell becomes a tab and \row ends the paragraph, so the last cell leaves a tab before the
    // paragraph mark.
    QTest::newRow("table: cells and rows")
        << QByteArray(R"({\rtf1\trowd\cellx1000\cellx2000 A\cell B\cell\row C})") << QString("A\tB\t¶C");
    // The \nestrow that ends a nested row sits in a \* group that must be read rather than
    // skipped, or "Date" and "Deep A" would share a line. \nonesttables repeats the content for
    // readers without nesting and is dropped. The last "\t¶" comes from the outer \cell and \row.
    QTest::newRow("table: nested cells and rows as Word writes them, without the fall-back")
        << QByteArray(R"({\rtf1\trowd\cellx4000\cellx8000\pard\intbl\itap1 Outer\cell)"
                      R"(\pard\intbl\itap2 Comment\nestcell Date\nestcell{\*\nesttableprops\trowd\cellx2000\cellx4000\nestrow})"
                      R"(\pard\intbl\itap2 Deep A\nestcell Deep B\nestcell{\*\nesttableprops\trowd\cellx2000\cellx4000\nestrow})"
                      R"({\nonesttables NESTED FALLBACK ONE\par}\pard\intbl\itap1\cell\row})")
        << QString("Outer\tComment\tDate\t¶Deep A\tDeep B\t¶\t¶");
    QTest::newRow("table: \\nestrow outside a properties group ends the row too")
        << QByteArray(R"({\rtf1 a\nestcell b\nestcell\nestrow c})") << QString("a\tb\t¶c");

    QTest::newRow("end: text after the document's closing brace is dropped")
        << QByteArray("{\\rtf1 a\\par b}\r\n@name") << QString("a¶b");
    // The length is given because the data contains a NUL byte, at which the one-argument
    // constructor would stop. The literal is split after BD since a following "8" would be read as
    // part of the hex escape.
    QTest::newRow("end: binary junk after the closing brace is dropped")
        << QByteArray("{\\rtf1 a}\xEF\xBF\xBD" "8$DM\x01\x9C\xFF{x}\\'e9\\zz\x00\x10q\xEE\xEE\x80\x81\x82\x83\x84", 39)
        << QString("a");
    // The brace after the first \par closes the document early, but more \par words follow and
    // reading goes on. The outer group's state has ended there, so "b" no longer has the font of
    // "a".
    QTest::newRow("end: a stray brace mid-document keeps the paragraphs after it")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;}}\f0 a\par}\pard\qc b\par\pard{\b c}\par d})")
        << QString("a{f=Arial}¶[c]b¶c{b}¶d");
    // Unlike the row above, no paragraph follows the early brace, so the rest is treated as junk.
    QTest::newRow("end: a stray brace followed by text only keeps the text up to it")
        << QByteArray(R"({\rtf1 a}b})") << QString("a");

    QTest::newRow("header: spaces between the brace and \\rtf")
        << QByteArray("{     \\rtf1\\ansi a}") << QString("a");
    QTest::newRow("header: line breaks between the brace and \\rtf")
        << QByteArray("{\r\n\t\\rtf1 a}") << QString("a");

    QTest::newRow("paragraph: \\par, \\page and \\sect end paragraphs")
        << QByteArray(R"({\rtf1 a\par b\page c\sect d})") << QString("a¶b¶c¶d");
    // \r\n after the backslash is one line break and gives one paragraph, not two.
    QTest::newRow("paragraph: backslash before a line break is \\par")
        << QByteArray("{\\rtf1 a\\\nb\\\r\nc}") << QString("a¶b¶c");
    QTest::newRow("paragraph: bare CR and LF ignored")
        << QByteArray("{\\rtf1 a\r\nb\rc\nd}") << QString("abcd");
    // U+2028 is the character Qt uses for a line break inside a block, so the text stays one
    // paragraph.
    QTest::newRow("paragraph: \\line breaks the line inside the paragraph")
        << QByteArray(R"({\rtf1 a\line b})") << QString("a\u2028b");
    // The value in force when the paragraph ends is what counts. "d" has no \par after it, so the
    // end of the input must apply the alignment as well.
    QTest::newRow("paragraph: alignment at \\par, \\pard resets it")
        << QByteArray(R"({\rtf1\qc a\par\pard b\par\qr c\par\qj d})") << QString("[c]a¶b¶[r]c¶[j]d");
    // The closing brace restores the outer, left alignment before the document ends. The open
    // paragraph has to remember [c] from the group its text was in.
    QTest::newRow("paragraph: last paragraph keeps the alignment of its closed group")
        << QByteArray(R"({\rtf1{\qc a}})") << QString("[c]a");

    QTest::newRow("symbols: escapes, spaces, hyphens and quotes")
        << QByteArray(R"({\rtf1 a\tab b\~c\-d\_e\\\{\}\emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})")
        << QString::fromUtf8("a\tb\u00a0c\u00add\u2011e\\{}—–‘’“”•");
    // After \b the first space is a delimiter and the second is text. After \b0 the space ends the
    // word, so "-1" is text and no parameter.
    QTest::newRow("tokens: one space after a control word is its delimiter")
        << QByteArray(R"({\rtf1\b  two\b0 -1})") << QString(" two{b}-1");
    QTest::newRow("tokens: a control word ends at a non-letter")
        << QByteArray(R"({\rtf1\b1x\b0;})") << QString("x{b};");
}

void TestRtfReader::snippets()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(readAndDescribe(rtf), expected);
}

void TestRtfReader::macCodePages_data()
{
    QTest::addColumn<int>("codePage");
    QTest::addColumn<int>("charset"); // the Mac \fcharset of the code page, 0 for none
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("encoding: 10000 Roman") << 10000 << 77 << QByteArray(R"(\'8e\'a5)") << QString::fromUtf8("é•");
    QTest::newRow("encoding: 10001 Japanese") << 10001 << 78 << QByteArray(R"(\'93\'fa\'96\'7b)") << QString::fromUtf8("日本");
    QTest::newRow("encoding: 10002 Chinese Traditional") << 10002 << 81 << QByteArray(R"(\'a4\'a4\'a4\'e5)") << QString::fromUtf8("中文");
    QTest::newRow("encoding: 10003 Korean") << 10003 << 79 << QByteArray(R"(\'c7\'d1\'b1\'b9)") << QString::fromUtf8("한국");
    QTest::newRow("encoding: 10004 Arabic") << 10004 << 84 << QByteArray(R"(\'c7\'c8)") << QString::fromUtf8("اب");
    QTest::newRow("encoding: 10005 Hebrew") << 10005 << 83 << QByteArray(R"(\'e0\'e1)") << QString::fromUtf8("אב");
    QTest::newRow("encoding: 10006 Greek") << 10006 << 85 << QByteArray(R"(\'e1\'e2)") << QString::fromUtf8("αβ");
    QTest::newRow("encoding: 10007 Cyrillic") << 10007 << 89 << QByteArray(R"(\'8f\'f0)") << QString::fromUtf8("Пр");
    QTest::newRow("encoding: 10008 Chinese Simplified") << 10008 << 80 << QByteArray(R"(\'d6\'d0\'ce\'c4)") << QString::fromUtf8("中文");
    // A charset of 0 marks code pages that no font charset in this table names; macCodePages()
    // then runs the \ansicpg half alone.
    QTest::newRow("encoding: 10010 Romanian") << 10010 << 0 << QByteArray(R"(\'af\'df)") << QString::fromUtf8("Șț");
    QTest::newRow("encoding: 10017 Ukrainian") << 10017 << 0 << QByteArray(R"(\'e0\'e1)") << QString::fromUtf8("аб");
    QTest::newRow("encoding: 10021 Thai") << 10021 << 87 << QByteArray(R"(\'a1\'a2)") << QString::fromUtf8("กข");
    QTest::newRow("encoding: 10029 Central European") << 10029 << 88 << QByteArray(R"(\'8b\'e9)") << QString::fromUtf8("čť");
    QTest::newRow("encoding: 10079 Icelandic") << 10079 << 0 << QByteArray(R"(\'a0\'dc)") << QString::fromUtf8("ÝÐ");
    QTest::newRow("encoding: 10081 Turkish") << 10081 << 86 << QByteArray(R"(\'da\'df)") << QString::fromUtf8("Ğş");
    QTest::newRow("encoding: 10082 Croatian") << 10082 << 0 << QByteArray(R"(\'a9\'e9)") << QString::fromUtf8("ŠÈ");
}

// A Mac code page applies named by \ansicpg and, where one names it, by a
// font's \fcharset in a Windows document.
void TestRtfReader::macCodePages()
{
    QFETCH(int, codePage);
    QFETCH(int, charset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(readAndDescribe("{\\rtf1\\mac\\ansicpg" + QByteArray::number(codePage) + ' ' + bytes + '}'), expected);
    if (charset) {
        // The document here is \ansi, so the Mac decoding can come from the font's charset alone.
        // The run now names a font, hence the "{f=F}" added to the expected text.
        QCOMPARE(readAndDescribe("{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset" + QByteArray::number(charset) + " F;}}\\f1 "
                                 + bytes + '}'),
                 expected + "{f=F}");
    }
}

void TestRtfReader::symbolFonts_data()
{
    // In these fonts a byte is a glyph position, which the reader turns into the matching Unicode
    // character. A run converted through its own font is expected without "f=", because the
    // character no longer needs the symbol font to be drawn properly.
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    // A shared font table for several rows. The \panose groups stand before the names, so it also
    // checks that skipping them leaves the name intact.
    const QByteArray wordFonts = R"({\fonttbl{\f0\froman\fcharset0 Times New Roman;})"
                                 R"({\f3\fbidi \froman\fcharset2\fprq2{\*\panose 05050102010706020507}Symbol;})"
                                 R"({\f10\fbidi \fnil\fcharset2\fprq2{\*\panose 05000000000000000000}Wingdings;}})";
    QTest::newRow("symbol: letters in Symbol are Greek")
        << QByteArray(R"({\rtf1{\fonttbl{\f2\froman\fcharset2 Symbol;}}{\f2 abc ABG}})") << QString::fromUtf8("αβχ ΑΒΓ");
    // The \tab is inside the group and takes its 10 pt (\fs20) like the bullet. "Verse one" comes
    // after the group and has no size.
    QTest::newRow("symbol: Word's list bullet in Symbol")
        << "{\\rtf1" + wordFonts + R"({\listtext\pard\plain\f3\fs20 \'b7\tab}Verse one\par})"
        << QString::fromUtf8("•\t{pt=10}Verse one¶");
    QTest::newRow("symbol: Word's Wingdings list bullets, arrows, stars, hands and boxes")
        << "{\\rtf1" + wordFonts + R"({\f10 \'a7\'d8\'fc\'e8\'f0\'6c\'76\'ab\'46\'71\'fe})"
        << QString::fromUtf8("▪➢✓➔⇨●❖★☞❑☑");
    // 61623 is U+F0B7, whose low byte b7 is the bullet's position in Symbol. The \'3f after it is
    // the fallback and is skipped.
    QTest::newRow("symbol: LibreOffice's bullet as a private-use character in OpenSymbol")
        << QByteArray(R"({\rtf1{\fonttbl{\f4\fnil\fprq2\fcharset2 OpenSymbol{\*\falt Arial Unicode MS};}})"
                      R"({\listtext\pard\plain \f4\u61623\'3f\tab}Chorus})")
        << QString::fromUtf8("•\tChorus");
    // 65536 - 3913 is 61623, the same bullet written as a negative number; the \'b7 behind it is
    // its fallback, so just one bullet appears. 61537 is U+F061, position 61, which is alpha in
    // Symbol.
    QTest::newRow("symbol: private-use characters in Symbol and Wingdings, Word's negative form")
        << "{\\rtf1" + wordFonts + R"({\f3 \u-3913\'b7\u61537\'3f}{\f10 \u61607\'3f\u61656\'3f}})"
        << QString::fromUtf8("•α▪➢");
    QTest::newRow("symbol: mathematical signs and arrows in Symbol")
        << QByteArray(R"({\rtf1{\fonttbl{\f1 Symbol;}}\f1 \'a5\'b3\'b9\'ce\'d6\'e5\'f2\'ae\'de\'b0\'b1\'a0})")
        << QString::fromUtf8("∞≥≠∈√∑∫→⇒°±€");
    // The first font is recognised by name without any \fcharset, the second by \fcharset2 without
    // a name, and both read "p" as pi.
    QTest::newRow("symbol: a Symbol clone and a nameless \\fcharset2 font")
        << QByteArray(R"({\rtf1{\fonttbl{\f1 Symbol MT;}{\f2\fcharset2 ;}}{\f1 p}{\f2 p}})")
        << QString::fromUtf8("ππ");
    // \fcharset2 is not enough for a font with another name, and "Symbola" only begins like
    // Symbol. The private-use character in Arial stays as it is, since no font in play gives it a
    // meaning.
    QTest::newRow("symbol: the same bytes in other fonts stay letters")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Webdings;}{\f2 Symbola;}}{\f0 ab\u61623\'3f}{\f1 ab}{\f2 ab}})")
        << QString::fromUtf8("ab\uF0B7{f=Arial}ab{f=Webdings}ab{f=Symbola}");
    const QByteArray libreOfficeFonts = R"({\fonttbl{\f0\froman\fprq2\fcharset0 Liberation Serif;})"
                                        R"({\f1\froman\fprq2\fcharset2 Symbol;}{\f2\fnil\fprq2\fcharset2 Wingdings;}})";
    // The run's own font is Liberation Serif, but \hich\af1 names Symbol for high characters, and
    // that decides how U+F0B7 is read. The run still carries the font set by \f0.
    QTest::newRow("symbol: LibreOffice's bullet in a run whose high characters' font is Symbol")
        << "{\\rtf1" + libreOfficeFonts + R"({\listtext\pard\plain \rtlch\af0 \ltrch\hich\af1\loch\f0 \u61623\'3f\tab}Verse})"
        << QString::fromUtf8("•\t{f=Liberation Serif}Verse");
    // 61548 is U+F06C. Position 6c is in the low half, so the \loch font, Wingdings, wins over
    // Symbol and gives the filled circle. In the second group neither \loch nor \hich names a
    // symbol font, so the Symbol of \dbch is used for b7.
    QTest::newRow("symbol: a low position in the low characters' Wingdings, any class's Symbol when no other")
        << "{\\rtf1" + libreOfficeFonts + R"({\dbch\af1\hich\af0\loch\af2\f0 \u61548\'3f})"
                                              R"({\loch\af0\hich\af0\dbch\af1\f0 \u61623\'3f}})"
        << QString::fromUtf8("●•{f=Liberation Serif}");
    // In three groups the associated font must have no effect: it belongs to right-to-left text,
    // it is an ordinary font, or \plain has cleared it. The character stays U+F0B7 each time.
    QTest::newRow("symbol: \\af after \\rtlch alone, an ordinary associated font and \\plain say nothing")
        << "{\\rtf1" + libreOfficeFonts + R"({\rtlch\af1\ltrch\f0 \u61623\'3f}{\hich\af0\loch\f0 \u61623\'3f})"
                                              R"({\hich\af1\plain\f0 \u61623\'3f}})"
        << QString::fromUtf8("\uF0B7\uF0B7\uF0B7{f=Liberation Serif}");
    // The byte 80 falls back to the euro sign of Windows-1252, while 61568, U+F080, is left
    // unchanged. The two forms of the same position differ here.
    QTest::newRow("symbol: a position Symbol draws nothing at reads as Windows-1252")
        << QByteArray(R"({\rtf1{\fonttbl{\f1\fcharset2 Symbol;}}\f1 \'80\u61568\'3f})")
        << QString::fromUtf8("€\uF080");
}

void TestRtfReader::symbolFonts()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(readAndDescribe(rtf), expected);
}

// \caps text is drawn as wide as the same text in capitals, \scaps text
// narrower than that and wider than lower case, while the text stays as
// the file wrote it.
void TestRtfReader::capitalsAreDrawnAsCapitals()
{
    QTextDocument document;
    // One font for all four lines, so a difference in width comes from the capitalization alone.
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 20));
    QVERIFY(readRtf(R"({\rtf1{\caps chorus}\par CHORUS\par chorus\par{\scaps chorus}})", &document));
    QCOMPARE(document.toPlainText(), QStringLiteral("chorus\nCHORUS\nchorus\nchorus"));
    document.size(); // lays the document out
    // Width of the first line of a paragraph. Lines exist only after the layout pass above, so
    // this must not be called before it.
    auto width = [&](int blockNumber) {
        const QTextLayout *layout = document.findBlockByNumber(blockNumber).layout();
        return layout->lineAt(0).naturalTextWidth();
    };
    QCOMPARE(width(0), width(1));
    // Block 3 holds the small capitals, block 1 the real capitals and block 2 lower case. On
    // failure the message lists the three widths from the widest expected to the narrowest.
    QVERIFY2(width(3) < width(1) && width(3) > width(2),
             qPrintable(QString("%1 %2 %3").arg(width(1)).arg(width(3)).arg(width(2))));
}

void TestRtfReader::hostile_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    const int cap = RtfReader::maxGroupDepth;
    // The document's own brace adds one level, so "x" sits at depth cap - 1. The "y" shows that
    // the way back out is counted correctly.
    QTest::newRow("robustness: nesting just inside the depth cap is read")
        << "{\\rtf1 " + QByteArray(cap - 2, '{') + "x" + QByteArray(cap - 2, '}') + "y}" << QString("xy");
    // Groups beyond the cap still have to be counted: if their closing braces were taken for those
    // of shallower groups, the document would end before "y".
    QTest::newRow("robustness: groups past the depth cap are dropped")
        << "{\\rtf1 " + QByteArray(1000000, '{') + "x" + QByteArray(1000000, '}') + "y}" << QString("y");
    QTest::newRow("robustness: extra closing braces and the text after them ignored")
        << QByteArray(R"({\rtf1 a}}}b})") << QString("a");
    QTest::newRow("robustness: extra closing braces before more paragraphs ignored")
        << QByteArray(R"({\rtf1 a}}}\par b})") << QString("a¶b");
    QTest::newRow("robustness: a million extra braces before more paragraphs")
        << "{\\rtf1 a}" + QByteArray(1000000, '}') + "\\par b}" << QString("a¶b");
    // One space over the limit, so the input is refused and the marker of readAndDescribe is
    // expected.
    QTest::newRow("robustness: the header's space is capped")
        << "{" + QByteArray(RtfReader::maxHeaderSpace + 1, ' ') + "\\rtf1 a}" << QString("<not rich text>");
    QTest::newRow("robustness: truncated inside a group")
        << QByteArray(R"({\rtf1{\b bold)") << QString("bold{b}");
    QTest::newRow("robustness: truncated inside \\'h")
        << QByteArray(R"({\rtf1 a\'4)") << QString("a");
    // None of the three escapes has two hex digits after it. Only the escape itself is dropped:
    // the backslash behind it starts the next one, and "zz" remains as text.
    QTest::newRow("robustness: invalid hex digits after \\' dropped")
        << QByteArray(R"({\rtf1 a\'\'\'zzb})") << QString("azzb");
    QTest::newRow("robustness: truncated inside a control word")
        << QByteArray(R"({\rtf1 a\ansicp)") << QString("a");
    QTest::newRow("robustness: truncated after a backslash")
        << QByteArray("{\\rtf1 a\\") << QString("a");
    // A lead byte with no partner at the end of the input becomes U+FFFD instead of disappearing.
    QTest::newRow("robustness: truncated double-byte character")
        << QByteArray(R"({\rtf1\ansicpg932 a\'93)") << QString::fromUtf8("a�");
    QTest::newRow("robustness: \\bin longer than the data")
        << QByteArray(R"({\rtf1 a\bin999999 xyz)") << QString("a");
    QTest::newRow("robustness: negative \\bin takes no bytes")
        << QByteArray(R"({\rtf1 a\bin-5 b})") << QString("ab");
    // The size is held at its upper limit. The font and colour numbers match no entry and set
    // nothing, so all four characters form a single run.
    QTest::newRow("robustness: huge parameters saturate and are clamped")
        << QByteArray(R"({\rtf1\fs99999999999999999999 a\f99999999999 b\cf-99999999999 c\u99999999999 d})")
        << QString::fromUtf8("abc�{pt=1638}");
    // Of the 100 letters 36 remain, so the skip count is held at 64.
    QTest::newRow("robustness: huge \\uc is clamped")
        << "{\\rtf1\\uc2147483647\\u233 " + QByteArray(100, 'x') + "}" << QString::fromUtf8("é") + QString(36, 'x');
    QTest::newRow("robustness: control word longer than 32 letters ignored")
        << "{\\rtf1 \\" + QByteArray(40, 'b') + " x}" << QString("x");
    // An explicit length is needed for the NUL. The literal is split before "c" because that
    // letter is a hex digit and would extend the escape. The tab is the one control byte here that
    // is kept.
    QTest::newRow("robustness: NUL and control bytes dropped")
        << QByteArray("{\\rtf1 a\0b\x01\x1f" "c\td}", 16) << QString("abc\td");

    // The leading ";" takes entry 0, so the loop fills entries from 1 upwards and writes more than
    // the table may hold. Index maxColors - 1 is the last one kept; maxColors + 5 exists in the
    // file but is past the cap, so "b" has no colour.
    QByteArray manyColours = "{\\rtf1{\\colortbl;";
    for (int i = 0; i < RtfReader::maxColors + 10; ++i)
        manyColours += "\\red255;";
    manyColours += QByteArray("}\\cf") + QByteArray::number(RtfReader::maxColors - 1) + " a\\cf"
        + QByteArray::number(RtfReader::maxColors + 5) + " b}";
    QTest::newRow("robustness: colour table capped") << manyColours << QString("a{fg=#ff0000}b");

    // The same check for fonts, each named after its number, so a shifted index would show as a
    // wrong name. The last kept font is maxFonts - 1.
    QByteArray manyFonts = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < RtfReader::maxFonts + 10; ++i)
        manyFonts += "{\\f" + QByteArray::number(i) + " F" + QByteArray::number(i) + ";}";
    manyFonts += "}\\f" + QByteArray::number(RtfReader::maxFonts - 1) + " a\\f"
        + QByteArray::number(RtfReader::maxFonts + 5) + " b}";
    QTest::newRow("robustness: font table capped")
        << manyFonts << QString("a{f=F%1}b").arg(RtfReader::maxFonts - 1);
    QTest::newRow("robustness: long font name cut")
        << "{\\rtf1{\\fonttbl{\\f0 " + QByteArray(100000, 'N') + ";}}\\f0 a}" << "a{f=" + QString(256, 'N') + "}";
}

void TestRtfReader::hostile()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    QCOMPARE(readAndDescribe(rtf), expected);
}

void TestRtfReader::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    // A lower-case mark such as "[c]" at the start of a paragraph comes from describe, while "[G]"
    // and "[C]" are chords in the song's text. A "¶" at the very end means the file closes its
    // last line with \par; the TextEdit samples do not.
    QTest::newRow("sample: WordPad") << "wordpad.rtf"
        << QString::fromUtf8("[c]Amazing Grace{b,f=Calibri,pt=16}¶"
                             "[G]Amazing grace, how [C]sweet the [G]sound{f=Calibri,pt=11}¶"
                             "That saved a wretch like me{f=Calibri,pt=11}¶"
                             "Chorus:{f=Calibri,pt=11,fg=#ff0000}¶"
                             "Привет{f=Arial,pt=11}¶"
                             "café €{f=Calibri,pt=11,fg=#00b050}¶");
    QTest::newRow("sample: Word") << "word.rtf"
        << QString::fromUtf8("[c]Whiskey in the Jar{b,f=Arial,pt=16,fg=#c00000}¶"
                             "As I was a-goin’ over the far famed Kerry mountains\u2028{pt=11}"
                             "Musha rain dum a doo dum a da{i,pt=11}¶"
                             "chords{u,pt=11,fg=#0000ff}¶");
    // The highlighted line has no colour of its own in the result, so its black is the reader's,
    // as in the snippets with light backgrounds.
    QTest::newRow("sample: LibreOffice") << "libreoffice.rtf"
        << QString::fromUtf8("[c]The Parting Glass{b,f=Liberation Sans,pt=14}¶"
                             "Of all the money that e’er I had{f=Liberation Serif,pt=12}¶"
                             "I spent it in good company{f=Liberation Serif,pt=12,fg=#000080}¶"
                             "Adèle sang along{f=Liberation Serif,pt=12,fg=reader's #000000,bg=#ffff00}¶"
                             "你好{f=Noto Sans CJK SC,pt=12}¶");
    QTest::newRow("sample: TextEdit") << "textedit.rtf"
        << QString::fromUtf8("[c]Danny Boy{b,f=Helvetica-Bold,pt=14}¶"
                             "Oh Danny boy, the pipes, the pipes are calling{f=Helvetica,pt=12}¶"
                             "From glen to glen, and down the mountain side{f=Helvetica,pt=12}¶"
                             "(key change){f=Helvetica,pt=12,fg=#fb0007}¶"
                             "Am  F  C  G{f=Menlo-Regular,pt=12}¶"
                             "Café — naïve{f=Helvetica,pt=12}");
    // The converted bullets, arrow and pi have a size but no font, which splits them from the
    // Calibri text around them. Chorus is stored in mixed case with "caps" beside it.
    QTest::newRow("sample: Word, lists in Symbol and Wingdings, capitals, a nested table, a footnote")
        << "word_lists.rtf"
        << QString::fromUtf8("[c]Wild Rover{b,caps,f=Calibri,pt=16,fg=#c00000}¶"
                             "•\t{pt=11}I've been a wild rover for many's the year{f=Calibri,pt=11}¶"
                             "▪\t{pt=11}Capo 2 {f=Calibri,pt=11}➢{pt=11} G C D{f=Calibri,pt=11}¶"
                             "Chorus:{caps,f=Calibri,pt=11,fg=#0000ff} and it's no, nay, never {f=Calibri,pt=11}"
                             "•{pt=11} no nay never no more{f=Calibri,pt=11}¶"
                             "Verse\tComment\tDate\t{f=Calibri,pt=11}¶\t{f=Calibri,pt=11}¶"
                             "π{pt=11} times the chorus{f=Calibri,pt=11}¶");
    QTest::newRow("sample: Word for Mac, Japanese and Mac Roman, CR line ends")
        << "word_mac_japanese.rtf"
        << QString::fromUtf8("[c]Sakura – Cherry Blossoms{b,f=Helvetica,pt=16}¶"
                             "さくら さくら{f=Osaka,pt=12}¶"
                             "シングル・タイム{f=Osaka,pt=12}¶"
                             "Café, naïve “sing along”{f=Helvetica,pt=12,fg=#0000ff}¶");
    QTest::newRow("sample: TextEdit, a list, Japanese by code page and by \\u")
        << "textedit_lists.rtf"
        << QString::fromUtf8("[c]Sakura{b,f=Helvetica-Bold,pt=14,fg=#000000}¶"
                             "\t•\t{f=Helvetica,pt=12,fg=#000000}さくら{f=HiraginoSans-W3,pt=12,fg=#000000}"
                             " (cherry blossoms){f=Helvetica,pt=12,fg=#000000}¶"
                             "\t•\tシングル – a single{f=Helvetica,pt=12,fg=#000000}¶"
                             "Café — naïve → {f=Helvetica,pt=12,fg=#000000}✓{f=LucidaGrande,pt=12,fg=#000000}");
    QTest::newRow("sample: LibreOffice, bullets in OpenSymbol and Symbol, small capitals, a nested table")
        << "libreoffice_lists.rtf"
        << QString::fromUtf8("[c]Scarborough Fair{b,scaps,f=Liberation Sans,pt=14}¶"
                             "•\tAre you going to Scarborough Fair?{f=Liberation Serif,pt=12,fg=#000080}¶"
                             "•\tParsley, sage, rosemary and thyme{f=Liberation Serif,pt=12,fg=reader's #000000,bg=#ffff00}¶"
                             "Chords\tDeep A\tDeep B\t¶\t¶"
                             "你好{f=Noto Sans CJK SC,pt=12}¶");
    QTest::newRow("sample: StarWriter, \\* inside a group")
        << "starwriter.rtf"
        << QString::fromUtf8("The quick brown fox jumps over the lazy dog{f=Arial,pt=12}¶"
                             "•{pt=12}ärger über Straßen{b,f=Arial,pt=12}¶");
    QTest::newRow("sample: hand-written, space in the header, a stray brace, junk after the end")
        << "handwritten.rtf"
        << QString::fromUtf8("[Am]Hand-written {f=Courier New}lyrics{b,f=Courier New}¶"
                             "chorus:{caps,f=Courier New} la la{f=Courier New}¶"
                             "α and more¶last line¶");
}

void TestRtfReader::samples()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    // The samples are found through an environment variable. If it is unset the path starts at
    // "/tests" and the open fails, with the full path in the message.
    QFile input(qEnvironmentVariable("CHORDLAMP_SOURCE_DIR") + QStringLiteral("/tests/data/rtf/") + file);
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.fileName()));
    QTextDocument document;
    RtfReader reader;
    QVERIFY(reader.read(&input, &document));
    QCOMPARE(describe(document), expected);
}

// Inputs that must be refused although some look close to RTF. White space is accepted after the
// brace but not before it, the keyword is case-sensitive, and a form feed does not count as header
// space.
void TestRtfReader::notRichText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain text") << QByteArray("Amazing grace\r\nhow sweet");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header cut short") << QByteArray("{\\rt");
    QTest::newRow("space before the header") << QByteArray(" {\\rtf1 a}");
    QTest::newRow("header in capitals") << QByteArray("{\\RTF1 a}");
    QTest::newRow("text between the brace and the header") << QByteArray("{x\\rtf1 a}");
    QTest::newRow("a form feed between the brace and the header") << QByteArray("{\f\\rtf1 a}");
}

void TestRtfReader::notRichText()
{
    QFETCH(QByteArray, bytes);
    // The buffer works directly on the fetched row, a local copy that stays alive until the test
    // ends.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QTextDocument document;
    document.setPlainText("before");
    RtfReader reader;
    QVERIFY(!reader.read(&buffer, &document));
    // A refusal must leave no trace: the device is back at its start, so a caller can read it
    // again as something else, and the document keeps its text.
    QCOMPARE(buffer.pos(), 0);
    QCOMPARE(document.toPlainText(), QString("before"));
}

void TestRtfReader::replacesPreviousContent()
{
    QTextDocument document;
    document.setPlainText("old text");
    RtfReader reader;
    // The same reader is first refused and then used again, so a failed attempt must not spoil the
    // next one. An exact "new" at the end also shows that nothing of "old text" is left.
    QVERIFY(!readRtf("plain", &document, &reader));
    QVERIFY(readRtf(R"({\rtf1 new})", &document, &reader));
    QCOMPARE(describe(document), QString("new"));
}

// A read that fails part way is logged once; what came before it is shown.
void TestRtfReader::readErrorKeepsWhatWasRead()
{
    QByteArray rtf = R"({\rtf1 first\par second\par third})";
    // The text up to here is 28 bytes and ends just after the second \par and its delimiter.
    const qint64 good = rtf.indexOf("third");
    FailingBuffer input(&rtf, good);
    QVERIFY(input.open(QIODevice::ReadOnly));
    QTextDocument document;
    RtfReader reader;
    // This must come before the read. Qt Test swallows the matching warning and fails the test if
    // it is never logged, so the line checks the message too.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Reading rich text stopped after \\d+ bytes \\(disk gone\\)")));
    // A device error after a valid header still counts as success; only the missing header makes
    // read return false.
    QVERIFY(reader.read(&input, &document));
    // The second \par was read before the failure, so an empty third paragraph has already begun.
    QCOMPARE(describe(document), QStringLiteral("first¶second¶"));
}

// Text without a font, size or colour of its own follows the pane: its font
// when it changes after loading, its text colour when painted; an explicit
// size grows by the same ratio as the pane's font, other explicit values
// stay as the file gives them.
void TestRtfReader::plainTextFollowsThePane()
{
    LyricsPane pane;
    pane.resize(600, 400);
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPointSize(10);
    // Font and colour are set before loading, which makes 10 pt the size the file's explicit sizes
    // are later scaled from.
    pane.setPaneFont(small);
    pane.setPaneColor(Qt::yellow);
    // The first line is explicit: Liberation Sans, 10 pt from \fs20, red. \plain clears all of
    // that, so the second line depends on the pane entirely. The letters are the same, so their
    // widths can be compared.
    QByteArray rtf = R"({\rtf1{\fonttbl{\f0 Liberation Sans;}}{\colortbl;\red255\green0\blue0;})"
                     R"(\f0\fs20\cf1 MMMM\par\plain MMMM})";
    QBuffer buffer(&rtf);
    buffer.open(QIODevice::ReadOnly);
    RtfReader reader;
    QVERIFY(reader.read(&buffer, pane.document()));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    // Asks for the layout again on each call, because a change of font makes earlier lines out of
    // date. It gives -1 when the paragraph has no line.
    auto lineWidth = [&](int blockNumber) {
        pane.document()->size(); // lays the document out
        const QTextLayout *layout = pane.document()->findBlockByNumber(blockNumber).layout();
        return layout && layout->lineCount() > 0 ? layout->lineAt(0).naturalTextWidth() : -1.0;
    };
    const qreal explicitBefore = lineWidth(0);
    const qreal inheritedBefore = lineWidth(1);
    // Without this, a failed layout would give -1 for both lines and the comparison below would
    // pass.
    QVERIFY(explicitBefore > 0);
    QVERIFY(qAbs(explicitBefore - inheritedBefore) < 1);

    QFont large = small;
    large.setPointSize(30);
    pane.setPaneFont(large);
    // From 10 to 30 points the width should roughly triple. The bound of 2.5 leaves room for
    // rounding and hinting.
    QVERIFY(lineWidth(1) > 2.5 * inheritedBefore);
    // The explicit 10 pt must have grown to 30 as well; had it stayed fixed, its line would be
    // about a third as wide.
    QVERIFY(qAbs(lineWidth(0) - lineWidth(1)) < 1);

    const QImage shot = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int yellow = 0;
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            // The limits accept nearly pure colours, so the blended pixels at the edges of letters
            // count for neither. Yellow can come only from the line that follows the pane, red
            // only from \cf1.
            if (pixel.red() > 200 && pixel.green() > 200 && pixel.blue() < 80)
                ++yellow;
            else if (pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80)
                ++red;
        }
    }
    // Low minimum counts are enough, since the number of solid pixels depends on font rendering.
    // The count is printed on failure.
    QVERIFY2(yellow > 50, qPrintable(QString::number(yellow)));
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
}

// Text with no colour of its own on a yellow highlight shows dark on it in
// the pane, not in the pane's yellow, where it would vanish.
void TestRtfReader::highlightedTextStaysReadable()
{
    LyricsPane pane;
    pane.resize(600, 200);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(24);
    pane.setPaneFont(font);
    pane.setPaneColor(Qt::yellow);
    QByteArray rtf = R"({\rtf1{\colortbl;\red255\green255\blue0;}{\highlight1 MMMM}})";
    QBuffer buffer(&rtf);
    buffer.open(QIODevice::ReadOnly);
    // The temporary reader lasts until the end of this statement, so the document must not need it
    // afterwards.
    QVERIFY(RtfReader().read(&buffer, pane.document()));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    // The highlight is the only yellow: within its box the text is drawn.
    const QImage shot = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto isYellow = [](const QColor &pixel) { return pixel.red() > 200 && pixel.green() > 200 && pixel.blue() < 80; };
    // Starts as a null rectangle, which a union ignores, and so grows to the smallest box around
    // the yellow pixels found.
    QRect box;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (isYellow(shot.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    // Makes sure a real highlight was found. With an empty box the next loop would count nothing
    // and say little about the cause.
    QVERIFY(box.width() > 40 && box.height() > 15);
    int dark = 0;
    // bottom() and right() are the last row and column inside a QRect, so the loops include them.
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (pixel.red() < 80 && pixel.green() < 80 && pixel.blue() < 80)
                ++dark;
        }
    }
    // The count is limited to the box so that dark pixels elsewhere in the pane cannot make the
    // test pass.
    QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
}

// Provides main() with the application object that fonts and widgets need. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestRtfReader)
#include "tst_rtf_reader.moc"
