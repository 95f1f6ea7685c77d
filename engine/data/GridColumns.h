#pragma once

#include <functional>
#include <optional>
#include <span>

#include <QString>
#include <QAnyStringView>

#include "ColumnRules.h"
#include "Schema.h"
#include "Value.h"
#include "uDbClass.h"
#include "uValidators.h"

// The columns of the four grid tables (PLU, Department, ccGroup, Customer), one descriptor per
// database column: what the grid shows (caption key, editor), which record field the pack and
// the unpack carry it in, and which field code of the table's validator checks it. The grid
// pages and models walk these tables for pack and unpack, import and export, captions and
// editors, and the schema creates the tables from them; nothing else names a grid table's
// column, its SQL type, its record field or its validator code.

enum class TEditorKind { Text, Number, Boolean, Combo };

// One choice of a combo column: the stored value and its text (a language string, so the
// text follows the language file).
struct TComboItem {
    int Value;
    const QString* Text;
};

// How the grid edits a column. Unset numbers mean "no limit"; Decimals -1 "not fixed".
struct TColumnEditor {
    TEditorKind Kind = TEditorKind::Text;
    int MaxLength = 0;  // characters (of the text, or of the typed number); 0: no limit
    std::optional<double> Minimum = std::nullopt;
    std::optional<double> Maximum = std::nullopt;
    int Decimals = -1;
    const char* DisplayFormat = "";  // Delphi-style number format: "0.00;-0.00"
    bool Visible = true;
    bool Required = false;  // may not be left empty
    int Width = 0;          // pixels; 0: the grid's default
    std::span<const TComboItem> Items = {};
};

// What kind of member of the record class a column travels in.
enum class TRecordFieldType { Text, Number, Flag };

// A member of the table's record class (TPLU, TDepartment, TGroup, TCustomer), read and
// written as a Value. Get and Set must be given an object of that class.
struct TRecordField {
    const char* Name = nullptr;  // the member's name; null: the record does not carry it
    TRecordFieldType Type = TRecordFieldType::Number;
    Value (*Get)(const TDbClass&) = nullptr;
    void (*Set)(TDbClass&, const Value&) = nullptr;
};

// Columns that hold the row's position rather than a value of their own.
enum class TRowNumber {
    None,
    OnUnpack,  // a download stores each record's position (from 1) here
    Always,    // also packed from the row's position, whatever the column holds
};

// When the page runs a column's check.
enum TCheckWhen : unsigned {
    ckNever = 0,
    ckTyping = 1,      // while a value is typed into the grid
    ckPost = 2,        // before a row is stored (save, import, download)
    ckRecordText = 4,  // on a pasted row's texts
};

// The column as the schema declares it: its kind, and its place in the table's CREATE TABLE
// (the key 0), an order that data files made by earlier versions carry.
struct TSchemaColumn {
    TColumnKind Kind;
    int Place;
};

struct TGridColumn {
    const char* DbColumn;  // the database column, spelled as the schema
    TSchemaColumn Schema;
    const char* CaptionKey;  // the grid column's name in the language file; null: not in the grid
    const char* Caption;     // English caption: the header text without a language file
    TColumnEditor Editor;
    TRecordField Field;
    TRowNumber Numbering = TRowNumber::None;
    int CheckCode = -1;  // field code of the table's validator; -1: none
    unsigned CheckWhen = ckNever;
    // The columns whose values make the validator's argument, in order; empty: the column's
    // value alone. A key column stands for the row being checked (-1 for a row not stored).
    std::span<const char* const> CheckArgs = {};

    constexpr bool InGrid() const { return CaptionKey != nullptr; }
    constexpr bool Carried() const { return Field.Name != nullptr; }
};

using TValidator = bool (*)(int, const Value&, QString&, const TValidatorContext&);

// Every column of a grid table: the grid's columns in grid order (the order of import, export
// and paste), then the columns the grid does not show.
struct TColumnTable {
    std::span<const TGridColumn> Columns;
    int GridColumnCount;
};

// The column tables of the four grid tables; the table descriptors (GridTables) point to them.
extern const TColumnTable PluColumnTable;
extern const TColumnTable DepartmentColumnTable;
extern const TColumnTable GroupColumnTable;
extern const TColumnTable CustomerColumnTable;

// The grid's columns in grid order, hidden ones (PLU's TaxID) included.
std::span<const TGridColumn> GridColumns(TPageOption table);
// Every column of the table: the grid's, then the others.
std::span<const TGridColumn> AllGridTableColumns(TPageOption table);
// Look-ups; null when none. Database columns match without regard to letter case.
const TGridColumn* FindColumnByDbName(TPageOption table, QAnyStringView dbColumn);
const TGridColumn* FindColumnByCaptionKey(TPageOption table, QAnyStringView captionKey);
// The column's position in the grid, or -1.
int GridColumnIndex(TPageOption table, const TGridColumn& column);

// The value a blank row holds in a carried column: an empty text, 0 or false.
Value BlankValue(const TGridColumn& column);

// The value of a column of the row being checked, by database column name.
using TRowValue = std::function<Value(QLatin1String dbColumn)>;
// The validator's argument for the column, built from the row's values.
Value CheckArgument(const TGridColumn& column, const TRowValue& valueOf);
// Runs the column's check on the row; true when the column has none. A failing database
// look-up throws KelvorError.
bool CheckColumn(TPageOption table, const TGridColumn& column, const TRowValue& valueOf,
                 QString& error, const TValidatorContext& ctx = DefaultValidatorContext());
