#include "platform/rtf_reader.h"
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
    QStringList out;
    if (format.hasProperty(QTextFormat::FontWeight))
        out << (format.fontWeight() >= QFont::Bold ? "b" : "weight");
    if (format.hasProperty(QTextFormat::FontItalic))
        out << "i";
    if (format.hasProperty(QTextFormat::TextUnderlineStyle) || format.hasProperty(QTextFormat::FontUnderline))
        out << "u";
    if (format.hasProperty(QTextFormat::FontStrikeOut))
        out << "s";
    if (format.hasProperty(QTextFormat::TextVerticalAlignment))
        out << (format.verticalAlignment() == QTextCharFormat::AlignSuperScript ? "sup" : "sub");
    if (format.hasProperty(QTextFormat::FontFamilies))
        out << "f=" + format.fontFamilies().toStringList().join('+');
    if (format.hasProperty(QTextFormat::FontPointSize))
        out << "pt=" + QString::number(format.fontPointSize());
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        out << "fg=" + format.foreground().color().name();
    if (format.hasProperty(QTextFormat::BackgroundBrush))
        out << "bg=" + format.background().color().name();
    static const QList<int> known = {
        QTextFormat::FontWeight, QTextFormat::FontItalic, QTextFormat::TextUnderlineStyle,
        QTextFormat::FontUnderline, QTextFormat::FontStrikeOut, QTextFormat::TextVerticalAlignment,
        QTextFormat::FontFamilies, QTextFormat::FontPointSize, QTextFormat::ForegroundBrush,
        QTextFormat::BackgroundBrush, QTextFormat::ObjectIndex};
    const auto properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (!known.contains(it.key()))
            out << "extra" + QString::number(it.key(), 16);
    }
    return out.join(',');
}

// The document as text with its formats: paragraphs joined by "¶", an
// alignment other than left as [c] [r] [j] before the paragraph, and each
// run of equal format as text{attributes}.
QString describe(const QTextDocument &document)
{
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString out;
        const Qt::Alignment alignment = block.blockFormat().alignment();
        if (alignment & Qt::AlignHCenter)
            out += "[c]";
        else if (alignment & Qt::AlignRight)
            out += "[r]";
        else if (alignment & Qt::AlignJustify)
            out += "[j]";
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
            if (attrs != runAttributes && !runText.isEmpty()) {
                emitRun();
                runText.clear();
            }
            runAttributes = attrs;
            runText += fragment.text();
        }
        emitRun();
        blocks << out;
    }
    return blocks.join(QStringLiteral("¶"));
}

bool readRtf(const QByteArray &bytes, QTextDocument *document, RtfReader *reader = nullptr)
{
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
    FailingBuffer(QByteArray *data, qint64 good) : QBuffer(data), good_(good) {}

protected:
    qint64 readData(char *out, qint64 max) override
    {
        if (pos() >= good_) {
            setErrorString(QStringLiteral("disk gone"));
            return -1;
        }
        return QBuffer::readData(out, qMin(max, good_ - pos()));
    }

private:
    qint64 good_;
};

QString readAndDescribe(const QByteArray &bytes)
{
    QTextDocument document;
    if (!readRtf(bytes, &document))
        return QStringLiteral("<not rich text>");
    return describe(document);
}

} // namespace

class TestRtfReader : public QObject
{
    Q_OBJECT

private slots:
    void snippets_data();
    void snippets();
    void hostile_data();
    void hostile();
    void samples_data();
    void samples();
    void notRichText_data();
    void notRichText();
    void replacesPreviousContent();
    void readErrorKeepsWhatWasRead();
    void plainTextFollowsThePane();
};

