/*
 * Tests the grid pages of the PLU, department, group and customer tables through a GridPageDb
 * fixture. The fixture supplies the database, the page data sets and the validator context. The
 * tests cover each page's title, upload and download command words and generated SQL, and how
 * choice texts such as PrintMode are read. They cover checks on a single typed cell, checks on a
 * whole row when it is posted, and checks on pasted or imported text records. The department and
 * group tables have fixed rows: deleting blanks a row, and an import fills rows in order from the
 * first. One test swaps the global PrintMode_Items1 caption and restores it afterwards.
 */
#include "GridPageSetup.h"

#include <functional>

#include <gtest/gtest.h>

#include "GridPageDb.h"
#include "KelvorError.h"
#include "QtPrinters.h"
#include "uGlobal.h"
#include "uLangStrings.h"

using namespace Qt::StringLiterals;

namespace {

QString Latin(const char* text) {
    return QString::fromLatin1(text);
}
// Builds a text of n characters, used to probe length limits exactly at the limit and one
// character past it.
QString Chars(int n) {
    return QString(n, QLatin1Char('x'));
}

class GridPageTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test starts with its own GridPageDb and
    // the rows that come with it.
    GridPageDb work;
};

// ---- the descriptors -------------------------------------------------------------------------

TEST_F(GridPageTest, TitlesCommandsAndStatements) {
    // up and down are the upload and download command words. orderBy is a fragment the page's
    // SELECT must contain. key is the column that the update and delete statements match through
    // its :Old_ parameter.
    struct Case {
        TDbTable table;
        const char* title;
        quint16 up, down;
        const char* orderBy;
        const char* key;
    };
    const Case cases[] = {
        {tbPLU, "PLU", 0xA005, 0x6005, "order by id", "RecID"},
        {tbDepartment, "Department", 0xA006, 0x6006, "order by depIdx", "RecID"},
        {tbGroup, "Group", 0xA007, 0x6007, "order by RecID", "RecID"},
        {tbCustomer, "Customer", 0xA01E, 0x601E, "order by ID", "ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(GridPageTitle(c.table), Latin(c.title));
        EXPECT_EQ(GridPageCommands(c.table).UpLoad, c.up);
        EXPECT_EQ(GridPageCommands(c.table).DownLoad, c.down);
        const auto set = work.page(c.table);
        EXPECT_TRUE(set->SQL().contains(Latin(c.orderBy))) << set->SQL().toStdString();
        // For tbPLU this builds WHERE "RecID" = :Old_RecID, which must end both the update and the
        // delete statement.
        const QString where = QStringLiteral("WHERE \"%1\" = :Old_%1").arg(Latin(c.key));
        EXPECT_TRUE(set->UpdateSQL().endsWith(where)) << set->UpdateSQL().toStdString();
        EXPECT_TRUE(set->DeleteSQL().endsWith(where)) << set->DeleteSQL().toStdString();
        // The insert must not list the key among its bound parameters, for example ":RecID,".
        EXPECT_FALSE(
            set->InsertSQL().contains(QStringLiteral(":") + Latin(c.key) + QLatin1Char(',')));
    }
}

// Checks that TaxID is written by the generated insert on the first Post and again by the update
// after Edit.
TEST_F(GridPageTest, PluTaxIndexIsStoredByInsertAndUpdate) {
    const auto set = work.page(tbPLU);
    set->Append();
    for (const auto& [field, value] : {std::pair{"id", Value(1)},
                                       {"ccName", Value(Latin("Tea"))},
                                       {"depIdx", Value(1)},
                                       {"groupIdx", Value(1)},
                                       {"TaxID", Value(3)}})
        set->SetFieldByName(Latin(field), value);
    set->Post();
    EXPECT_EQ(work.db.scalar(QStringLiteral("SELECT TaxID FROM PLU")).toNumber(), 3);
    set->Edit();
    set->SetFieldByName(QStringLiteral("TaxID"), 4);
    set->Post();
    EXPECT_EQ(work.db.scalar(QStringLiteral("SELECT TaxID FROM PLU")).toNumber(), 4);
}

// ---- choice texts ----------------------------------------------------------------------------

TEST_F(GridPageTest, PrintModeTakesCaptionsAndFlags) {
    struct Case {
        QString text;
        int stored;  // -1: refused
    };
    // Matching ignores case ("print"), and 1/0 or True/false work as well. An empty text stores 0,
    // while "Maybe" and "2" are refused.
    const Case cases[] = {
        {QStringLiteral("Print"), 1},  {QStringLiteral("No Print"), 0},
        {QStringLiteral("print"), 1},  {QStringLiteral("1"), 1},
        {QStringLiteral("0"), 0},      {QStringLiteral("True"), 1},
        {QStringLiteral("false"), 0},  {QString(), 0},
        {QStringLiteral("Maybe"), -1}, {QStringLiteral("2"), -1},
    };
    // PLU and department pages share the same PrintMode rule, so the whole table of cases runs on
    // both.
    for (TDbTable table : {tbPLU, tbDepartment}) {
        const auto set = work.page(table);
        set->Append();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString());
            // A refused text must throw KelvorError with a message listing the accepted captions.
            // ADD_FAILURE records the case if the text was taken instead.
            if (c.stored < 0) {
                try {
                    set->SetFieldTextByName(QStringLiteral("PrintMode"), c.text);
                    ADD_FAILURE() << "taken";
                } catch (const KelvorError& e) {
                    EXPECT_EQ(e.text(),
                              QStringLiteral("'%1' is not one of: No Print, Print").arg(c.text));
                }
                continue;
            }
            set->SetFieldTextByName(QStringLiteral("PrintMode"), c.text);
            EXPECT_EQ(set->FieldByName(QStringLiteral("PrintMode")), Value(c.stored));
        }
        // Cancel drops the appended row, so it is never posted.
        set->Cancel();
    }
    // A translated caption is taken as well.
    const QString saved = std::exchange(PrintMode_Items1, QString::fromUtf8("Εκτύπωση"));
    const auto set = work.page(tbPLU);
    set->Append();
    set->SetFieldTextByName(QStringLiteral("PrintMode"), QString::fromUtf8("εκτύπωση"));
    EXPECT_EQ(set->FieldByName(QStringLiteral("PrintMode")), Value(1));
    PrintMode_Items1 = saved;
}

