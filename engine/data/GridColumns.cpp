/*
 * Describes the columns of the four grid tables as constexpr arrays, one entry per database
 * column. Each entry binds the column's schema kind and place, its grid caption and editor, the
 * record member it travels in, its row numbering and its validator code with arguments. The Field
 * templates turn a member pointer into typed getter and setter functions, and RecordOf checks the
 * record's class at run time. WellFormed proves each table's rules at compile time, so a malformed
 * entry stops the build. The exported tables and look-ups serve the pages, and CheckColumn builds
 * the validator's argument from a row's values and calls the table's validator.
 */
#include "GridColumns.h"

#include <cmath>
#include <type_traits>
#include <utility>

#include "GridTables.h"
#include "KelvorError.h"
#include "uGridRecords.h"
#include "uLangStrings.h"

namespace {

// ---- record fields -------------------------------------------------------------------------

template <class C>
const C& RecordOf(const TDbClass& record) {
    // dynamic_cast to a pointer yields null for a record of another class, so a mismatch throws
    // KelvorError naming that class instead of giving a bad reference.
    if (const C* r = dynamic_cast<const C*>(&record)) return *r;
    throw KelvorError(
        QStringLiteral("A column of another table was given a %1 record").arg(record.ClassName()));
}

// Reuses the checked const overload and casts const away; the record passed in is itself
// non-const.
template <class C>
C& RecordOf(TDbClass& record) {
    return const_cast<C&>(RecordOf<C>(std::as_const(record)));
}

// The member M of record class C, of type F.
template <auto M, class C, class F>
constexpr TRecordField FieldOf(F C::*, const char* name) {
    // Chosen from the member's C++ type: QString is text, bool is a flag, and every other type
    // (integer or floating point) is a number.
    constexpr TRecordFieldType type = std::is_same_v<F, QString> ? TRecordFieldType::Text
                                      : std::is_same_v<F, bool>  ? TRecordFieldType::Flag
                                                                 : TRecordFieldType::Number;
    // Neither lambda captures anything, so both convert to the plain function pointers Get and Set
    // of TRecordField.
    return {name, type, [](const TDbClass& r) { return Value(RecordOf<C>(r).*M); },
            [](TDbClass& r, const Value& v) {
                // Integer members take the rounded number: 2.4 becomes 2, and 2.5 becomes 3
                // because llround rounds halves away from zero.
                F& member = RecordOf<C>(r).*M;
                if constexpr (std::is_same_v<F, QString>)
                    member = v.toText();
                else if constexpr (std::is_same_v<F, bool>)
                    member = v.toBool();
                else if constexpr (std::is_floating_point_v<F>)
                    member = v.toNumber();
                else
                    member = F(std::llround(v.toNumber()));
            }};
}

// The member M of the record class, by its name.
template <auto M>
constexpr TRecordField Field(const char* name) {
    // M is passed again as an argument so that C and F are deduced from its type;
    // Field<&TPLU::Price>("Price") gives C = TPLU and F = the type of Price.
    return FieldOf<M>(M, name);
}

// All defaults: a null Name makes Carried() false, and WellFormed also requires Get and Set to be
// null.
constexpr TRecordField NotCarried{};

// ---- editors -------------------------------------------------------------------------------

constexpr TComboItem kPrintModeItems[] = {{0, &PrintMode_Items0}, {1, &PrintMode_Items1}};

using K = TEditorKind;

constexpr TColumnEditor Text(int maxLength, int width) {
    return {.Kind = K::Text, .MaxLength = maxLength, .Width = width};
}
constexpr TColumnEditor Flag(int width) {
    return {.Kind = K::Boolean, .Width = width};
}
// Combo editors must have items, and every other kind must have none, or WellFormed fails.
constexpr TColumnEditor PrintModeCombo() {
    return {.Kind = K::Combo, .Items = kPrintModeItems};
}
// A column the grid does not show.
constexpr TColumnEditor Hidden(TEditorKind kind) {
    // WellFormed rejects a column outside the grid whose editor is visible.
    return {.Kind = kind, .Visible = false};
}

// Checked while typing, before a row is posted, and on a pasted row's texts.
constexpr unsigned kAlways = ckTyping | ckPost | ckRecordText;

// ---- schema columns ------------------------------------------------------------------------

using enum TColumnKind;

// The column's kind and its place in the table's CREATE TABLE.
constexpr TSchemaColumn Sql(TColumnKind kind, int place) {
    // Place 0 belongs to the Key kind alone: WellFormed fails if any other kind takes it or a key
    // takes another place.
    return {kind, place};
}

// ---- the tables ----------------------------------------------------------------------------

// The PLU number and the barcode are unique: their checks leave the row itself out.
constexpr const char* kPluIdArgs[] = {"RecID", "id"};
// The key comes first so the validator receives the row's own key alongside the value.
constexpr const char* kPluBarcodeArgs[] = {"RecID", "Barcode"};

// Array order is grid order: the first 12 entries are the grid's, then RecID and Status. Schema
// places are independent of it; Barcode is sixth in the grid but place 2 in the CREATE TABLE.
constexpr TGridColumn kPluColumns[] = {
    {"id",
     Sql(Integer, 1),
     "tvMasterid",
     "id",
     {.Kind = K::Number, .Minimum = 0, .Width = 77},
     Field<&TPLU::ID>("ID"),
     TRowNumber::None,
     0,
     kAlways,
     kPluIdArgs},
    {"ccName", Sql(Text50, 3), "tvMasterccName", "ccName", Text(22, 154),
     Field<&TPLU::Name>("Name"), TRowNumber::None, 1, kAlways},
    {"unitPrice",
     Sql(Real, 4),
     "tvMasterunitPrice",
     "unitPrice",
     {.Kind = K::Number, .Decimals = 2, .DisplayFormat = "0.00;-,0.00", .Width = 86},
     Field<&TPLU::Price>("Price"),
     TRowNumber::None,
     2,
     kAlways},
    {"Stock",
     Sql(Real, 5),
     "tvMasterStock",
     "Stock",
     {.Kind = K::Number, .Decimals = 3, .DisplayFormat = "0.000;-0.000", .Width = 97},
     Field<&TPLU::Stock>("Stock"),
     TRowNumber::None,
     3,
     kAlways},
    {"depIdx",
     Sql(Integer, 6),
     "tvMasterdepIdx",
     "depIdx",
     {.Kind = K::Number, .Minimum = 0, .DisplayFormat = "0", .Width = 109},
     Field<&TPLU::DepID>("DepID"),
     TRowNumber::None,
     4,
     kAlways},
    {"Barcode", Sql(Text50, 2), "tvMasterBarcode", "Barcode", Text(13, 113),
     Field<&TPLU::BarCode>("BarCode"), TRowNumber::None, 5, kAlways, kPluBarcodeArgs},
    {"groupIdx",
     Sql(Integer, 7),
     "tvMastergroupIdx",
     "groupIdx",
     {.Kind = K::Number, .Minimum = 0, .DisplayFormat = "0", .Width = 88},
     Field<&TPLU::GroupID>("GroupID"),
     TRowNumber::None,
     6,
     kAlways},
    // Shown only when the user unhides it; the check before a row is stored leaves it out.
    {"TaxID",
     Sql(Integer, 8),
     "tvMasterTaxID",
     "TaxID",
     {.Kind = K::Number, .MaxLength = 1, .Maximum = 5, .Decimals = 0, .Visible = false},
     Field<&TPLU::TaxID>("TaxID"),
     TRowNumber::None,
     7,
     ckTyping | ckRecordText},
    {"changeprice", Sql(Boolean, 9), "tvMasterchangeprice", "changeprice", Flag(97),
     Field<&TPLU::FreePrice>("FreePrice")},
    {"numinput", Sql(Boolean, 10), "tvMasternuminput", "numinput", Flag(105),
     Field<&TPLU::InputQty>("InputQty")},
    {"noteprint", Sql(Boolean, 11), "tvMasternoteprint", "noteprint", Flag(89),
     Field<&TPLU::CloseRec>("CloseRec")},
    {"PrintMode", Sql(SmallInteger, 12), "tvMasterPrintMode", "PrintMode", PrintModeCombo(),
     Field<&TPLU::PrintMode>("PrintMode")},
    {"RecID", Sql(Key, 0), nullptr, "RecID", Hidden(K::Number), NotCarried},
    {"Status", Sql(Integer, 13), nullptr, "Status", Hidden(K::Number), NotCarried},
};

// The tax index is checked only for a named department; the prices against the limit.
constexpr const char* kDepTaxArgs[] = {"ccName", "taxIdx"};
// The price's argument is the price and the limit, in that order.
constexpr const char* kDepPriceArgs[] = {"unitPrice", "limitAmt"};
constexpr const char* kDepPrice2Args[] = {"unitPrice2", "limitAmt"};
// The limit's check sees both prices and the limit, so a changed limit is checked against the
// stored prices.
constexpr const char* kDepLimitArgs[] = {"unitPrice", "unitPrice2", "limitAmt"};
// A width of 0 leaves the grid's default width.
constexpr TColumnEditor Amount(int width) {
    return {.Kind = K::Number, .Decimals = 2, .DisplayFormat = "0.00;-0.00", .Width = width};
}

// Seven grid columns. The Print column's caption differs from its name, but its caption key still
// follows the database column, as IsCaptionKeyOf requires.
constexpr TGridColumn kDepartmentColumns[] = {
    {"ccName", Sql(Text50, 2), "tvMasterccName", "ccName", Text(22, 291),
     Field<&TDepartment::Name>("Name"), TRowNumber::None, 1, kAlways},
    {"taxIdx",
     Sql(Integer, 3),
     "tvMastertaxIdx",
     "taxIdx",
     {.Kind = K::Number,
      .Minimum = 0,
      .Decimals = 0,
      .DisplayFormat = "0",
      .Required = true,
      .Width = 67},
     Field<&TDepartment::TaxID>("TaxID"),
     TRowNumber::None,
     2,
     kAlways,
     kDepTaxArgs},
    {"unitPrice", Sql(Real, 4), "tvMasterunitPrice", "unitPrice", Amount(85),
     Field<&TDepartment::Price>("Price"), TRowNumber::None, 3, kAlways, kDepPriceArgs},
    // Not checked while typing.
    {"unitPrice2", Sql(Real, 5), "tvMasterunitPrice2", "unitPrice2", Amount(0),
     Field<&TDepartment::Price2>("Price2"), TRowNumber::None, 4, ckPost | ckRecordText,
     kDepPrice2Args},
    {"limitAmt", Sql(Real, 6), "tvMasterlimitAmt", "limitAmt", Amount(93),
     Field<&TDepartment::LimitAmt>("LimitAmt"), TRowNumber::None, 5, kAlways, kDepLimitArgs},
    {"Print", Sql(Boolean, 7), "tvMasterPrint", "Close Receipt", Flag(102),
     Field<&TDepartment::CloseRec>("CloseRec")},
    {"PrintMode", Sql(SmallInteger, 8), "tvMasterPrintMode", "PrintMode", PrintModeCombo(),
     Field<&TDepartment::PrintMode>("PrintMode")},
    {"RecID", Sql(Key, 0), nullptr, "RecID", Hidden(K::Number), NotCarried},
    // The department's number is its position; the record does not hold it.
    {"depIdx", Sql(Integer, 1), nullptr, "depIdx", Hidden(K::Number), Field<&TDepartment::ID>("ID"),
     TRowNumber::OnUnpack},
    {"Status", Sql(Integer, 9), nullptr, "Status", Hidden(K::Number), NotCarried},
};

// GroupName is the only grid column and, with CheckCode left at -1, none of the group's columns is
// checked.
constexpr TGridColumn kGroupColumns[] = {
    {"GroupName", Sql(Text255, 2), "tvMasterGroupName", "GroupName", Text(38, 300),
     Field<&TGroup::Name>("Name")},
    {"RecID", Sql(Key, 0), nullptr, "RecID", Hidden(K::Number), NotCarried},
    // The group's number is its position; the record does not hold it.
    {"Id", Sql(Integer, 1), nullptr, "Id", Hidden(K::Number), Field<&TGroup::ID>("ID"),
     TRowNumber::OnUnpack},
    {"Status", Sql(Integer, 3), nullptr, "Status", Hidden(K::Number), NotCarried},
};

// The customer's number and VAT number are unique: their checks leave the row itself out.
constexpr const char* kCustomerIdArgs[] = {"ID", "CustomerID"};
// Key first, as for the PLU's unique columns.
constexpr const char* kCustomerVatArgs[] = {"ID", "VatNum"};

// Eight grid columns, then the key ID, the numbered CustomerID and CheckFlag, all hidden.
constexpr TGridColumn kCustomerColumns[] = {
    {"CustomerName", Sql(Text255, 2), "tvMasterCustomerName", "CustomerName", Text(40, 145),
     Field<&TCustomer::CustomerName>("CustomerName"), TRowNumber::None, 1, kAlways},
    {"VatNum", Sql(Text255, 3), "tvMasterVatNum", "VatNum", Text(9, 128),
     Field<&TCustomer::VatNum>("VatNum"), TRowNumber::None, 2, kAlways, kCustomerVatArgs},
    {"CompanyName", Sql(Text255, 4), "tvMasterCompanyName", "CompanyName", Text(40, 145),
     Field<&TCustomer::CompanyName>("CompanyName"), TRowNumber::None, 3, kAlways},
    {"ProfessionName", Sql(Text255, 5), "tvMasterProfessionName", "ProfessionName", Text(40, 175),
     Field<&TCustomer::ProfessionName>("ProfessionName"), TRowNumber::None, 4, kAlways},
    {"Address", Sql(Text255, 6), "tvMasterAddress", "Address", Text(40, 148),
     Field<&TCustomer::Address>("Address"), TRowNumber::None, 5, kAlways},
    {"Town", Sql(Text255, 7), "tvMasterTown", "Town", Text(30, 115),
     Field<&TCustomer::Town>("Town"), TRowNumber::None, 6, kAlways},
    {"TaxOffice", Sql(Text255, 8), "tvMasterTaxOffice", "TaxOffice", Text(30, 104),
     Field<&TCustomer::TaxOffice>("TaxOffice"), TRowNumber::None, 7, kAlways},
    {"Telephone", Sql(Text255, 9), "tvMasterTelephone", "Telephone", Text(10, 80),
     Field<&TCustomer::Telephone>("Telephone"), TRowNumber::None, 8, kAlways},
    {"ID", Sql(Key, 0), nullptr, "ID", Hidden(K::Number), NotCarried},
    // The register sees the row's position as the customer's number; its check is the
    // validator's code 0, which the page never runs.
    {"CustomerID", Sql(Text255, 1), nullptr, "CustomerID", Hidden(K::Text),
     Field<&TCustomer::CustomerID>("CustomerID"), TRowNumber::Always, 0, ckNever, kCustomerIdArgs},
    // Kept with the row, so a register's flags come back on the next upload.
    {"CheckFlag", Sql(Integer, 10), nullptr, "CheckFlag", Hidden(K::Number),
     Field<&TCustomer::CheckFlag>("CheckFlag")},
};

// ---- compile-time proofs -------------------------------------------------------------------

constexpr char Lower(char c) {
    // Folds only the ASCII letters A to Z; every other char is returned unchanged.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Two nulls are equal and one null is unequal to anything; after the loop the strings are equal
// only if both ended together.
constexpr bool Same(const char* a, const char* b, bool anyCase = false) {
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b)
        if (anyCase ? Lower(*a) != Lower(*b) : *a != *b) return false;
    return *a == *b;
}

// "tvMaster" followed by the column's name.
constexpr bool IsCaptionKeyOf(const char* key, const char* column) {
    // Case-sensitive prefix match: key "tvMasterccName" with column "ccName" passes, while
    // "tvmasterccName" fails.
    const char prefix[] = "tvMaster";
    for (const char* p = prefix; *p; ++p, ++key)
        if (*key != *p) return false;
    return Same(key, column);
}

// Index of the first entry whose database name matches exactly, case included; -1 when none does.
template <size_t N>
constexpr int FindColumn(const TGridColumn (&columns)[N], const char* name) {
    for (size_t i = 0; i < N; ++i)
        if (Same(columns[i].DbColumn, name)) return int(i);
    return -1;
}

// The grid's columns come first and are named after their database column; nothing is named,
// placed in the schema, carried or checked twice; the schema places run from 0, the key's;
// every check argument is a column of the table and the checked column is one of its own
// arguments.
template <size_t N>
constexpr bool WellFormed(const TGridColumn (&columns)[N], int gridCount) {
    for (size_t i = 0; i < N; ++i) {
        const TGridColumn& c = columns[i];
        // Together with the distinct-place test below, places must cover 0 to N-1 exactly once:
        // PLU's 14 entries hold places 0 to 13.
        if (c.Schema.Place < 0 || size_t(c.Schema.Place) >= N) return false;
        if ((c.Schema.Kind == TColumnKind::Key) != (c.Schema.Place == 0)) return false;
        // An entry whose kind is Count is rejected.
        if (c.Schema.Kind == TColumnKind::Count) return false;
        // The grid columns must be exactly the first gridCount entries: for PLU, indexes 0 to 11
        // have caption keys and 12 and 13 have none.
        if (c.InGrid() != (int(i) < gridCount)) return false;
        if (c.InGrid() && !IsCaptionKeyOf(c.CaptionKey, c.DbColumn)) return false;
        if (!c.InGrid() && c.Editor.Visible) return false;
        if (!c.Caption || !*c.Caption) return false;
        if ((c.Editor.Kind == K::Combo) == c.Editor.Items.empty()) return false;
        // A field must have a name exactly when it has both accessors.
        if (c.Carried() != (c.Field.Get && c.Field.Set)) return false;
        if (c.Numbering != TRowNumber::None && !c.Carried()) return false;
        // A column without a check code may have no check timing and no check arguments.
        if (c.CheckCode < 0 && (c.CheckWhen != ckNever || !c.CheckArgs.empty())) return false;
        // With no arguments the column's own value is the argument, which counts as checking
        // itself.
        bool checksItself = c.CheckArgs.empty();
        for (const char* arg : c.CheckArgs) {
            // Arguments are found by exact spelling, so an argument must match its column's case.
            if (FindColumn(columns, arg) < 0) return false;
            checksItself = checksItself || Same(arg, c.DbColumn);
        }
        if (!checksItself) return false;
        for (size_t j = i + 1; j < N; ++j) {
            const TGridColumn& d = columns[j];
            // Names must differ even ignoring case, so the case-insensitive pass of
            // FindColumnByDbName can never pick between two columns.
            if (Same(c.DbColumn, d.DbColumn, true)) return false;
            if (c.Schema.Place == d.Schema.Place) return false;
            if (c.Carried() && Same(c.Field.Name, d.Field.Name)) return false;
            // Check codes must be distinct among the entries that have one; -1 may repeat.
            if (c.CheckCode >= 0 && c.CheckCode == d.CheckCode) return false;
        }
    }
    return true;
}

// These counts must equal the number of leading entries with caption keys, or the static_asserts
// below fail.
constexpr int kPluGridCount = 12;
constexpr int kDepartmentGridCount = 7;
constexpr int kGroupGridCount = 1;
constexpr int kCustomerGridCount = 8;
static_assert(WellFormed(kPluColumns, kPluGridCount));
static_assert(WellFormed(kDepartmentColumns, kDepartmentGridCount));
static_assert(WellFormed(kGroupColumns, kGroupGridCount));
static_assert(WellFormed(kCustomerColumns, kCustomerGridCount));

}  // namespace