void TestRtfReader::snippets_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    QTest::newRow("encoding: \\ansi hex bytes are Windows-1252")
        << QByteArray(R"({\rtf1\ansi caf\'e9 \'80\'96})") << QString::fromUtf8("café €–");
    QTest::newRow("encoding: \\ansicpg1251")
        << QByteArray(R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})") << QString::fromUtf8("При");
    QTest::newRow("encoding: \\mac") << QByteArray(R"({\rtf1\mac \'8e\'a5})") << QString::fromUtf8("é•");
    QTest::newRow("encoding: \\pc") << QByteArray(R"({\rtf1\pc \'82\'b0})") << QString::fromUtf8("é░");
    QTest::newRow("encoding: \\pca") << QByteArray(R"({\rtf1\pca \'d5})") << QString::fromUtf8("ı");
    QTest::newRow("encoding: unknown code page reads as Windows-1252")
        << QByteArray(R"({\rtf1\ansicpg99999 \'e9})") << QString::fromUtf8("é");
    QTest::newRow("encoding: \\fcharset of the font overrides the document")
        << QByteArray(R"({\rtf1\ansi{\fonttbl{\f0\fcharset238 Arial;}}\f0 \'b9})") << QString::fromUtf8("ą{f=Arial}");
    QTest::newRow("encoding: \\cpg of the font overrides \\fcharset")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset0\cpg1253 Arial;}}\f0 \'e1})") << QString::fromUtf8("α{f=Arial}");
    QTest::newRow("encoding: the \\deff font's charset applies to text without a font")
        << QByteArray(R"({\rtf1\ansi\deff0{\fonttbl{\f0\fcharset204 Arial;}}\'c0})") << QString::fromUtf8("А");
    QTest::newRow("encoding: double-byte hex pairs decode together")
        << QByteArray(R"({\rtf1\ansi\ansicpg932 \'93\'fa\'96\'7b})") << QString::fromUtf8("日本");
    QTest::newRow("encoding: double-byte lead byte with a literal trail byte")
        << QByteArray(R"({\rtf1\ansi\ansicpg932 \'83A})") << QString::fromUtf8("ア");
    QTest::newRow("encoding: font name in its charset")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fcharset128 \'82\'6c\'82\'72 Mincho;}}\f0 x})")
        << QString::fromUtf8("x{f=ＭＳ Mincho}");

    QTest::newRow("unicode: \\u skips one fallback character")
        << QByteArray(R"({\rtf1 \u233?x})") << QString::fromUtf8("éx");
    QTest::newRow("unicode: negative values count from 65536")
        << QByteArray(R"({\rtf1 \u-255?})") << QString::fromUtf8("！");
    QTest::newRow("unicode: surrogate pair joined")
        << QByteArray(R"({\rtf1 \u-10179?\u-8704?})") << QString::fromUtf8("😀");
    QTest::newRow("unicode: lone surrogate shows U+FFFD")
        << QByteArray(R"({\rtf1 \u-10179?a\u-8704?})") << QString::fromUtf8("�a�");
    QTest::newRow("unicode: \\uc2 skips a hex pair, \\uc0 nothing")
        << QByteArray(R"({\rtf1\uc2\u26085\'93\'fa!\uc0\u26412 x})") << QString::fromUtf8("日!本x");
    QTest::newRow("unicode: \\uc is scoped to its group")
        << QByteArray(R"({\rtf1{\uc2\u233 ab}\u233 cd})") << QString::fromUtf8("ééd");
    QTest::newRow("unicode: a brace ends the fallback")
        << QByteArray(R"({\rtf1\uc3\u233{ab}})") << QString::fromUtf8("éab");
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
    QTest::newRow("toggle: hidden text not shown")
        << QByteArray(R"({\rtf1 a\v b\par\v0 c})") << QString("ac");

    QTest::newRow("format: explicit font and size")
        << QByteArray(R"({\rtf1{\fonttbl{\f0\fswiss Arial;}{\f1\froman Times New Roman;}}\f1\fs36 a})")
        << QString("a{f=Times New Roman,pt=18}");
    QTest::newRow("format: text without a font of its own carries none, \\deff or not")
        << QByteArray(R"({\rtf1\deff0{\fonttbl{\f0 Arial;}}a})") << QString("a");
    QTest::newRow("format: font number missing from the table carries none")
        << QByteArray(R"({\rtf1{\fonttbl{\f0 Arial;}}\f7 a})") << QString("a");
    QTest::newRow("format: font table without inner groups")
        << QByteArray(R"({\rtf1{\fonttbl\f0\fswiss Helvetica;\f1\fmodern Courier;}\f1 a})") << QString("a{f=Courier}");
    QTest::newRow("format: colour 0 is auto, others explicit")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green0\blue0;}\cf0 a\cf1 b})") << QString("ab{fg=#ff0000}");
    QTest::newRow("format: empty colour entry and index past the table are auto")
        << QByteArray(R"({\rtf1{\colortbl\red0\green0\blue255;;}\cf1 a\cf9 b})") << QString("ab");
    QTest::newRow("format: \\highlight and \\cb")
        << QByteArray(R"({\rtf1{\colortbl;\red255\green255\blue0;}\highlight1 a\highlight0 b\cb1 c})")
        << QString("a{bg=#ffff00}bc{bg=#ffff00}");

    QTest::newRow("paragraph: \\par, \\page and \\sect end paragraphs")
        << QByteArray(R"({\rtf1 a\par b\page c\sect d})") << QString("a¶b¶c¶d");
    QTest::newRow("paragraph: backslash before a line break is \\par")
        << QByteArray("{\\rtf1 a\\\nb\\\r\nc}") << QString("a¶b¶c");
    QTest::newRow("paragraph: bare CR and LF ignored")
        << QByteArray("{\\rtf1 a\r\nb\rc\nd}") << QString("abcd");
    QTest::newRow("paragraph: \\line breaks the line inside the paragraph")
        << QByteArray(R"({\rtf1 a\line b})") << QString("a\u2028b");
    QTest::newRow("paragraph: alignment at \\par, \\pard resets it")
        << QByteArray(R"({\rtf1\qc a\par\pard b\par\qr c\par\qj d})") << QString("[c]a¶b¶[r]c¶[j]d");
    QTest::newRow("paragraph: last paragraph keeps the alignment of its closed group")
        << QByteArray(R"({\rtf1{\qc a}})") << QString("[c]a");

    QTest::newRow("symbols: escapes, spaces, hyphens and quotes")
        << QByteArray(R"({\rtf1 a\tab b\~c\-d\_e\\\{\}\emdash\endash\lquote\rquote\ldblquote\rdblquote\bullet})")
        << QString::fromUtf8("a\tb\u00a0c\u00add\u2011e\\{}—–‘’“”•");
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

void TestRtfReader::hostile_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");

    const int cap = RtfReader::maxGroupDepth;
    QTest::newRow("robustness: nesting just inside the depth cap is read")
        << "{\\rtf1 " + QByteArray(cap - 2, '{') + "x" + QByteArray(cap - 2, '}') + "y}" << QString("xy");
    QTest::newRow("robustness: groups past the depth cap are dropped")
        << "{\\rtf1 " + QByteArray(1000000, '{') + "x" + QByteArray(1000000, '}') + "y}" << QString("y");
    QTest::newRow("robustness: extra closing braces ignored")
        << QByteArray(R"({\rtf1 a}}}b})") << QString("ab");
    QTest::newRow("robustness: truncated inside a group")
        << QByteArray(R"({\rtf1{\b bold)") << QString("bold{b}");
    QTest::newRow("robustness: truncated inside \\'h")
        << QByteArray(R"({\rtf1 a\'4)") << QString("a");
    QTest::newRow("robustness: invalid hex digits after \\' dropped")
        << QByteArray(R"({\rtf1 a\'\'\'zzb})") << QString("azzb");
    QTest::newRow("robustness: truncated inside a control word")
        << QByteArray(R"({\rtf1 a\ansicp)") << QString("a");
    QTest::newRow("robustness: truncated after a backslash")
        << QByteArray("{\\rtf1 a\\") << QString("a");
    QTest::newRow("robustness: truncated double-byte character")
        << QByteArray(R"({\rtf1\ansicpg932 a\'93)") << QString::fromUtf8("a�");
    QTest::newRow("robustness: \\bin longer than the data")
        << QByteArray(R"({\rtf1 a\bin999999 xyz)") << QString("a");
    QTest::newRow("robustness: negative \\bin takes no bytes")
        << QByteArray(R"({\rtf1 a\bin-5 b})") << QString("ab");
    QTest::newRow("robustness: huge parameters saturate and are clamped")
        << QByteArray(R"({\rtf1\fs99999999999999999999 a\f99999999999 b\cf-99999999999 c\u99999999999 d})")
        << QString::fromUtf8("abc�{pt=1638}");
    QTest::newRow("robustness: huge \\uc is clamped")
        << "{\\rtf1\\uc2147483647\\u233 " + QByteArray(100, 'x') + "}" << QString::fromUtf8("é") + QString(36, 'x');
    QTest::newRow("robustness: control word longer than 32 letters ignored")
        << "{\\rtf1 \\" + QByteArray(40, 'b') + " x}" << QString("x");
    QTest::newRow("robustness: NUL and control bytes dropped")
        << QByteArray("{\\rtf1 a\0b\x01\x1f" "c\td}", 16) << QString("abc\td");

    QByteArray manyColours = "{\\rtf1{\\colortbl;";
    for (int i = 0; i < RtfReader::maxColors + 10; ++i)
        manyColours += "\\red255;";
    manyColours += QByteArray("}\\cf") + QByteArray::number(RtfReader::maxColors - 1) + " a\\cf"
        + QByteArray::number(RtfReader::maxColors + 5) + " b}";
    QTest::newRow("robustness: colour table capped") << manyColours << QString("a{fg=#ff0000}b");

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
    QTest::newRow("sample: LibreOffice") << "libreoffice.rtf"
        << QString::fromUtf8("[c]The Parting Glass{b,f=Liberation Sans,pt=14}¶"
                             "Of all the money that e’er I had{f=Liberation Serif,pt=12}¶"
                             "I spent it in good company{f=Liberation Serif,pt=12,fg=#000080}¶"
                             "Adèle sang along{f=Liberation Serif,pt=12,bg=#ffff00}¶"
                             "你好{f=Noto Sans CJK SC,pt=12}¶");
    QTest::newRow("sample: TextEdit") << "textedit.rtf"
        << QString::fromUtf8("[c]Danny Boy{b,f=Helvetica-Bold,pt=14}¶"
                             "Oh Danny boy, the pipes, the pipes are calling{f=Helvetica,pt=12}¶"
                             "From glen to glen, and down the mountain side{f=Helvetica,pt=12}¶"
                             "(key change){f=Helvetica,pt=12,fg=#fb0007}¶"
                             "Am  F  C  G{f=Menlo-Regular,pt=12}¶"
                             "Café — naïve{f=Helvetica,pt=12}");
}