// ---- typing ----------------------------------------------------------------------------------

struct TypingCase {
    // The grid position of the column, not a database column: for PLU, 0 is the number, 1 the
    // name, 2 the price and 5 the barcode.
    int column;
    QString typed;
    QString message;  // empty: accepted
};

class TypingTest : public GridPageTest {
protected:
    // The cursor stands on row 0, so that row's own values do not count as duplicates.
    // TypedValueError returns an empty text when the value is accepted.
    void run(TDbTable table, const std::vector<TypingCase>& cases) {
        const auto set = work.page(table);
        ASSERT_TRUE(set->GoToRow(0));
        for (const TypingCase& c : cases) {
            SCOPED_TRACE(
                QStringLiteral("column %1, '%2'").arg(c.column).arg(c.typed).toStdString());
            EXPECT_EQ(TypedValueError(*set, c.column, Value(c.typed), work.ctx), c.message);
        }
    }
};

TEST_F(TypingTest, Plu) {
    const QStringList columns = {QStringLiteral("id"), QStringLiteral("ccName"),
                                 QStringLiteral("Barcode"), QStringLiteral("depIdx"),
                                 QStringLiteral("groupIdx")};
    // Rows are ordered by id, so row 0 is PLU 1: typing 1 is its own number, 2 is taken, and 5 is
    // free within the five-row range.
    work.insert(tbPLU, columns, {1, Latin("Tea"), Latin(""), 1, 1});
    work.insert(tbPLU, columns, {2, Latin("Milk"), Latin("555"), 1, 1});
    // Barcodes compare as numbers, so "000555" clashes with 555. "0", "0000" and an empty barcode
    // are never treated as duplicates.
    run(tbPLU, {
                   {0, u"1"_s, u""_s},  // its own number
                   {0, u"5"_s, u""_s},
                   {0, u"2"_s, u"PLU No. 2 is exists,please change!"_s},
                   {0, u"0"_s, u"PLU No. in [1-5]"_s},
                   {0, u"6"_s, u"PLU No. in [1-5]"_s},
                   {0, u""_s, u"PLU No. in [1-5]"_s},
                   {1, Chars(22), u""_s},
                   {1, Chars(23), u"PLU max length 22!"_s},
                   {2, u"9999999.99"_s, u""_s},
                   {2, u"9999999.991"_s, u"Limit [0.00 ~ 9999999.99]"_s},
                   {2, u"-1"_s, u"Limit [0.00 ~ 9999999.99]"_s},
                   {3, u"-5"_s, u""_s},
                   {3, u"1000000"_s, u"Stock max 999999.999"_s},
                   {4, u"4"_s, u""_s},
                   {4, u"5"_s, u"Department index in [1-4]!"_s},
                   {4, u"0"_s, u"Department index in [1-4]!"_s},
                   {5, u"555"_s, u"barcode 555 is exists,please change!"_s},
                   {5, u"000555"_s, u"barcode 555 is exists,please change!"_s},
                   {5, u"0"_s, u""_s},
                   {5, u"0000"_s, u""_s},
                   {5, u""_s, u""_s},
                   {6, u"3"_s, u""_s},
                   {6, u"4"_s, u"Group Index in [1-3]"_s},
                   {7, u"9"_s, u""_s},  // the tax index has no check
                   {8, u"x"_s, u""_s},  // nor have the flags
               });
}

