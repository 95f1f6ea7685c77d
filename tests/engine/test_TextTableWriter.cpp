/*
 * Checks TextTableWriter by its exact bytes and by round trips through TextTableReader. encode
 * gives a UTF-8 byte order mark, then tab-separated records that each end in CRLF. Tabs and line
 * breaks inside a cell come back as blanks. writeFile's output reads back unchanged, and a path it
 * cannot create gives false with a filled error text.
 */
#include "TextTableWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TextTableReader.h"

namespace {

// The cells of every line the reader holds.
QList<QStringList> RowsOf(const TextTableReader& reader) {
    QList<QStringList> rows;
    for (qsizetype i = 0; i < reader.lineCount(); ++i) rows << reader.cells(i);
    return rows;
}

// An empty cell must still keep both of its tabs ("2\t\t0"), and Greek text exercises the UTF-8
// encoding.
const QList<QStringList> Rows = {
    {QStringLiteral("id"), QStringLiteral("Name"), QStringLiteral("Price")},
    {QStringLiteral("1"), QStringLiteral("ΨΩΜΙ"), QStringLiteral("1.5")},
    {QStringLiteral("2"), QString(), QStringLiteral("0")},
};

TEST(TextTableWriter, WritesUtf8WithAMarkAndCrLfLines) {
    EXPECT_EQ(TextTableWriter::encode(Rows),
              QByteArray("\xEF\xBB\xBF") +
                  QStringLiteral("id\tName\tPrice\r\n1\tΨΩΜΙ\t1.5\r\n2\t\t0\r\n").toUtf8());
    // Even with no rows the three-byte mark is written, so an empty table is never an empty file.
    EXPECT_EQ(TextTableWriter::encode({}), QByteArray("\xEF\xBB\xBF"));
}

// A tab or line break inside a cell would split the record: each becomes a blank.
TEST(TextTableWriter, CellsKeepTheirRecordTogether) {
    const QList<QStringList> rows = {
        {QStringLiteral("a\tb"), QStringLiteral("c\r\nd"), QStringLiteral("e\nf\rg")}};
    TextTableReader reader;
    ASSERT_TRUE(reader.readText(TextTableReader::decode(TextTableWriter::encode(rows))));
    // Each break character becomes its own blank, so "c\r\nd" reads back as "c  d" with two
    // blanks.
    EXPECT_EQ(RowsOf(reader), (QList<QStringList>{{QStringLiteral("a b"), QStringLiteral("c  d"),
                                                   QStringLiteral("e f g")}}));
}

TEST(TextTableWriter, FileReadsBackAsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plu.txt"));
    QString error;
    ASSERT_TRUE(TextTableWriter::writeFile(path, Rows, &error)) << error.toStdString();
    TextTableReader reader;
    ASSERT_TRUE(reader.readFile(path)) << reader.errorString().toStdString();
    EXPECT_EQ(RowsOf(reader), Rows);
    // A folder that cannot take the file: the reason comes back.
    EXPECT_FALSE(
        TextTableWriter::writeFile(dir.filePath(QStringLiteral("no/such/plu.txt")), Rows, &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