const TColumnTable PluColumnTable{kPluColumns, kPluGridCount};
const TColumnTable DepartmentColumnTable{kDepartmentColumns, kDepartmentGridCount};
const TColumnTable GroupColumnTable{kGroupColumns, kGroupGridCount};
const TColumnTable CustomerColumnTable{kCustomerColumns, kCustomerGridCount};

// Takes the first GridColumnCount entries of the table that the descriptor's Columns points to.
std::span<const TGridColumn> GridColumns(TPageOption table) {
    const TColumnTable& t = *GridTable(table).Columns;
    return t.Columns.first(size_t(t.GridColumnCount));
}

std::span<const TGridColumn> AllGridTableColumns(TPageOption table) {
    return GridTable(table).Columns->Columns;
}

const TGridColumn* FindColumnByDbName(TPageOption table, QAnyStringView dbColumn) {
    // Most callers spell the name as the table does: found first without folding case.
    for (const TGridColumn& c : AllGridTableColumns(table))
        if (dbColumn == QLatin1String(c.DbColumn)) return &c;
    // A case-insensitive pass runs only when no exact match was found; the names are unique
    // ignoring case, so it finds at most one column.
    for (const TGridColumn& c : AllGridTableColumns(table))
        if (QAnyStringView::compare(dbColumn, QLatin1String(c.DbColumn), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Searches only the grid's columns, since the others have no caption key, and compares
// case-sensitively.
const TGridColumn* FindColumnByCaptionKey(TPageOption table, QAnyStringView captionKey) {
    for (const TGridColumn& c : GridColumns(table))
        if (QAnyStringView::compare(captionKey, QLatin1String(c.CaptionKey)) == 0) return &c;
    return nullptr;
}

// Compares addresses, so the column must be an element of this table's own span; a copy, or a
// column of another table, gives -1.
int GridColumnIndex(TPageOption table, const TGridColumn& column) {
    const std::span<const TGridColumn> grid = GridColumns(table);
    for (size_t i = 0; i < grid.size(); ++i)
        if (&grid[i] == &column) return int(i);
    return -1;
}

// Flag fields, and any value outside the switch, fall through to false.
Value BlankValue(const TGridColumn& column) {
    switch (column.Field.Type) {
        case TRecordFieldType::Text:
            return QString();
        case TRecordFieldType::Number:
            return 0;
        case TRecordFieldType::Flag:
            break;
    }
    return false;
}

// No arguments gives the column's own value; otherwise a list in argument order, such as the
// department limit's [unitPrice, unitPrice2, limitAmt].
Value CheckArgument(const TGridColumn& column, const TRowValue& valueOf) {
    if (column.CheckArgs.empty()) return valueOf(QLatin1String(column.DbColumn));
    QList<Value> args;
    args.reserve(qsizetype(column.CheckArgs.size()));
    for (const char* name : column.CheckArgs) args.append(valueOf(QLatin1String(name)));
    return args;
}

bool CheckColumn(TPageOption table, const TGridColumn& column, const TRowValue& valueOf,
                 QString& error, const TValidatorContext& ctx) {
    // Cleared first, so a column that passes or has no check always leaves error empty.
    error.clear();
    const TValidator validate = GridTable(table).Validate;
    // A column without a code, or a table without a validator, passes.
    if (column.CheckCode < 0 || !validate) return true;
    return validate(column.CheckCode, CheckArgument(column, valueOf), error, ctx);
}