TEST_F(TypingTest, Department) {
    // Row 0 becomes department 1 with a name, so its tax index is checked. A limit of 100 gives
    // the row a stored limit value.
    work.db.execute(
        QStringLiteral("UPDATE Department SET ccName='Bread', limitAmt=100 WHERE depIdx=1"));
    // The price accepts 9999999.99004 here, while the PLU page refuses 9999999.991. A non-numeric
    // text counts as 0, and the second price is not checked while typing.
    run(tbDepartment, {
                          {0, Chars(22), u""_s},
                          {0, Chars(23), u"PLU max length 22!"_s},
                          {1, u"5"_s, u""_s},
                          {1, u"0"_s, u""_s},
                          {1, u"6"_s, u"TaxRate Index in [1-5]"_s},
                          {2, u"9999999.99004"_s, u""_s},
                          {2, u"-0.01"_s, u"Limit [0.00 ~ 9999999.99]"_s},
                          {2, u"abc"_s, u""_s},  // not a number counts as 0
                          {3, u"-5"_s, u""_s},   // the second price is checked only when stored
                          {4, u"10000000"_s, u"Limit [0.00 ~ 9999999.99]"_s},
                          {5, u"x"_s, u""_s},
                      });
    // Without a name any tax index passes.
    work.db.execute(QStringLiteral("UPDATE Department SET ccName='' WHERE depIdx=1"));
    // With the name cleared, tax index 9 passes because an unnamed department skips that check.
    run(tbDepartment, {{1, u"9"_s, u""_s}});
}

TEST_F(TypingTest, Customer) {
    const QStringList columns = {QStringLiteral("CustomerID"), QStringLiteral("CustomerName"),
                                 QStringLiteral("VatNum")};
    // Row 0 is customer 1 with VAT number 111, so typing 111 in the VAT column is its own value,
    // not a clash.
    work.insert(tbCustomer, columns, {Latin("1"), Latin("Nikos"), Latin("111")});
    work.insert(tbCustomer, columns, {Latin("2"), Latin("Maria"), Latin("222")});
    // A VAT number takes only digits and at most 9 of them. A telephone takes only digits and at
    // most 10, so a blank or a letter is refused.
    run(tbCustomer, {
                        {0, Chars(40), u""_s},
                        {0, Chars(41), u"Data max length 40!"_s},
                        {1, u"111"_s, u""_s},  // its own VAT number
                        {1, u"222"_s, u"Customer VatNum. 222 is exists,please change!"_s},
                        {1, u"12345678A"_s, u"Data input error!"_s},
                        {1, u"1234567890"_s, u"Data max length 9!"_s},
                        {1, u""_s, u""_s},
                        {2, Chars(41), u"Data max length 40!"_s},
                        {3, Chars(41), u"Data max length 40!"_s},
                        {4, Chars(41), u"Data max length 40!"_s},
                        {5, Chars(30), u""_s},
                        {5, Chars(31), u"Data max length 30!"_s},
                        {6, Chars(31), u"Data max length 30!"_s},
                        {7, u"2101234567"_s, u""_s},
                        {7, u"210 123"_s, u"Data input error!"_s},
                        {7, u"21012345678"_s, u"Data max length 10!"_s},
                        {7, u""_s, u""_s},
                    });
}

