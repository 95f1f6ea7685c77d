#pragma once

#include <vector>

#include <functional>

#include <QList>
#include <QString>

#include "GridColumns.h"
#include "Schema.h"
#include "uDbClass.h"

// Copies between a grid table's rows and its record object (TPLU, TDepartment, TGroup,
// TCustomer), walking the column table of the record's page: every carried column and nothing else.

// A name is blank when nothing but blanks and control characters is left once they are
// trimmed from both ends; such a row travels as an empty register slot.
bool IsBlankName(const QString& name);

// A column's value in the row being copied.
using TColumnValueOf = std::function<Value(const TGridColumn& column)>;

// Fills the record's carried fields from a row. position is the row's place from 1: a
// column numbered Always takes it instead of its value. The empty-slot flag is set when the
// row's name is blank.
void RecordFromRow(TDbClass& record, const TColumnValueOf& valueOf, int position);

// The columns a record carries, in the column table's order.
std::vector<const TGridColumn*> CarriedColumns(TPageOption table);
// Appends the carried columns' values of a parsed record to cells, in CarriedColumns()
// order: an empty slot gives each its blank value, numbered columns take position (from 1),
// and with cutNames a name longer than its editor holds is cut to that length.
void AppendRowFromRecord(const TDbClass& record, int position, bool cutNames,
                         std::vector<Value>& cells);
