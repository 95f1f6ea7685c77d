/*
 * Tests the routines that move grid-page tables (PLU, department, group and customer) to and from
 * streams of fixed-length records. Pack tests insert rows into a GridPageDb, run PackGridTable
 * into a record object and compare the bytes it leaves in memory as hex. Unpack tests load a byte
 * stream into a record object, run UnpackGridTable and read the table back as pipe-joined strings;
 * a refusal must throw KelvorError and leave the table as it was. PackTest and UnpackTest run
 * table-driven cases, and each case first deletes every row of its table. Further tests cover
 * block sizes, a pending edit, the untouched new row, cancelling through FakeProgress, a failing
 * insert and a round trip.
 */
#include "GridTransfer.h"

#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "FakeProgress.h"
#include "GridPageDb.h"
#include "KelvorError.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "uGridRecords.h"

using namespace Qt::StringLiterals;

namespace {

using testsupport::Rec;

// An 0xFF-filled slot is what the unpack cases feed as a slot holding no record; Zero is what pack
// writes for a row with a blank name.
QByteArray Empty(int length) {
    return QByteArray(length, '\xFF');
}
QByteArray Zero(int length) {
    return QByteArray(length, '\0');
}
// Concatenates the parts in the order given; an empty list gives an empty array.
QByteArray Join(std::initializer_list<QByteArray> parts) {
    QByteArray out;
    for (const QByteArray& p : parts) out += p;
    return out;
}
QString Latin(const char* text) {
    return QString::fromLatin1(text);
}

// A PLU record of department 1 and group 1, so that it passes the checks.
QByteArray PluRecord(int id, const char* name, int tax = 1) {
    // Builds a 62-byte record with the name at offset 9 and "01 00 01" at 57..59. The id goes
    // big-endian into bytes 0..1, so id 300 gives 01 2C. The tax then overwrites the 00 at byte
    // 58.
    QByteArray r = Rec(62).text(9, name).at(57, "01 00 01").bytes();
    r[0] = char(id >> 8);
    r[1] = char(id);
    r[58] = char(tax);
    return r;
}
// The same with a two-digit barcode (packed digits in the barcode field's last byte).
QByteArray PluRecordWithBarcode(int id, const char* name, int barcode) {
    QByteArray r = PluRecord(id, name);
    // Packs two decimal digits into one byte, high nibble first: 42 gives (4 << 4) | 2 = 0x42.
    // Only values 0..99 fit.
    r[8] = char((barcode / 10) << 4 | barcode % 10);
    return r;
}
// A department record that closes the receipt.
QByteArray DepartmentRecord(const char* name, int tax) {
    // Name at offset 0, 01 in the last byte (55) and the tax index in byte 38.
    QByteArray r = Rec(56).text(0, name).at(55, "01").bytes();
    r[38] = char(tax);
    return r;
}
QByteArray GroupRecord(const char* name) {
    return Rec(38).text(0, name).bytes();
}
QByteArray CustomerRecord(int number, const char* name, const char* vat, int flag) {
    // Check flag in byte 3, number big-endian in bytes 4..5, VAT number at 6 and name at 15 of a
    // 245-byte record.
    QByteArray r = Rec(245).text(6, vat).text(15, name).bytes();
    r[3] = char(flag);
    r[4] = char(number >> 8);
    r[5] = char(number);
    return r;
}

// Each test gets its own GridPageDb and FakeProgress; pack and unpack fetch a fresh page and
// record object on every call.
class GridTransferTest : public ::testing::Test {
protected:
    // Packs the page's table; the bytes, or nothing when the pack failed.
    std::optional<QByteArray> pack(TDbTable table) {
        auto set = work.page(table);
        auto record = work.record(table);
        if (!PackGridTable(*set, *record, progress)) return std::nullopt;
        return record->Memory();
    }
    bool unpack(TDbTable table, const QByteArray& stream) {
        auto set = work.page(table);
        auto record = work.record(table);
        // The stream becomes the record's memory, which UnpackGridTable then parses.
        record->setMemory(stream);
        return UnpackGridTable(*set, *record, progress);
    }