void TestRtfReader::samples()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QFile input(QFINDTESTDATA("data/rtf/" + file));
    QVERIFY2(input.open(QIODevice::ReadOnly), qPrintable(input.fileName()));
    QTextDocument document;
    RtfReader reader;
    QVERIFY(reader.read(&input, &document));
    QCOMPARE(describe(document), expected);
}

void TestRtfReader::notRichText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain text") << QByteArray("Amazing grace\r\nhow sweet");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header cut short") << QByteArray("{\\rt");
    QTest::newRow("space before the header") << QByteArray(" {\\rtf1 a}");
    QTest::newRow("header in capitals") << QByteArray("{\\RTF1 a}");
}

void TestRtfReader::notRichText()
{
    QFETCH(QByteArray, bytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QTextDocument document;
    document.setPlainText("before");
    RtfReader reader;
    QVERIFY(!reader.read(&buffer, &document));
    QVERIFY(!reader.errorString().isEmpty());
    QCOMPARE(buffer.pos(), 0);
    QCOMPARE(document.toPlainText(), QString("before"));
}

void TestRtfReader::replacesPreviousContent()
{
    QTextDocument document;
    document.setPlainText("old text");
    RtfReader reader;
    QVERIFY(!readRtf("plain", &document, &reader));
    QVERIFY(readRtf(R"({\rtf1 new})", &document, &reader));
    QVERIFY(reader.errorString().isEmpty());
    QCOMPARE(describe(document), QString("new"));
}

// A read that fails part way is logged once; what came before it is shown.
void TestRtfReader::readErrorKeepsWhatWasRead()
{
    QByteArray rtf = R"({\rtf1 first\par second\par third})";
    const qint64 good = rtf.indexOf("third");
    FailingBuffer input(&rtf, good);
    QVERIFY(input.open(QIODevice::ReadOnly));
    QTextDocument document;
    RtfReader reader;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Reading rich text stopped after \\d+ bytes \\(disk gone\\)")));
    QVERIFY(reader.read(&input, &document));
    QVERIFY(reader.errorString().isEmpty());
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
    pane.setPaneFont(small);
    pane.setPaneColor(Qt::yellow);
    QByteArray rtf = R"({\rtf1{\fonttbl{\f0 Liberation Sans;}}{\colortbl;\red255\green0\blue0;})"
                     R"(\f0\fs20\cf1 MMMM\par\plain MMMM})";
    QBuffer buffer(&rtf);
    buffer.open(QIODevice::ReadOnly);
    RtfReader reader;
    QVERIFY(reader.read(&buffer, pane.document()));
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));

    auto lineWidth = [&](int blockNumber) {
        pane.document()->size(); // lays the document out
        const QTextLayout *layout = pane.document()->findBlockByNumber(blockNumber).layout();
        return layout && layout->lineCount() > 0 ? layout->lineAt(0).naturalTextWidth() : -1.0;
    };
    const qreal explicitBefore = lineWidth(0);
    const qreal inheritedBefore = lineWidth(1);
    QVERIFY(explicitBefore > 0);
    QVERIFY(qAbs(explicitBefore - inheritedBefore) < 1);

    QFont large = small;
    large.setPointSize(30);
    pane.setPaneFont(large);
    QVERIFY(lineWidth(1) > 2.5 * inheritedBefore);
    QVERIFY(qAbs(lineWidth(0) - lineWidth(1)) < 1);

    const QImage shot = pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int yellow = 0;
    int red = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() > 200 && pixel.blue() < 80)
                ++yellow;
            else if (pixel.red() > 200 && pixel.green() < 80 && pixel.blue() < 80)
                ++red;
        }
    }
    QVERIFY2(yellow > 50, qPrintable(QString::number(yellow)));
    QVERIFY2(red > 20, qPrintable(QString::number(red)));
}

QTEST_MAIN(TestRtfReader)
#include "tst_rtf_reader.moc"
