/*
 * Checks the data templates installed in the run directory's Data folder against the Models table.
 * Each file must parse as a whole data set whose parameter block, logos and embedded database
 * match the built-in defaults and that model's sizes. The database bytes are written to a
 * temporary file, checked with CheckDataBaseFile, then opened and queried for identifiers and
 * blank rows. Two smaller tests cover case-insensitive lookup of the default data file and the
 * bitmap that BlankBitmap builds.
 */
#include <array>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BmpHeader.h"
#include "DBManager.h"
#include "TestSupport.h"
#include "dbDm.h"
#include "uDbClass.h"
#include "uGlobal.h"
#include "uLogo.h"
#include "uParameter.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// One template file with its expected PLU, department, group and customer counts, compared both
// with TDbConfig and with the rows in the file.
struct Model {
    const char* file;
    int plu, dep, group, customer;
};

const Model Models[] = {{"db.Qendal", 1000, 16, 10, 100},
                        {"db_MRX2.Qendal", 3000, 32, 20, 200},
                        {"db_MRX3.Qendal", 5000, 60, 30, 500},
                        {"db_MRX5.Qendal", 10000, 99, 50, 1000}};

using Sizes = std::array<int, 10>;

// Lists the four counts, four record lengths, the parameter block length and the tax rate count in
// a fixed order, so one comparison covers all ten.
Sizes sizesOf(const TDbConfig& c) {
    return {c.PLUCount(), c.DepCount(), c.GroupCount(),  c.CustomerCount(), c.PLULen(),
            c.DepLen(),   c.GroupLen(), c.CustomerLen(), c.ParameterLen(),  c.TaxRateCnt()};
}

QString dataFolder() {
    // KELVOR_RUN_DIR must be a string literal, since it joins "/Data" by literal concatenation.
    return QStringLiteral(KELVOR_RUN_DIR "/Data");
}

}  // namespace

// The templates the build lays out beside the program.
TEST(Templates, EachModelHasItsDataSet) {
    for (const Model& m : Models) {
        SCOPED_TRACE(m.file);
        const QByteArray bytes = readFile(dataFolder() + QLatin1Char('/') + QLatin1String(m.file));
        TWholeData data;
        QString error;
        ASSERT_TRUE(ParseWholeData(bytes, data, &error)) << error.toStdString();

        // The parameter block: the default fields, read back and packed again unchanged.
        ASSERT_TRUE(data.Parameter.has_value());
        ASSERT_EQ(data.Parameter->size(), 1815);
        TParameterData parsed;
        ASSERT_TRUE(ParseParameter(parsed, poAllData, *data.Parameter, &error));
        QByteArray packed;
        ASSERT_TRUE(PackParameter(parsed, poAllData, 1815, packed, &error));
        EXPECT_EQ(packed, *data.Parameter);
        // The template's block must equal the built-in default byte for byte, so changing either
        // one fails here.
        EXPECT_EQ(*data.Parameter, DefaultParameterBlock());

        // Four logos, not printed, each a small blank 1-bit bitmap.
        for (const auto& logo : data.Logos) {
            ASSERT_TRUE(logo.has_value());
            ASSERT_GT(logo->size(), 1);
            // A zero byte precedes each bitmap, which is why the header is parsed from mid(1).
            EXPECT_EQ(logo->at(0), '\0');
            TBmpHeader header;
            ASSERT_TRUE(ParseBmpHeader(logo->mid(1), header, &error)) << error.toStdString();
            EXPECT_EQ(header.BitCount, 1);
            TLogo parsedLogo;
            // Print starts true, so the later false can only come from UnExecute reading the logo.
            parsedLogo.Print = true;
            EXPECT_TRUE(parsedLogo.UnExecute(*logo));
            EXPECT_FALSE(parsedLogo.Print);
        }

        // The database: our schema, the model's sizes, blank departments and groups.
        QTemporaryDir dir;
        const QString dbFile = dir.filePath(QStringLiteral("db.sqlite"));
        // CheckDataBaseFile takes a path, so the embedded bytes go to a temporary file first.
        writeFile(dbFile, data.DataBase);
        TDbConfig config;
        ASSERT_NO_THROW(CheckDataBaseFile(dbFile, &config));
        // counts, record lengths (PLU 62, department 56, group 38, customer 245), parameter
        // block 1815, 5 tax rates
        EXPECT_EQ(sizesOf(config),
                  Sizes({m.plu, m.dep, m.group, m.customer, 62, 56, 38, 245, 1815, 5}));

        SqliteDb db;
        ASSERT_TRUE(db.open(dbFile, true));
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA application_id")).toNumber(),
                  KelvorApplicationId);
        EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA user_version")).toNumber(), KelvorSchemaVersion);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM PLU")).toNumber(), 0);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM Customer")).toNumber(), 0);
        const auto deps = db.query(QStringLiteral(
            "SELECT depIdx, ccName, taxIdx, unitPrice, unitPrice2, limitAmt, Print, PrintMode "
            "FROM Department ORDER BY RecID"));
        ASSERT_EQ(deps.size(), m.dep);
        // Departments are numbered from 1 in RecID order with an empty name and every amount and
        // flag zero.
        for (int i = 0; i < deps.size(); ++i)
            EXPECT_EQ(deps[i], QList<Value>({Value(i + 1), Value(QString()), Value(0), Value(0),
                                             Value(0), Value(0), Value(false), Value(0)}));
        const auto groups =
            db.query(QStringLiteral("SELECT Id, GroupName FROM ccGroup ORDER BY RecID"));
        ASSERT_EQ(groups.size(), m.group);
        for (int i = 0; i < groups.size(); ++i)
            EXPECT_EQ(groups[i], QList<Value>({Value(i + 1), Value(QString())}));
    }
}

TEST(Templates, TheDefaultDataFileNameFindsTheMRX1Template) {
    // The name is asked for in upper case; the file on disk is lower case, and its bytes must
    // match the db.Qendal template.
    const QString found = FindFileNoCase(dataFolder() + QStringLiteral("/DB.Qendal"));
    EXPECT_EQ(QFileInfo(found).fileName(), QStringLiteral("db.Qendal"));
    EXPECT_EQ(readFile(found), readFile(dataFolder() + QStringLiteral("/db.Qendal")));
}

TEST(Templates, BlankBitmapIsAWhiteOneBitImage) {
    const QByteArray bmp = BlankBitmap(8, 8);
    // An 8 by 8 image at 1 bit per pixel: 14 bytes of file header, 40 of info header, two 4-byte
    // palette entries and 8 rows of 4 bytes, each 1-byte row padded to 4.
    EXPECT_EQ(bmp.size(), 14 + 40 + 8 + 8 * 4);
    TBmpHeader header;
    ASSERT_TRUE(ParseBmpHeader(bmp, header));
    EXPECT_EQ(header.Width, 8);
    EXPECT_EQ(header.Height, 8);
    // Pixels start right after the palette: 14 + 40 + 8 = 62.
    EXPECT_EQ(header.PixelOffset, 62u);
    EXPECT_EQ(bmp.mid(58, 4), QByteArray("\xFF\xFF\xFF\x00", 4));  // palette entry 1: white
    // Every pixel bit is 1, so every pixel uses palette entry 1.
    EXPECT_EQ(bmp.mid(62), QByteArray(32, char(0xFF)));
}