TEST_F(TypingTest, GroupHasNoChecks) {
    // Even a 200-character group name is accepted, since the group page has no typing checks.
    run(tbGroup, {{0, Chars(200), u""_s}});
}

// ---- before post -----------------------------------------------------------------------------

struct PostCase {
    const char* label;
    // The change must leave the data set editing or inserting, because run posts straight after
    // it.
    std::function<void(TDataSet&)> change;  // leaves the row in its edit or insert state
    const char* message;                    // empty: stored
    // The field the error points at; an empty text marks a check on the table as a whole rather
    // than one field.
    const char* focus;
};

class PostTest : public GridPageTest {
protected:
    // Each case clears the table, refills it and opens a fresh page, so one case's rows cannot
    // affect the next. On failure the error must be a TDataSetError with the expected text and
    // field, and the set must still be editing, so the user's row is not dropped.
    void run(TDbTable table, const std::function<void()>& fill,
             const std::vector<PostCase>& cases) {
        for (const PostCase& c : cases) {
            SCOPED_TRACE(c.label);
            work.db.execute(QStringLiteral("DELETE FROM ") + QuotedName(TableName(table)));
            fill();
            const auto set = work.page(table);
            c.change(*set);
            try {
                set->Post();
                // Reaching this line means the post succeeded, which is correct only for a case
                // whose message is empty.
                EXPECT_EQ(*c.message, '\0') << "stored";
            } catch (const TDataSetError& e) {
                EXPECT_EQ(e.text(), QString::fromUtf8(c.message));
                EXPECT_EQ(e.Field(), Latin(c.focus));
                EXPECT_TRUE(set->Editing());
            }
        }
    }
    static std::function<void(TDataSet&)> append(
        std::vector<std::pair<const char*, Value>> values) {
        // The values are captured by copy, so the returned lambda stays usable after the caller's
        // list is gone.
        return [values](TDataSet& set) {
            set.Append();
            for (const auto& [field, value] : values) set.SetFieldByName(Latin(field), value);
        };
    }
};

TEST_F(PostTest, Plu) {
    const auto fill = [this] {
        for (int id : {1, 2, 3})
            work.insert(tbPLU,
                        {QStringLiteral("id"), QStringLiteral("ccName"), QStringLiteral("depIdx"),
                         QStringLiteral("groupIdx")},
                        {id, Latin("P"), 1, 1});
    };
    // The table holds five PLUs and starts with numbers 1 to 3. When price -1 and group 9 are both
    // wrong, the price is reported because its column comes first in grid order.
    run(tbPLU, fill,
        {
            {"a good row", append({{"id", 4}, {"depIdx", 1}, {"groupIdx", 1}}), "", ""},
            {"a number beyond the table", append({{"id", 6}, {"depIdx", 1}, {"groupIdx", 1}}),
             "PLU No. in [1-5]", "id"},
            {"a number taken", append({{"id", 2}, {"depIdx", 1}, {"groupIdx", 1}}),
             "PLU No. 2 is exists,please change!", "id"},
            {"no department", append({{"id", 4}, {"groupIdx", 1}}), "Department index in [1-4]!",
             "depIdx"},
            {"the first failing field in grid order",
             append({{"id", 4}, {"unitPrice", -1.0}, {"groupIdx", 9}}), "Limit [0.00 ~ 9999999.99]",
             "unitPrice"},
            {"editing keeps its own number",
             [](TDataSet& set) {
                 set.Edit();
                 set.SetFieldByName(QStringLiteral("ccName"), Latin("Q"));
             },
             "", ""},
        });
    // With the table full a new row is refused whatever its number.
    for (int id : {4, 5})
        work.insert(tbPLU,
                    {QStringLiteral("id"), QStringLiteral("depIdx"), QStringLiteral("groupIdx")},
                    {id, 1, 1});
    const auto set = work.page(tbPLU);
    append({{"id", 5}, {"depIdx", 1}, {"groupIdx", 1}})(*set);
    EXPECT_EQ(CheckRowBeforePost(*set, work.ctx)->Message, QStringLiteral("PLU No. in [1-5]"));
}

