/*
 * Tests TextTableReader, which splits text into lines and tab-separated cells, and the Cp1253 code
 * page that its decoding falls back to. readText or readFile fills a reader; lineCount, line and
 * cells then give what was split, and errorString explains a refusal. decode chooses an encoding
 * from a byte-order mark, then tries UTF-8, then code page 1253. The last tests pin the caps on
 * bytes, lines and cells, and show that a refused input leaves no lines behind.
 */
#include <gtest/gtest.h>

#include <QStringEncoder>
#include <QTemporaryDir>

#include "Cp1253.h"
#include "TestSupport.h"
#include "TextTableReader.h"

namespace {

QString T(const char* utf8) {
    return QString::fromUtf8(utf8);
}

using Rows = QList<QStringList>;

// Rows of UTF-8 literals.
Rows R(std::initializer_list<std::initializer_list<const char*>> rows) {
    Rows out;
    for (const auto& row : rows) {
        QStringList cells;
        for (const char* c : row) cells << QString::fromUtf8(c);
        out << cells;
    }
    return out;
}

// Every line's cells, as the reader splits them.
Rows rowsOf(const TextTableReader& reader) {
    Rows rows;
    for (qsizetype i = 0; i < reader.lineCount(); ++i) rows << reader.cells(i);
    return rows;
}

TEST(TextTableReader, SplitsLinesAndCells) {
    // A line with n tabs gives n + 1 cells, so a lone tab yields two empty cells; a break at the
    // very end of the text adds no line, while a break right after another adds an empty one.
    const struct {
        const char* name;
        QString text;
        Rows rows;
    } cases[] = {
        {"LF", QStringLiteral("a\tb\nc\td"), R({{"a", "b"}, {"c", "d"}})},
        {"CR", QStringLiteral("a\tb\rc\td"), R({{"a", "b"}, {"c", "d"}})},
        {"CR LF", QStringLiteral("a\tb\r\nc\td\r\n"), R({{"a", "b"}, {"c", "d"}})},
        {"mixed endings", QStringLiteral("a\r\nb\nc\rd"), R({{"a"}, {"b"}, {"c"}, {"d"}})},
        {"final line break adds no line", QStringLiteral("a\n"), R({{"a"}})},
        {"LF CR is two breaks", QStringLiteral("a\n\rb"), R({{"a"}, {}, {"b"}})},
        {"empty line keeps its place", QStringLiteral("a\n\nb"), R({{"a"}, {}, {"b"}})},
        {"trailing tab gives an empty last cell", QStringLiteral("1\tname\t\n"),
         R({{"1", "name", ""}})},
        {"two tabs give an empty cell", QStringLiteral("1\t\tx"), R({{"1", "", "x"}})},
        {"only a tab", QStringLiteral("\t"), R({{"", ""}})},
        {"leading tab", QStringLiteral("\tx"), R({{"", "x"}})},
        {"blanks are kept", QStringLiteral(" a \t b "), R({{" a ", " b "}})},
        {"caption line is read like any other", T("Κωδικός\tΌνομα\r\n1\tΓάλα\r\n"),
         R({{"Κωδικός", "Όνομα"}, {"1", "Γάλα"}})},
        {"empty text", QString(), R({})},
    };
    // A fresh reader for each case, so no lines carry over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextTableReader reader;
        // Every case here is accepted, the empty text included, which gives no rows.
        ASSERT_TRUE(reader.readText(c.text));
        EXPECT_EQ(rowsOf(reader), c.rows);
    }
}

TEST(TextTableReader, KeepsEachLineForMessages) {
    TextTableReader reader;
    ASSERT_TRUE(reader.readText(QStringLiteral("1\tx\t\r\n2\ty")));
    ASSERT_EQ(reader.lineCount(), 2);
    // The stored line drops its line break but keeps the trailing tab.
    EXPECT_EQ(reader.line(0), QStringLiteral("1\tx\t"));
    EXPECT_EQ(reader.line(1), QStringLiteral("2\ty"));
}

TEST(TextTableReader, CaptionLineMatchesOnTheFirstCellOnly) {
    const QString caption = T("Κωδικός");
    // Only an exact match in the first cell counts: a different case, the caption in a later cell,
    // or no cells at all each fail.
    EXPECT_TRUE(TextTableReader::isCaptionLine({caption, QStringLiteral("other")}, caption));
    EXPECT_FALSE(TextTableReader::isCaptionLine({QStringLiteral("1"), caption}, caption));
    EXPECT_FALSE(TextTableReader::isCaptionLine({caption.toLower()}, caption));
    EXPECT_FALSE(TextTableReader::isCaptionLine({}, caption));
}

// With default flags no mark is written, so each case puts its own mark in front.
QByteArray utf16(const QString& s, QStringConverter::Encoding e) {
    QStringEncoder enc(e);
    return enc(s);
}

