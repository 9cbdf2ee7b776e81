#pragma once

#include "formats/rtf_symbol_fonts.h"
#include "formats/rtf_tokenizer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QHash>
#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <array>
#include <string_view>
#include <unordered_map>
#include <vector>

class QTextDocument;

// Builds a QTextDocument from Rich Text Format tokens: keeps the group stack
// of character and paragraph properties, collects the font and colour tables,
// and inserts text in runs of one format. Used by RtfReader only.
class RtfDocumentBuilder
{
public:
    explicit RtfDocumentBuilder(QTextDocument *document);
    // Replaces the document's content with what data holds.
    void build(QByteArrayView data);

private:
    enum class Destination : quint8 { Text, Skip, FontTable, ColorTable };

    // Character properties of a group. Zero and -1 mean "none of its own":
    // the text then inherits the view's font, size and colour.
    struct CharState
    {
        int font = -1;       // font table number
        int halfPoints = 0;  // size in half-points
        int color = 0;       // colour table index, 0 = auto
        int background = 0; // colour table index, 0 = none
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        bool hidden = false;
        bool allCaps = false;   // shown in capitals, kept as written
        bool smallCaps = false; // shown in small capitals, kept as written
        qint8 vertical = 0; // -1 subscript, 1 superscript
        bool operator==(const CharState &) const = default;
    };

    // Which characters \loch, \hich and \dbch name: single-byte low (0x00 to
    // 0x7F), single-byte high (0x80 to 0xFF) and double-byte ones.
    enum CharClass : quint8 { LowChars, HighChars, DoubleChars, NoCharClass };

    struct GroupState
    {
        CharState chars;
        // The associated font (\af) each class of characters was given, and
        // the class named last, which the next \af sets.
        std::array<int, 3> associatedFonts{-1, -1, -1};
        CharClass charClass = NoCharClass;
        Qt::Alignment alignment = Qt::AlignLeft;
        Destination destination = Destination::Text;
        int unicodeSkip = 1;
    };

    struct FontEntry
    {
        int codePage = 0; // 0 = the document's; below 0 a symbol font's (symbolCodePage)
        QString family;
    };

    // A known control word as it appears in the text, with its parameter.
    struct Word
    {
        int parameter = 0;
        bool hasParameter = false;
        int fixed = 0; // the value the word stands for, from the word table
        // Whether a toggle word turns its property on: \b and \b1 do, \b0 not.
        bool on() const { return !hasParameter || parameter != 0; }
    };
    using WordHandler = void (RtfDocumentBuilder::*)(const Word &);

    // What a word means inside the font and colour tables.
    enum class TableWord : quint8 {
        None,
        SkipDestination,
        Font,
        FontCharset,
        FontCodePage,
        Unicode,
        UnicodeSkip,
        Red,
        Green,
        Blue,
    };

    // One entry of the word table: what the word does in the text and in the
    // tables. A word with no handler does nothing in the text.
    struct WordEntry
    {
        WordHandler handler = nullptr;
        // The character, code page, alignment or vertical position the word
        // stands for, for handlers shared by several words.
        int fixed = 0;
        TableWord tableWord = TableWord::None;
    };
    using WordTable = std::unordered_map<std::string_view, WordEntry>;
    // Every control word the reader knows, by name.
    static WordTable wordTable();
    // The table's entry for a control word name; null for unknown words.
    static const WordEntry *findWord(QByteArrayView name);

    // A symbol font stands in for the code page of its text's bytes, as a
    // number below zero that no code page has.
    static int symbolCodePage(SymbolFont font) { return -int(font); }
    static SymbolFont symbolFontOfCodePage(int codePage)
    {
        return codePage < 0 ? SymbolFont(-codePage) : SymbolFont::None;
    }

    GroupState &state() { return stack_.back(); }
    CharState &chars() { return stack_.back().chars; }