TEST_F(PostTest, Department) {
    // Works like append, but edits the row under the cursor instead of adding one.
    const auto edit = [](std::vector<std::pair<const char*, Value>> values) {
        return [values](TDataSet& set) {
            set.Edit();
            for (const auto& [field, value] : values) set.SetFieldByName(Latin(field), value);
        };
    };
    const auto fill = [this] {
        for (int i = 1; i <= 4; ++i) work.insert(tbDepartment, {QStringLiteral("depIdx")}, {i});
    };
    // The second price and the limit have different ranges, 999999.999 and 9999999.99. Appending a
    // fifth department fails with no field focused, since the table has four fixed rows.
    run(tbDepartment, fill,
        {
            {"a good row", edit({{"ccName", Latin("Bread")}, {"taxIdx", 1}, {"limitAmt", 5.0}}), "",
             ""},
            {"a name too long", edit({{"ccName", Chars(23)}}), "PLU max length 22!", "ccName"},
            {"a tax index beyond the rates", edit({{"ccName", Latin("Bread")}, {"taxIdx", 6}}),
             "TaxRate Index in [1-5]", "taxIdx"},
            {"a second price below 0", edit({{"unitPrice2", -1.0}}), "Limit [0.00 ~ 999999.999]",
             "unitPrice2"},
            {"a limit beyond its range", edit({{"limitAmt", 10000000.0}}),
             "Limit [0.00 ~ 9999999.99]", "limitAmt"},
            {"no fifth department", append({{"depIdx", 5}}), "Department index in [1-4]!", ""},
        });
}

TEST_F(PostTest, GroupAndCustomerLimits) {
    const auto groups = [this] {
        for (int i = 1; i <= 3; ++i) work.insert(tbGroup, {QStringLiteral("Id")}, {i});
    };
    // Three groups already fill the table, so appending one is refused with no field focused.
    run(tbGroup, groups,
        {
            {"three groups are the table's count", append({{"GroupName", Latin("G")}}),
             "Group Index in [1-3]", ""},
        });
    // Customer i gets VAT number 100+i, so customer 1 holds 101, the number the later case reuses.
    const auto customers = [this](int n) {
        return [this, n] {
            for (int i = 1; i <= n; ++i)
                work.insert(tbCustomer, {QStringLiteral("CustomerID"), QStringLiteral("VatNum")},
                            {QString::number(i), QString::number(100 + i)});
        };
    };
    const std::vector<PostCase> cases = {
        {"a new customer", append({{"CustomerName", Latin("C")}, {"VatNum", Latin("999")}}), "",
         ""},
    };
    run(tbCustomer, customers(2), cases);
    // With three customers stored, a fourth is refused with a range message; with two, a new one
    // with a free VAT number is stored.
    run(tbCustomer, customers(3),
        {{"a fourth customer", append({{"CustomerName", Latin("C")}}), "Customer No. in [1-3]",
          ""}});
    run(tbCustomer, customers(2),
        {{"a VAT number taken", append({{"VatNum", Latin("101")}}),
          "Customer VatNum. 101 is exists,please change!", "VatNum"},
         {"a telephone with a blank", append({{"Telephone", Latin("210 1")}}), "Data input error!",
          "Telephone"}});
}

// ---- pasted and imported rows ----------------------------------------------------------------

