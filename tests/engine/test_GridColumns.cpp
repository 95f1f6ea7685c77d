#include "GridColumns.h"
#include "GridTables.h"

#include <functional>
#include <memory>
#include <utility>

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "KelvorError.h"
#include "Logger.h"
#include "Schema.h"
#include "SqliteDb.h"
#include "uGridRecords.h"
#include "uLangStrings.h"

namespace {

struct TGridCase {
    TPageOption table;
    std::function<std::unique_ptr<TDbClass>()> make;
    int recordLength;  // the layout's bytes
};

const TGridCase GridCases[] = {
    {poPlu, [] { return std::make_unique<TPLU>(); }, PLURecordLength},
    {poDepart, [] { return std::make_unique<TDepartment>(); }, DepartmentRecordLength},
    {poGroup, [] { return std::make_unique<TGroup>(); }, GroupRecordLength},
    {poCustomer, [] { return std::make_unique<TCustomer>(); }, CustomerRecordLength},
};

std::string nameOf(TPageOption table) {
    return TableName(table).toStdString();
}

// The tables' record lengths come from an MRX5 configuration; the uniqueness checks look up
// an empty data set of that model.
class GridColumnsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.Execute(DefaultConfigValues(mtMRX5)));
        m_saved = std::exchange(gDbConfig, &config);
        ASSERT_TRUE(db.open(dir.filePath(QStringLiteral("g.sqlite"))));
        CreateTemplateDataBase(db, DefaultConfigValues(mtMRX5));
        ctx = {&db, &config};
        // Packs the tests expect to fail are logged to a folder of the test's own.
        m_logger = std::make_unique<TLogger>(dir.filePath(QStringLiteral("log")));
        m_savedLogger = std::exchange(gLogger, m_logger.get());
    }
    void TearDown() override {
        gLogger = m_savedLogger;
        gDbConfig = m_saved;
    }

    QTemporaryDir dir;
    SqliteDb db;
    TDbConfig config;
    TValidatorContext ctx;

private:
    TDbConfig* m_saved = nullptr;
    std::unique_ptr<TLogger> m_logger;
    TLogger* m_savedLogger = nullptr;
};

// The record's bytes when each given column holds its value, the others their zero.
QByteArray packWith(TDbClass& record, TPageOption table, const QList<Value>& values) {
    const std::span<const TGridColumn> columns = AllGridTableColumns(table);
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].Carried()) columns[i].Field.Set(record, values[qsizetype(i)]);
    record.Clear();
    record.setIsAllFF(false);
    return record.Execute() ? record.Memory() : QByteArray();
}

// Values to try, from the widest: the first that packs fills the field's every byte.
QList<Value> samples(TRecordFieldType type) {
    QList<Value> out;
    switch (type) {
        case TRecordFieldType::Text:
            out.append(QString(64, QLatin1Char('W')));
            for (int digits = 16; digits >= 1; --digits)
                out.append(QString(digits, QLatin1Char('9')));
            break;
        case TRecordFieldType::Number:
            for (double d = 1e15; d >= 10; d /= 10) out.append(d - 1);
            break;
        case TRecordFieldType::Flag:
            out.append(true);
            break;
    }
    return out;
}

}  // namespace

// Every column of the database is in its grid table once: the key, the hidden ones and
// those only the pack and unpack use.
TEST(GridColumns, CoverEverySchemaColumnOnce) {
    for (const TGridCase& c : GridCases) {
        SCOPED_TRACE(nameOf(c.table));
        QStringList described;
        for (const TGridColumn& column : AllGridTableColumns(c.table))
            described.append(QLatin1String(column.DbColumn));
        QStringList schema = TableColumns(c.table);
        described.sort();
        schema.sort();
        EXPECT_EQ(described, schema);
        EXPECT_EQ(GridTable(c.table).Page, c.table);
        // The descriptor's key is the column the schema declares as the key.
        EXPECT_EQ(TableColumns(c.table).value(0), TableKey(c.table));
    }
    EXPECT_THROW(GridTable(poLogo), KelvorError);
    EXPECT_THROW(TableColumns(poAllData), KelvorError);
}