// Text that is not valid UTF-8 is decoded whole as code page 1253, and a byte undefined there
// becomes U+FFFD rather than making decoding fail.
TEST(TextTableReader, DecodesByMarkThenUtf8ThenCodePage1253) {
    const QString greek = T("Καφές\tΆλφα ΅Άµ¶ €");
    const struct {
        const char* name;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + greek.toUtf8(), greek},
        {"UTF-16 LE with mark", QByteArray("\xFF\xFE") + utf16(greek, QStringConverter::Utf16LE),
         greek},
        {"UTF-16 BE with mark", QByteArray("\xFE\xFF") + utf16(greek, QStringConverter::Utf16BE),
         greek},
        {"UTF-8 without mark", greek.toUtf8(), greek},
        {"ASCII", QByteArray("a\tb\r\n"), QStringLiteral("a\tb\r\n")},
        {"code page 1253", Cp1253::encode(greek), greek},
        // Where code page 1253 and ISO 8859-7 differ: 0xA1, 0xA2, 0xB5, 0xB6.
        {"code page 1253 differing bytes", QByteArray("\xA1\xA2\xB5\xB6"), T("΅Άµ¶")},
        {"code page 1253 undefined byte", QByteArray("a\xAA"), T("a\xEF\xBF\xBD")},
        {"broken UTF-8 falls back", QByteArray("\xC3\x28"), T("Γ(")},
        {"UTF-8 mark only", QByteArray("\xEF\xBB\xBF"), QString()},
        {"empty", QByteArray(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextTableReader::decode(c.bytes), c.text);
    }
}

// Decoding all 256 byte values, dropping each U+FFFD and encoding again gives 256 - 17 = 239 bytes
// with ok still true.
TEST(Cp1253, EncodesWhatItDecodes) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    QString text = Cp1253::decode(all);
    bool ok = true;
    const QByteArray back = Cp1253::encode(text.remove(QChar(0xFFFD)), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.size(), 256 - 17);  // seventeen bytes are undefined
    // A character the code page lacks sets ok to false.
    Cp1253::encode(T("ÿ"), &ok);
    EXPECT_FALSE(ok);
}

TEST(TextTableReader, ReadsAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plu.txt"));
    testsupport::writeFile(path, Cp1253::encode(T("Κωδικός\tΌνομα\r\n7\tΓάλα\t\r\n")));
    TextTableReader reader;
    ASSERT_TRUE(reader.readFile(path)) << reader.errorString().toStdString();
    EXPECT_EQ(rowsOf(reader), R({{"Κωδικός", "Όνομα"}, {"7", "Γάλα", ""}}));
}

TEST(TextTableReader, RefusesMissingAndOversizedInput) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    // 101 bytes against a 100-byte limit fail and 100 bytes pass, so a file exactly at the limit
    // is accepted.
    testsupport::writeFile(path, QByteArray(101, 'x'));
    TextTableReader small(100);
    EXPECT_FALSE(small.readFile(path));
    EXPECT_TRUE(small.errorString().contains(QLatin1String("larger than 100 bytes")))
        << small.errorString().toStdString();
    EXPECT_EQ(small.lineCount(), 0);
    // readText refuses a text of 101 characters under the same limit.
    EXPECT_FALSE(small.readText(QString(101, u'x')));

    testsupport::writeFile(path, QByteArray(100, 'x'));
    EXPECT_TRUE(small.readFile(path));

    TextTableReader reader;
    EXPECT_FALSE(reader.readFile(dir.filePath(QStringLiteral("none.txt"))));
    EXPECT_TRUE(reader.errorString().contains(QLatin1String("does not exist")));
}

// Memory follows the text, not the table it might describe: the lines and cells a text may
// hold are capped at a sheet's, and a text over a cap is refused before any line is split.
TEST(TextTableReader, RefusesMoreLinesOrCellsThanASheetHolds) {
    // MaxCellsPerLine - 1 tabs make exactly MaxCellsPerLine empty cells, and fullLines such lines
    // fill MaxCells.
    const QString fullLine = QString(TextTableReader::MaxCellsPerLine - 1, u'\t');
    const qsizetype fullLines = TextTableReader::MaxCells / TextTableReader::MaxCellsPerLine;
    // The last case is DefaultMaxBytes characters, eight per line, so it is within the size limit
    // and is refused only for its number of lines.
    const struct {
        const char* name;
        QString text;
        const char* error;  // null: read
    } cases[] = {
        {"as many lines as a sheet and a caption",
         QStringLiteral("x\n").repeated(TextTableReader::MaxLines), nullptr},
        {"one line more", QStringLiteral("x\n").repeated(TextTableReader::MaxLines + 1),
         "The text has more than 65537 lines"},
        {"empty lines count", QString(TextTableReader::MaxLines + 1, u'\r'),
         "more than 65537 lines"},
        {"CR LF is one break", QStringLiteral("\r\n").repeated(TextTableReader::MaxLines), nullptr},
        {"as many cells as a sheet's columns", QStringLiteral("a\n") + fullLine, nullptr},
        {"one cell more", QStringLiteral("a\n") + fullLine + QLatin1Char('\t'),
         "Line 2 has more than 256 cells"},
        {"as many cells in all as allowed", (fullLine + QLatin1Char('\n')).repeated(fullLines),
         nullptr},
        {"one line of cells more", (fullLine + QLatin1Char('\n')).repeated(fullLines + 1),
         "The text has more than 1048576 cells"},
        // Held as cells, this used to take 2.7 GB.
        {"a text at the cap of lines of tabs",
         QStringLiteral("\t\t\t\t\t\t\t\n").repeated(TextTableReader::DefaultMaxBytes / 8),
         "lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextTableReader reader;
        // Reading something first shows that a refused text clears the earlier lines instead of
        // keeping them.
        reader.readText(QStringLiteral("left over"));
        // readText must succeed exactly when the case names no error.
        EXPECT_EQ(reader.readText(c.text), c.error == nullptr)
            << reader.errorString().toStdString();
        if (c.error) {
            EXPECT_TRUE(reader.errorString().contains(QLatin1String(c.error)))
                << reader.errorString().toStdString();
            EXPECT_EQ(reader.lineCount(), 0);
        }
    }
}

}  // namespace