TEST_F(GridPageTest, RecordTexts) {
    work.insert(tbPLU, {QStringLiteral("id"), QStringLiteral("Barcode")}, {1, Latin("555")});
    work.insert(tbCustomer, {QStringLiteral("CustomerID"), QStringLiteral("VatNum")},
                {Latin("1"), Latin("111")});
    struct Case {
        TDbTable table;
        QStringList texts;
        QString message;
    };
    // Texts come in grid column order, and missing ones count as empty. So {"3"} fails on its
    // empty department, and "x" is not a valid number, so it falls outside 1 to 5. An unnamed
    // department skips its tax check, and "abc" as a price counts as 0.
    const Case cases[] = {
        {tbPLU,
         {u"3"_s, u"Tea"_s, u"1.5"_s, u"2"_s, u"1"_s, u""_s, u"1"_s, u"2"_s, u"1"_s, u"0"_s, u"0"_s,
          u"Print"_s},
         u""_s},
        {tbPLU,
         {u"1"_s, u"Tea"_s, u"1.5"_s, u"2"_s, u"1"_s, u""_s, u"1"_s, u"2"_s},
         u"PLU No. 1 is exists,please change!"_s},
        {tbPLU,
         {u"3"_s, Chars(23), u"1.5"_s, u"2"_s, u"1"_s, u""_s, u"1"_s},
         u"PLU max length 22!"_s},
        {tbPLU,
         {u"3"_s, u"Tea"_s, u"12345678"_s, u"2"_s, u"1"_s, u""_s, u"1"_s},
         u"Limit [0.00 ~ 9999999.99]"_s},
        {tbPLU,
         {u"3"_s, u"Tea"_s, u"1"_s, u"2"_s, u"1"_s, u"0555"_s, u"1"_s},
         u"barcode 555 is exists,please change!"_s},
        {tbPLU,
         {u"3"_s, u"Tea"_s, u"1"_s, u"2"_s, u"1"_s, u""_s, u"7"_s},
         u"Group Index in [1-3]"_s},
        {tbPLU, {u"3"_s}, u"Department index in [1-4]!"_s},  // missing texts count as empty
        {tbPLU, {u"x"_s}, u"PLU No. in [1-5]"_s},
        {tbDepartment,
         {u"Bread"_s, u"1"_s, u"1.5"_s, u"2"_s, u"100"_s, u"True"_s, u"Print"_s},
         u""_s},
        {tbDepartment, {u""_s, u"9"_s, u"1"_s, u"1"_s, u"1"_s}, u""_s},
        {tbDepartment, {u"Bread"_s, u"9"_s}, u"TaxRate Index in [1-5]"_s},
        {tbDepartment, {Chars(23), u"1"_s}, u"PLU max length 22!"_s},
        {tbDepartment, {u"B"_s, u"1"_s, u"abc"_s, u"1"_s, u"1"_s}, u""_s},
        {tbDepartment,
         {u"B"_s, u"1"_s, u"1"_s, u"1000000"_s, u"0"_s},
         u"Limit [0.00 ~ 999999.999]"_s},
        {tbDepartment, {u"B"_s, u"1"_s, u"1"_s, u"1"_s, u"-1"_s}, u"Limit [0.00 ~ 9999999.99]"_s},
        {tbGroup, {Chars(100)}, u""_s},
        {tbCustomer,
         {u"Nikos"_s, u"123456789"_s, u""_s, u""_s, u""_s, u""_s, u""_s, u"2101234567"_s},
         u""_s},
        {tbCustomer, {u"Nikos"_s, u"111"_s}, u"Customer VatNum. 111 is exists,please change!"_s},
        {tbCustomer, {Chars(41)}, u"Data max length 40!"_s},
        {tbCustomer, {u"N"_s, u"1"_s, u""_s, u""_s, u""_s, Chars(31)}, u"Data max length 30!"_s},
        {tbCustomer,
         {u"N"_s, u"1"_s, u""_s, u""_s, u""_s, u""_s, u""_s, u"21O"_s},
         u"Data input error!"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.join(QLatin1Char('|')).toStdString());
        // GridRecordTextError returns the first failing check's message, or an empty text when the
        // record is accepted.
        EXPECT_EQ(GridRecordTextError(c.table, c.texts, work.ctx), c.message);
    }
}

// ---- fixed rows ------------------------------------------------------------------------------