// A text editor sits on a text column; number, check-box and combo editors on columns that
// store numbers.
TEST(GridColumns, EditorKindsMatchTheColumnsTypes) {
    const Value text(QStringLiteral("abc"));
    for (const TGridCase& c : GridCases) {
        for (const TGridColumn& column : AllGridTableColumns(c.table)) {
            SCOPED_TRACE(nameOf(c.table) + "." + column.DbColumn);
            const Value stored = StorableValue(c.table, QLatin1String(column.DbColumn), text);
            EXPECT_EQ(stored == text, column.Editor.Kind == TEditorKind::Text);
        }
    }
}

// The validator's field codes are exactly those the table names, each once: a code the
// validator knows answers yes, or no with a message; an unknown one answers no, silently.
TEST_F(GridColumnsTest, CoverEveryValidatorCodeOnce) {
    for (const TGridCase& c : GridCases) {
        SCOPED_TRACE(nameOf(c.table));
        const TGridTable& t = GridTable(c.table);
        QSet<int> described;
        for (const TGridColumn& column : t.Columns->Columns)
            if (column.CheckCode >= 0) described.insert(column.CheckCode);
        QSet<int> known;
        if (t.Validate) {
            for (int code = -1; code < 32; ++code) {
                QString error;
                const Value args = QList<Value>{-1, QStringLiteral("x"), 1};
                if (t.Validate(code, args, error, ctx) || !error.isEmpty()) known.insert(code);
            }
        }
        EXPECT_EQ(described, known);
    }
}

// Each carried column's record field packs into bytes of its own, and together they fill
// the record: no field is tied to two columns, none is left out. Only the numbers that are
// the row's position (departments, groups) are not in the record.
TEST_F(GridColumnsTest, CoverEveryRecordFieldOnce) {
    for (const TGridCase& c : GridCases) {
        SCOPED_TRACE(nameOf(c.table));
        const std::span<const TGridColumn> columns = AllGridTableColumns(c.table);
        std::unique_ptr<TDbClass> record = c.make();
        QList<Value> zeros;
        for (const TGridColumn& column : columns) zeros.append(BlankValue(column));
        QByteArray base = packWith(*record, c.table, zeros);
        if (base.isEmpty()) {  // a number kept as text ("0")
            for (qsizetype i = 0; i < zeros.size(); ++i)
                if (columns[size_t(i)].Field.Type == TRecordFieldType::Text &&
                    columns[size_t(i)].Numbering == TRowNumber::Always)
                    zeros[i] = QStringLiteral("0");
            base = packWith(*record, c.table, zeros);
        }
        ASSERT_FALSE(base.isEmpty());
        ASSERT_EQ(base, QByteArray(base.size(), '\0'));

        QByteArray owner(c.recordLength, '\0');  // bits taken so far
        for (size_t i = 0; i < columns.size(); ++i) {
            const TGridColumn& column = columns[i];
            if (!column.Carried()) continue;
            SCOPED_TRACE(column.DbColumn);
            QByteArray packed;
            for (const Value& sample : samples(column.Field.Type)) {
                QList<Value> values = zeros;
                values[qsizetype(i)] = sample;
                packed = packWith(*record, c.table, values);
                if (!packed.isEmpty()) break;
            }
            ASSERT_FALSE(packed.isEmpty());
            bool changed = false;
            for (int b = 0; b < c.recordLength; ++b) {
                const char bits = char(packed[b] ^ base[b]);
                EXPECT_EQ(owner[b] & bits, 0) << "byte " << b << " already taken";
                owner[b] = char(owner[b] | bits);
                changed = changed || bits != 0;
            }
            EXPECT_EQ(changed, column.Numbering != TRowNumber::OnUnpack);
        }
        for (int b = 0; b < c.recordLength; ++b)
            EXPECT_NE(owner[b], 0) << "byte " << b << " of the record has no column";
    }
}