    GridPageDb work;
    FakeProgress progress;
};

// ---- pack ------------------------------------------------------------------------------------

struct PackCase {
    const char* label;
    std::function<void(const GridPageDb&)> fill;
    QByteArray expected;
};

class PackTest : public GridTransferTest {
protected:
    // Each case starts from an empty table, so rows from an earlier case cannot reach a later
    // one's expected bytes.
    void run(TDbTable table, const std::vector<PackCase>& cases) {
        for (const PackCase& c : cases) {
            SCOPED_TRACE(c.label);
            work.db.execute(QStringLiteral("DELETE FROM ") + QuotedName(TableName(table)));
            c.fill(work);
            const std::optional<QByteArray> bytes = pack(table);
            ASSERT_TRUE(bytes.has_value());
            // Spaced hex makes a failing comparison show the bytes one by one.
            EXPECT_EQ(bytes->toHex(' '), c.expected.toHex(' '));
        }
    }
};

// The order matches the value lists given to insert. PluColumns.mid(0, 8) later takes the first
// eight columns, through TaxID.
const QStringList PluColumns = {
    QStringLiteral("id"),        QStringLiteral("Barcode"),   QStringLiteral("ccName"),
    QStringLiteral("unitPrice"), QStringLiteral("Stock"),     QStringLiteral("depIdx"),
    QStringLiteral("groupIdx"),  QStringLiteral("TaxID"),     QStringLiteral("changeprice"),
    QStringLiteral("numinput"),  QStringLiteral("noteprint"), QStringLiteral("PrintMode")};

TEST_F(PackTest, PluRowsGoOutByTheirNumbers) {
    // The bytes trace the row inserted by addMilk. Id 3 goes to 00 03. Barcode "12" is packed into
    // the last byte of the field at 2..8. Price 1.5 gives 0x96 = 150, so it is scaled by 100.
    // Stock -2.0 gives 80 00 00 07 D0: 0x7D0 = 2000 with 0x80 in the first byte. Byte 57 holds
    // department 2, byte 58 tax 2 and byte 59 group 1, as in PluRecord.
    const QByteArray milk = Rec(62)
                                .at(0, "00 03")
                                .at(2, "00 00 00 00 00 00 12")
                                .text(9, "Milk")
                                .at(47, "00 00 00 00 96")
                                .at(52, "80 00 00 07 D0")
                                .at(57, "02 02 01 01 11")
                                .bytes();
    // Shared by two cases so that both expect the same milk record.
    auto addMilk = [](const GridPageDb& w) {
        w.insert(tbPLU, PluColumns,
                 {3, Latin("12"), Latin("Milk"), 1.5, -2.0, 2, 1, 2, true, false, true, 1});
    };
    run(tbPLU,
        {
            {"an empty table packs nothing", [](const GridPageDb&) {}, {}},
            {"one row, every field", addMilk, milk},
            {"rows in number order; a blank name (control characters too) is an empty record",
             [&](const GridPageDb& w) {
                 // Milk (number 3) is inserted before row 1 but packs after it, so the order comes
                 // from the numbers. No slot is written for the missing number 2: the stream is
                 // only two records long.
                 addMilk(w);
                 w.insert(tbPLU, PluColumns,
                          {1, Latin("99"), Latin(" \t "), 9.0, 1.0, 1, 1, 1, true, true, true, 1});
             },
             Join({Zero(62), milk})},
        });
}

const QStringList DepartmentColumns = {QStringLiteral("depIdx"),     QStringLiteral("ccName"),
                                       QStringLiteral("taxIdx"),     QStringLiteral("unitPrice"),
                                       QStringLiteral("unitPrice2"), QStringLiteral("limitAmt"),
                                       QStringLiteral("Print"),      QStringLiteral("PrintMode")};

TEST_F(PackTest, DepartmentsGoOutByPosition) {
    // Trace for the bread row. Tax 1 goes to byte 38. limitAmt 100.0 gives 0x2710 = 10000 at 39.
    // unitPrice 1.5 gives 0x96 at 44. unitPrice2 2.0 gives 0xC8 = 200 at 49. Bytes 54..55 carry
    // Print and PrintMode, both set here.
    const QByteArray bread = Rec(56)
                                 .text(0, "Bread")
                                 .at(38, "01")
                                 .at(39, "00 00 00 27 10")
                                 .at(44, "00 00 00 00 96")
                                 .at(49, "00 00 00 00 C8")
                                 .at(54, "01 01")
                                 .bytes();
    // Wine's price 10.0 gives 0x3E8 = 1000 at 44. Print false and PrintMode 0 leave bytes 54..55
    // zero.
    const QByteArray wine = Rec(56).text(0, "Wine").at(38, "02").at(44, "00 00 00 03 E8").bytes();
    run(tbDepartment,
        {
            {"an empty table packs nothing", [](const GridPageDb&) {}, {}},
            {"rows in number order whatever order they were stored in; a blank name packs an "
             "empty record even with a price",
             [](const GridPageDb& w) {
                 // Inserted out of order (3, 1, 2) so the expected bread, blank, wine sequence
                 // proves sorting by depIdx.
                 w.insert(tbDepartment, DepartmentColumns,
                          {3, Latin("Wine"), 2, 10.0, 0.0, 0.0, false, 0});
                 w.insert(tbDepartment, DepartmentColumns,
                          {1, Latin("Bread"), 1, 1.5, 2.0, 100.0, true, 1});
                 // The blank-named row packs as 56 zero bytes even though it has prices and a tax
                 // index.
                 w.insert(tbDepartment, DepartmentColumns,
                          {2, Latin("  "), 1, 5.0, 5.0, 5.0, true, 1});
             },
             Join({bread, Zero(56), wine})},
        });
}

TEST_F(PackTest, GroupsGoOutByPosition) {
    const QStringList columns = {QStringLiteral("Id"), QStringLiteral("GroupName")};
    run(tbGroup,
        {
            {"an empty table packs nothing", [](const GridPageDb&) {}, {}},
            {"a blank name is an empty record; a row the grid appended (no number "
             "of its own) goes last",
             [&](const GridPageDb& w) {
                 w.insert(tbGroup, columns, {1, Latin("Drinks")});
                 w.insert(tbGroup, columns, {2, Latin("")});
                 w.insert(tbGroup, columns, {3, Latin("Food")});
                 // Id 0 stands for a row the grid appended; although 0 is the smallest number, it
                 // packs after row 3.
                 w.insert(tbGroup, columns, {0, Latin("Extra")});
             },
             Join({GroupRecord("Drinks"), Zero(38), GroupRecord("Food"), GroupRecord("Extra")})},
        });
}

// Customers are not sorted by their stored number. Nikos, stored as "9" and inserted first, packs
// first with 00 01 in bytes 4..5 and its flag 7 in byte 3. Maria packs second as 00 02. The
// telephone lands at offset 235. The third row has a blank name, so it becomes 245 zero bytes
// despite its VAT number and flag.
TEST_F(PackTest, CustomersGoOutByPositionWithTheirOwnCheckFlags) {
    const QStringList columns = {QStringLiteral("CustomerID"), QStringLiteral("CustomerName"),
                                 QStringLiteral("VatNum"), QStringLiteral("Telephone"),
                                 QStringLiteral("CheckFlag")};
    run(tbCustomer,
        {
            {"an empty table packs nothing", [](const GridPageDb&) {}, {}},
            {"numbered by position, not by the stored number; a blank name is an empty record",
             [&](const GridPageDb& w) {
                 w.insert(tbCustomer, columns,
                          {Latin("9"), Latin("Nikos"), Latin("123456789"), Latin("2101234567"), 7});
                 w.insert(tbCustomer, columns,
                          {Latin("1"), Latin("Maria"), Latin(""), Latin(""), 0});
                 w.insert(tbCustomer, columns, {Latin("2"), Latin(" "), Latin("5"), Latin(""), 3});
             },
             Join({Rec(245)
                       .at(0, "00 00 00 07 00 01")
                       .text(6, "123456789")
                       .text(15, "Nikos")
                       .text(235, "2101234567")
                       .bytes(),
                   Rec(245).at(4, "00 02").text(15, "Maria").bytes(), Zero(245)})},
        });
}

TEST_F(GridTransferTest, BlockSizes) {
    // Worked sizes: PLU 8 × 62 = 496, department 9 × 56 = 504, group 13 × 38 = 494 and customer
    // one 245-byte record.
    const std::pair<TDbTable, int> cases[] = {
        {tbPLU, 8 * 62}, {tbDepartment, 9 * 56}, {tbGroup, 13 * 38}, {tbCustomer, 245}};
    for (const auto& [table, size] : cases)
        EXPECT_EQ(GridPackSize(*work.record(table)), size) << TableName(table).toStdString();
}

// The default group table holds three rows whose names pack as zeros. Row 1 is edited but not
// posted. The pack must post the edit (Fruit appears and editing ends) and put the cursor back on
// row 1. Progress sets its maximum to the row count and then reports one position per row.
TEST_F(GridTransferTest, PackPostsAPendingEditAndKeepsTheCurrentRow) {
    auto set = work.page(tbGroup);
    ASSERT_TRUE(set->GoToRow(1));
    set->Edit();
    set->SetFieldByName(QStringLiteral("GroupName"), Latin("Fruit"));
    TGroup group;
    group.setConfig(&work.config);
    ASSERT_TRUE(PackGridTable(*set, group, progress));
    EXPECT_EQ(group.Memory(), Join({Zero(38), GroupRecord("Fruit"), Zero(38)}));
    EXPECT_EQ(set->CurrentRow(), 1);
    EXPECT_FALSE(set->Editing());
    EXPECT_EQ(progress.calls.join(QLatin1Char(' ')), QStringLiteral("max 3 pos 1 pos 2 pos 3"));
}

// The new row a grid shows for typing: after typed rows (Down on the last one), or alone in
// an empty table. It is neither stored nor packed, and stays for typing.
TEST_F(GridTransferTest, AnUntouchedNewRowIsNeitherStoredNorPacked) {
    // Group and customer both show the grid's typing row after Append.
    for (const TDbTable table : {tbGroup, tbCustomer}) {
        SCOPED_TRACE(TableName(table).toStdString());
        auto set = work.page(table);
        const int stored = set->RecordCount();
        set->Append();
        auto record = work.record(table);
        ASSERT_TRUE(PackGridTable(*set, *record, progress));
        // Exactly the stored rows are packed: stored × DbLength bytes. The database count stays
        // the same, and the row stays current and untouched.
        EXPECT_EQ(record->Memory().size(), qsizetype(stored) * record->DbLength());
        EXPECT_TRUE(set->NewRowUntouched());
        EXPECT_EQ(set->CurrentRow(), stored);
        EXPECT_EQ(work.db.scalar(u"SELECT COUNT(*) FROM "_s + QuotedName(TableName(table))),
                  Value(stored));
    }
    // With every customer deleted, the appended row is alone; the pack still succeeds and produces
    // no bytes.
    work.db.execute(u"DELETE FROM Customer"_s);
    auto customers = work.page(tbCustomer);
    customers->Append();
    auto record = work.record(tbCustomer);
    ASSERT_TRUE(PackGridTable(*customers, *record, progress)) << "an empty table packs";
    EXPECT_TRUE(record->Memory().isEmpty());
}

TEST(GridTransferCancel, CancelDuringThePackFails) {
    // 100 is the group capacity; Ids 4..60 are added after the three default rows, giving more
    // rows than the cancel point.
    GridPageDb work({.groups = 100});
    for (int i = 4; i <= 60; ++i)
        work.insert(tbGroup, {QStringLiteral("Id"), QStringLiteral("GroupName")},
                    {i, QStringLiteral("G%1").arg(i)});
    FakeProgress progress;
    // Cancel is signalled after 50 progress steps. The pack returns false, yet the 50 records
    // packed so far (50 × 38 = 1900 bytes) stay in the record's memory. This test uses its own
    // TGroup because the fixture's pack() hides memory on failure.
    progress.cancelAfter(50);
    auto set = work.page(tbGroup);
    TGroup group;
    group.setConfig(&work.config);
    EXPECT_FALSE(PackGridTable(*set, group, progress));
    EXPECT_EQ(group.Memory().size(), 50 * 38);
}

// ---- unpack ----------------------------------------------------------------------------------

struct UnpackCase {
    QString label;
    QByteArray stream;
    // An empty refusal means the unpack must succeed.
    QStringList rows;  // what the table holds afterwards; empty with `refusal`: as before
    QString refusal;   // the message the unpack throws
};

class UnpackTest : public GridTransferTest {
protected:
    // before() seeds old rows after the table is cleared; old is their snapshot. A refused case
    // must throw with the exact message and leave old intact. Rows from records stored before the
    // refused one must not survive either.
    void run(TDbTable table, const QStringList& columns, const std::function<void()>& before,
             const std::vector<UnpackCase>& cases) {
        for (const UnpackCase& c : cases) {
            SCOPED_TRACE(c.label.toStdString());
            work.db.execute(QStringLiteral("DELETE FROM ") + QuotedName(TableName(table)));
            before();
            const QStringList old = work.rows(table, columns);
            if (c.refusal.isEmpty()) {
                EXPECT_TRUE(unpack(table, c.stream));
                EXPECT_EQ(work.rows(table, columns), c.rows);
                continue;
            }
            try {
                unpack(table, c.stream);
                // Reached only if the unpack returned instead of throwing.
                ADD_FAILURE() << "not refused";
            } catch (const KelvorError& e) {
                EXPECT_EQ(e.text(), c.refusal);
            }
            EXPECT_EQ(work.rows(table, columns), old) << "the table is as it was";
        }
    }
};

// The seeded row 5 "Old" shows that a successful unpack replaces the table rather than merging
// into it. Bad records are reported as "Record N" by their one-based position in the stream. The
// data set holds five PLUs, so number 6 is refused. The 62 + 30 bytes of the partial case give one
// record.
TEST_F(UnpackTest, PluAnswers) {
    const QString name30 = QString(30, QLatin1Char('n'));
    run(tbPLU, {u"id"_s, u"ccName"_s, u"TaxID"_s},
        [&] {
            work.insert(tbPLU, PluColumns.mid(0, 8),
                        {5, Latin(""), Latin("Old"), 1.0, 0.0, 1, 1, 1});
        },
        {
            {u"an empty download empties the table"_s, {}, {}, {}},
            {u"empty slots give no rows, the first slot included; tax indexes are kept"_s,
             Join({Empty(62), PluRecord(2, "Tea", 3), Empty(62), PluRecord(4, "Milk")}),
             {u"2|Tea|3"_s, u"4|Milk|1"_s},
             {}},
            {u"a number already stored is skipped"_s,
             Join({PluRecord(2, "Tea"), PluRecord(2, "Coffee")}),
             {u"2|Tea|1"_s},
             {}},
            {u"a long name is cut to what the grid holds"_s,
             Join({PluRecord(1, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn")}),
             {u"1|"_s + name30.left(22) + u"|1"_s},
             {}},
            {u"a trailing partial record is ignored"_s,
             Join({PluRecord(1, "A"), PluRecord(2, "B").left(30)}),
             {u"1|A|1"_s},
             {}},
            {u"a full table"_s,
             Join({PluRecord(1, "A"), PluRecord(2, "B"), PluRecord(3, "C"), PluRecord(4, "D"),
                   PluRecord(5, "E")}),
             {u"1|A|1"_s, u"2|B|1"_s, u"3|C|1"_s, u"4|D|1"_s, u"5|E|1"_s},
             {}},
            {u"a number beyond the data set's table is refused"_s,
             Join({PluRecord(1, "A"), PluRecord(6, "F")}),
             {},
             u"Record 2: PLU No. in [1-5]"_s},
            // The rows stored so far answer the barcode check from memory, as the table would.
            {u"a barcode twice is refused at its second record"_s,
             Join({PluRecordWithBarcode(1, "A", 42), PluRecordWithBarcode(2, "B", 43),
                   PluRecordWithBarcode(3, "C", 42)}),
             {},
             u"Record 3: barcode 42 is exists,please change!"_s},
        });
}

// The four seeded departments fill the data set's four rows. Six slots therefore store only four
// rows, and the empty sixth is never reached. An empty slot becomes a row with the next number, a
// blank name, tax 0 and Print False. 2 × 56 + 18 = 130 bytes give two records, and the 18 left
// over are ignored.
TEST_F(UnpackTest, DepartmentAnswers) {
    run(tbDepartment, {u"depIdx"_s, u"ccName"_s, u"taxIdx"_s, u"Print"_s},
        [&] {
            for (int i = 1; i <= 4; ++i)
                work.insert(tbDepartment, {u"depIdx"_s, u"ccName"_s}, {i, u"Old%1"_s.arg(i)});
        },
        {
            {u"an empty download empties the table"_s, {}, {}, {}},
            {u"an empty slot becomes a blank row with the next number, not the previous values"_s,
             Join({DepartmentRecord("Bread", 1), Empty(56), DepartmentRecord("Wine", 2)}),
             {u"1|Bread|1|True"_s, u"2||0|False"_s, u"3|Wine|2|True"_s},
             {}},
            {u"more records than the data set holds: its count, not one more"_s,
             Join({DepartmentRecord("A", 1), DepartmentRecord("B", 1), DepartmentRecord("C", 1),
                   DepartmentRecord("D", 1), DepartmentRecord("E", 1), Empty(56)}),
             {u"1|A|1|True"_s, u"2|B|1|True"_s, u"3|C|1|True"_s, u"4|D|1|True"_s},
             {}},
            {u"a long name is cut to 22 characters; 130 bytes are two records"_s,
             Join({DepartmentRecord("abcdefghijklmnopqrstuvwxyz", 0), DepartmentRecord("B", 0),
                   Zero(18)}),
             {u"1|abcdefghijklmnopqrstuv|0|True"_s, u"2|B|0|True"_s},
             {}},
            {u"a tax index beyond the rates is refused"_s,
             Join({DepartmentRecord("A", 1), DepartmentRecord("B", 9)}),
             {},
             u"Record 2: TaxRate Index in [1-5]"_s},
        });
}

// Groups hold three rows, so a fourth record is dropped. A 38-character name fills the whole
// 38-byte record and is not cut, while department and PLU names are cut to 22.
TEST_F(UnpackTest, GroupAnswers) {
    const char* name38 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
    run(tbGroup, {u"Id"_s, u"GroupName"_s},
        [&] {
            work.insert(tbGroup, {u"Id"_s, u"GroupName"_s}, {1, Latin("Old")});
        },
        {
            {u"an empty download empties the table"_s, {}, {}, {}},
            {u"an empty slot becomes a blank row; a name of 38 characters is kept whole"_s,
             Join({GroupRecord("Drinks"), Empty(38), GroupRecord(name38)}),
             {u"1|Drinks"_s, u"2|"_s, u"3|"_s + Latin(name38)},
             {}},
            {u"more records than the data set holds: its count"_s,
             Join({GroupRecord("A"), GroupRecord("B"), GroupRecord("C"), GroupRecord("D")}),
             {u"1|A"_s, u"2|B"_s, u"3|C"_s},
             {}},
        });
}

// Customers hold three rows. Numbers come from stream position, so stored 17 and 40 become 1 and
// 2. Each record keeps its own flag, and an empty slot gets flag 0. A VAT number with a letter, or
// one repeated, is refused at the offending record.
TEST_F(UnpackTest, CustomerAnswers) {
    run(tbCustomer, {u"CustomerID"_s, u"CustomerName"_s, u"VatNum"_s, u"CheckFlag"_s},
        [&] {
            work.insert(tbCustomer, {u"CustomerID"_s, u"CustomerName"_s},
                        {Latin("1"), Latin("Old")});
        },
        {
            {u"an empty download empties the table"_s, {}, {}, {}},
            {u"numbered by position whatever the records say; each keeps its own check flag"_s,
             Join({CustomerRecord(17, "Nikos", "123", 5), CustomerRecord(40, "Maria", "456", 0)}),
             {u"1|Nikos|123|5"_s, u"2|Maria|456|0"_s},
             {}},
            {u"an empty slot becomes a blank row with no check flag"_s,
             Join({CustomerRecord(1, "A", "1", 3), Empty(245)}),
             {u"1|A|1|3"_s, u"2|||0"_s},
             {}},
            {u"more records than the data set holds: its count"_s,
             Join({CustomerRecord(1, "A", "1", 0), CustomerRecord(2, "B", "2", 0),
                   CustomerRecord(3, "C", "3", 0), CustomerRecord(4, "D", "4", 0)}),
             {u"1|A|1|0"_s, u"2|B|2|0"_s, u"3|C|3|0"_s},
             {}},
            {u"a VAT number with a letter is refused"_s,
             Join({CustomerRecord(1, "A", "12A", 0)}),
             {},
             u"Record 1: Data input error!"_s},
            {u"a VAT number twice is refused"_s,
             Join({CustomerRecord(1, "A", "123", 0), CustomerRecord(2, "B", "123", 0)}),
             {},
             u"Record 2: Customer VatNum. 123 is exists,please change!"_s},
        });
}

// The progress maximum is 2, the rows actually stored, not the 3 slots in the stream.
TEST_F(GridTransferTest, UnpackShowsItsProgressPerStoredRow) {
    // Three slots, one of them empty: a PLU table stores two rows.
    ASSERT_TRUE(unpack(tbPLU, Join({PluRecord(1, "A"), Empty(62), PluRecord(3, "C")})));
    EXPECT_EQ(progress.calls.join(QLatin1Char(' ')), QStringLiteral("max 2 pos 1 pos 2"));
}

// With PLULength set to 20, below the PLU layout, parsing fails. The unpack returns false instead
// of throwing, and row "1|Old" remains.
TEST_F(GridTransferTest, RecordThatCannotBeParsedLeavesTheTable) {
    // A record length below the layout's: the record object refuses to parse.
    TConfigValues row = DefaultConfigValues(mtMRX1);
    row.set(QStringLiteral("PLULength"), 20);
    TDbConfig shortRecords;
    ASSERT_TRUE(shortRecords.Execute(row));
    work.insert(tbPLU, {QStringLiteral("id"), QStringLiteral("ccName")}, {1, Latin("Old")});
    auto set = work.page(tbPLU);
    TPLU plu;
    plu.setConfig(&shortRecords);
    plu.setMemory(QByteArray(40, 'x'));
    EXPECT_FALSE(UnpackGridTable(*set, plu, progress));
    EXPECT_EQ(work.rows(tbPLU, {QStringLiteral("id"), QStringLiteral("ccName")}),
              QStringList{QStringLiteral("1|Old")});
}

TEST_F(GridTransferTest, DatabaseFailureLeavesTheTable) {
    const QStringList columns = {QStringLiteral("Id"), QStringLiteral("GroupName")};
    // Marking every existing group as "Old" makes the kept table distinguishable from any partly
    // written one.
    work.db.execute(QStringLiteral("UPDATE ccGroup SET GroupName='Old'"));
    const QStringList before = work.rows(tbGroup, columns);
    auto set = work.page(tbGroup);
    // A statement the database refuses once the first row is written.
    set->SetInsertSQL(QStringLiteral("INSERT INTO ccGroup (Nothing) VALUES (:GroupName)"));
    auto group = work.record(tbGroup);
    group->setMemory(Join({GroupRecord("New"), GroupRecord("New")}));
    try {
        UnpackGridTable(*set, *group, progress);
        ADD_FAILURE() << "stored";
    } catch (const KelvorError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Record 1: "))) << e.what();
    }
    EXPECT_EQ(work.rows(tbGroup, columns), before);
    EXPECT_EQ(set->RowCount(), before.size());
}

TEST(GridTransferCancel, CancelDuringTheUnpackLeavesTheTable) {
    QByteArray stream;
    for (int i = 0; i < 60; ++i) stream += GroupRecord("New");
    // Both cancel points are covered. pressCancel from the events hook cancels while records are
    // being parsed, and cancelAfter(50) cancels after 50 rows are stored. Each run must return
    // false and leave table and data set as before.
    for (const bool whileStoring : {false, true}) {
        SCOPED_TRACE(whileStoring ? "while storing" : "while parsing");
        GridPageDb work({.groups = 100});
        const QStringList before =
            work.rows(tbGroup, {QStringLiteral("Id"), QStringLiteral("GroupName")});
        FakeProgress progress;
        if (whileStoring)
            progress.cancelAfter(50);  // counts the rows stored
        else
            progress.onEvents([&] { progress.pressCancel(); });
        auto set = work.page(tbGroup);
        TGroup group;
        group.setConfig(&work.config);
        group.setMemory(stream);
        EXPECT_FALSE(UnpackGridTable(*set, group, progress));
        EXPECT_EQ(work.rows(tbGroup, {QStringLiteral("Id"), QStringLiteral("GroupName")}), before);
        EXPECT_EQ(set->RowCount(), before.size()) << "the data set shows the table as it is";
    }
}

// Twelve columns round-trip through pack and unpack unchanged. They include a 13-digit barcode,
// Greek UTF-8 names, a one-cent price, a negative stock and tax index 0.
TEST_F(GridTransferTest, PackedTablesUnpackToTheSameRows) {
    const QStringList columns = PluColumns;
    work.insert(tbPLU, columns,
                {1, Latin("5201234567890"), QString::fromUtf8("ΚΑΦΕΣ ΕΛΛΗΝΙΚΟΣ"), 2.5, 100.0, 1, 1,
                 4, false, true, false, 1});
    work.insert(tbPLU, columns,
                {5, Latin(""), QString::fromUtf8("ΨΩΜΙ ΟΛΙΚΗΣ"), 0.01, -3.25, 4, 3, 0, true, false,
                 true, 0});
    const QStringList before = work.rows(tbPLU, columns);
    const std::optional<QByteArray> bytes = pack(tbPLU);
    ASSERT_TRUE(bytes.has_value());
    ASSERT_TRUE(unpack(tbPLU, *bytes));
    EXPECT_EQ(work.rows(tbPLU, columns), before);
}

}  // namespace
