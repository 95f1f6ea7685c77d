#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "GridColumns.h"
#include "Schema.h"
#include "uDbClass.h"

// Copies between a grid table's rows and its record object (TPLU, TDepartment, TGroup,
// TCustomer), walking the table's column table: every carried column and nothing else.

// The grid table a record object handles; throws KelvorError for other objects.
TDbTable GridTableOf(const TDbClass& record);

// A name is blank when nothing but blanks and control characters is left once they are
// trimmed from both ends; such a row travels as an empty register slot.
bool IsBlankName(const QString& name);

// A column's value in the row being copied.
using TColumnValueOf = std::function<Value(const TGridColumn& column)>;

// Fills the record's carried fields from a row. position is the row's place from 1: a
// column numbered Always takes it instead of its value. The empty-slot flag is set when the
// row's name is blank.
void RecordFromRow(TDbClass& record, const TColumnValueOf& valueOf, int position);

// One carried column's value taken from a record.
struct TColumnValue {
    const TGridColumn* Column;
    Value Cell;
};
// The carried columns' values of a parsed record, in the column table's order: an empty slot
// gives each its blank value, numbered columns take position (from 1), and with cutNames a
// name longer than its editor holds is cut to that length.
QList<TColumnValue> RowFromRecord(const TDbClass& record, int position, bool cutNames);