TEST_F(GridPageTest, DeleteBlanksDepartmentsAndKeepsTheirNumbers) {
    // Every department gets a name and nonzero values, and Status 7, so blanking shows which
    // columns it resets and which it keeps.
    work.db.execute(QStringLiteral(
        "UPDATE Department SET ccName='D'||depIdx, taxIdx=1, unitPrice=2, unitPrice2=3, "
        "limitAmt=4, Print=1, PrintMode=1, Status=7"));
    const auto set = work.page(tbDepartment);
    ASSERT_TRUE(set->GoToRow(3));
    // Grid rows 0 and 2 are departments 1 and 3. They are blanked in place, not deleted, so their
    // depIdx and Status stay. The cursor stays on row 3.
    BlankRows(*set, {0, 2});
    EXPECT_EQ(set->CurrentRow(), 3);
    const QStringList columns = {u"depIdx"_s,    u"ccName"_s,     u"taxIdx"_s,
                                 u"unitPrice"_s, u"unitPrice2"_s, u"limitAmt"_s,
                                 u"Print"_s,     u"PrintMode"_s,  u"Status"_s};
    EXPECT_EQ(work.rows(tbDepartment, columns),
              (QStringList{u"1||0|0|0|0|False|0|7"_s, u"2|D2|1|2|3|4|True|1|7"_s,
                           u"3||0|0|0|0|False|0|7"_s, u"4|D4|1|2|3|4|True|1|7"_s}));
}

TEST_F(GridPageTest, ImportFillsFixedRowsFromTheFirstAndReportsTheRest) {
    const auto set = work.page(tbDepartment);
    ASSERT_TRUE(set->GoToRow(2));  // an import starts at the first row wherever the grid is
    // Wherever the cursor stood, a clear sends the next write to the first fixed row.
    ClearFixedRows(*set);
    const QStringList lines[] = {
        {u"Bread"_s, u"1"_s, u"1.5"_s, u"2"_s, u"100"_s, u"True"_s, u"Print"_s},
        {u"Wine"_s, u"9"_s, u"1"_s, u"1"_s, u"1"_s, u"False"_s,
         u"No Print"_s},                                             // refused: its row stays blank
        {u"Milk"_s, u"2"_s, u"1"_s, u""_s, u"1"_s, u"0"_s, u"1"_s},  // an empty text stores 0
        {u"Fish"_s},  // short of values: refused, its row stays blank
        {u"Extra"_s, u"1"_s},
    };
    QStringList errors;
    // Each line takes the next row, even a refused one, whose row stays blank. That is why Milk
    // lands in department 3. Once the four rows are used up, the fifth line gets the no-row-left
    // message.
    for (const QStringList& line : lines) errors.append(WriteFixedRowText(*set, line));
    EXPECT_EQ(errors, (QStringList{u""_s, u"TaxRate Index in [1-5]"_s, u""_s,
                                   u"Data Error: the line has 1 of the 7 values"_s,
                                   u"No row left for this line: the table has 4 rows"_s}));
    // Milk's empty second price stored 0, its "0" print flag stored False, and its "1" print mode
    // stored 1.
    EXPECT_EQ(work.rows(tbDepartment, {u"depIdx"_s, u"ccName"_s, u"taxIdx"_s, u"unitPrice2"_s,
                                       u"Print"_s, u"PrintMode"_s}),
              (QStringList{u"1|Bread|1|2|True|1"_s, u"2||0|0|False|0"_s, u"3|Milk|2|0|False|1"_s,
                           u"4||0|0|False|0"_s}));

    // Groups: the same, the name only.
    const auto groups = work.page(tbGroup);
    // The three group rows take one name each, and a fourth line finds no row left.
    ClearFixedRows(*groups);
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s})
        EXPECT_EQ(WriteFixedRowText(*groups, {name}), QString());
    EXPECT_EQ(WriteFixedRowText(*groups, {Latin("D")}),
              QStringLiteral("No row left for this line: the table has 3 rows"));
    EXPECT_EQ(work.rows(tbGroup, {u"Id"_s, u"GroupName"_s}),
              (QStringList{u"1|A"_s, u"2|B"_s, u"3|C"_s}));
}

}  // namespace