    // Tokens and groups
    void handle(const RtfToken &token);
    static qsizetype nextKnownWordEnd(QByteArrayView data, qsizetype position);
    void skipOverflow(RtfToken::Kind kind);
    void textToken(QByteArrayView bytes);
    void control(const RtfToken &token);
    void hexByte(unsigned char byte);
    void groupStart();
    void groupEnd();
    void word(const RtfToken &token);

    // Destinations
    void skipDestination(const Word &);
    void nestedTableProperties(const Word &);
    void starredGroup(const RtfToken &token);
    void fontTable(const Word &);
    void colorTable(const Word &);
    void fontTableWord(TableWord tableWord, int value, bool hasValue);
    void startFont(int number);
    void commitFont();
    int fontNameCodePage() const;
    void fontNameCharacter(int value);
    void fontTableText(QByteArrayView bytes);
    void colorTableWord(TableWord tableWord, int value);
    void colorTableText(QByteArrayView bytes);

    // Document settings
    void codePage(const Word &word);
    void ansiCodePage(const Word &word);
    void defaultFont(const Word &word);

    // Character formatting
    void font(const Word &word);
    void fontSize(const Word &word);
    void bold(const Word &word);
    void italic(const Word &word);
    void underline(const Word &word);
    void underlineNone(const Word &);
    void capitals(const Word &word);
    void smallCapitals(const Word &word);
    void strike(const Word &word);
    void hidden(const Word &word);
    void vertical(const Word &word);
    void foreColor(const Word &word);
    void backColor(const Word &word);
    void plain(const Word &);
    void charClass(const Word &word);
    void associatedFont(const Word &word);

    // Paragraphs
    void align(const Word &word);
    void paragraph(const Word &);

    // Special characters
    void symbol(char c);
    void fixedCharacter(const Word &word);
    void unicodeWord(const Word &word);
    void unicodeSkip(const Word &word);

    // Text runs
    void text(QByteArrayView bytes);
    void character(char16_t c);
    void unicode(int value);
    void appendCodePoint(char32_t code);
    bool beginRun();
    int currentCodePage() const;
    char32_t symbolFontCode(char32_t code) const;
    SymbolFont associatedSymbolFont(unsigned char position) const;
    void flushBytes();
    void settleSurrogate();
    void flushRun();
    void endParagraph();
    void closeBlock(Qt::Alignment alignment);
    void finish();

    // Formats
    QColor colorAt(int index) const;
    QTextCharFormat formatFor(const CharState &chars);
    QTextCharFormat makeFormat(const CharState &chars) const;
    QString familyOf(int font) const;

    QTextDocument *document_;
    QTextCursor cursor_;

    std::vector<GroupState> stack_;
    int overflow_ = 0;     // open groups past the depth cap
    bool groupJustOpened_ = false; // the last token was "{": a \* here marks a destination
    bool starPending_ = false;     // "{\*" read: the next token decides whether the group is skipped
    bool documentClosed_ = false;  // a brace closed the document's group, or one more
    qsizetype knownWordEnd_ = 0;   // where the known word found after such a brace ends
    int fallbackLeft_ = 0; // characters of a \u fallback still to skip
    int documentCodePage_ = 1252;
    int defaultFont_ = -1;

    QHash<int, FontEntry> fonts_;
    bool fontPending_ = false;
    int fontNumber_ = 0;
    int fontCharsetCodePage_ = 0;
    bool fontSymbolCharset_ = false;
    int fontCodePage_ = 0;
    QByteArray fontName_; // the name's bytes not decoded yet
    QString fontFamily_;  // the name as decoded so far

    std::vector<QColor> colors_;
    bool colorPending_ = false;
    int red_ = 0;
    int green_ = 0;
    int blue_ = 0;

    CharState runState_;
    QString runText_;
    QByteArray bytes_;
    int bytesCodePage_ = 1252;
    char16_t highSurrogate_ = 0;
    bool blockHasText_ = false;
    Qt::Alignment paragraphAlignment_ = Qt::AlignLeft;

    CharState formatCacheState_;
    QTextCharFormat formatCache_;
    bool formatCacheValid_ = false;
};