TEST(GridColumns, LookUpByDatabaseColumnAndCaptionKey) {
    const TGridColumn* price = FindColumnByDbName(poPlu, u"UNITPRICE");
    ASSERT_NE(price, nullptr);
    EXPECT_STREQ(price->DbColumn, "unitPrice");
    EXPECT_EQ(FindColumnByCaptionKey(poPlu, u"tvMasterunitPrice"), price);
    EXPECT_EQ(GridColumnIndex(poPlu, *price), 2);
    // Hidden from the grid, not looked up by a caption key.
    const TGridColumn* key = FindColumnByDbName(poPlu, u"RecID");
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(key->InGrid());
    EXPECT_EQ(GridColumnIndex(poPlu, *key), -1);
    EXPECT_EQ(FindColumnByDbName(poGroup, u"ccName"), nullptr);
    EXPECT_EQ(FindColumnByCaptionKey(poGroup, u"tvMasterId"), nullptr);
    const TGridColumn* print = FindColumnByCaptionKey(poDepart, u"tvMasterPrint");
    ASSERT_NE(print, nullptr);
    EXPECT_STREQ(print->Caption, "Close Receipt");
}

// A field of the wrong table's record is refused, not written into another object.
TEST(GridColumns, RecordFieldOfAnotherTableIsRefused) {
    TGroup group;
    const TGridColumn* price = FindColumnByDbName(poPlu, u"unitPrice");
    ASSERT_NE(price, nullptr);
    EXPECT_THROW(price->Field.Set(group, 1.5), KelvorError);
    EXPECT_THROW(price->Field.Get(group), KelvorError);
}

// A check gets its argument from the row by the columns it names; the row's key stands for
// the row itself.
TEST_F(GridColumnsTest, ChecksTakeTheirArgumentsFromTheRow) {
    db.execute(QStringLiteral("INSERT INTO PLU (id, Barcode) VALUES (5, '4001')"));
    struct Case {
        TPageOption table;
        const char* column;
        QHash<QString, Value> row;
        bool accepted;
    };
    const Case cases[] = {
        // The stored PLU 5 is itself, not a duplicate, when its key is given.
        {poPlu, "id", {{QStringLiteral("RecID"), 1}, {QStringLiteral("id"), 5}}, true},
        {poPlu, "id", {{QStringLiteral("RecID"), -1}, {QStringLiteral("id"), 5}}, false},
        {poPlu,
         "Barcode",
         {{QStringLiteral("RecID"), -1}, {QStringLiteral("Barcode"), QStringLiteral("004001")}},
         false},
        {poPlu, "ccName", {{QStringLiteral("ccName"), QString(23, QLatin1Char('n'))}}, false},
        // The price is the first of the two values passed.
        {poDepart,
         "unitPrice",
         {{QStringLiteral("unitPrice"), -1}, {QStringLiteral("limitAmt"), 4}},
         false},
        {poDepart,
         "unitPrice",
         {{QStringLiteral("unitPrice"), 3}, {QStringLiteral("limitAmt"), 4}},
         true},
        // The tax index of an unnamed department is not checked.
        {poDepart,
         "taxIdx",
         {{QStringLiteral("ccName"), QString()}, {QStringLiteral("taxIdx"), 99}},
         true},
        {poDepart,
         "taxIdx",
         {{QStringLiteral("ccName"), QStringLiteral("A")}, {QStringLiteral("taxIdx"), 99}},
         false},
        {poCustomer, "Telephone", {{QStringLiteral("Telephone"), QStringLiteral("21x")}}, false},
        {poGroup,
         "GroupName",
         {{QStringLiteral("GroupName"), QString(300, QLatin1Char('g'))}},
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(nameOf(k.table) + "." + k.column);
        const TGridColumn* column = FindColumnByDbName(k.table, QLatin1String(k.column));
        ASSERT_NE(column, nullptr);
        QString error;
        const bool ok = CheckColumn(
            k.table, *column, [&](const QString& name) { return k.row.value(name); }, error, ctx);
        EXPECT_EQ(ok, k.accepted) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), k.accepted);
    }
}
