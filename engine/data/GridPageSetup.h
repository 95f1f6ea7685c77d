#pragma once

#include <functional>
#include <optional>
#include <span>

#include <QList>
#include <QString>
#include <QStringList>

#include "DataSet.h"
#include "GridColumns.h"
#include "GridTables.h"
#include "uDbClass.h"
#include "uDeviceTransfer.h"
#include "uValidators.h"

// What the four grid pages (PLU, department, group, customer) set up on their data set and
// check, from the table's descriptor (GridTables): the page's query and change statements, the
// text setters of its choice columns, the check run before a row is stored, the checks of typed
// values and of pasted or imported rows, and the fixed-row operations of the department and
// group pages. The columns, editors and field checks themselves come from the column table.

// Where the checks find the table sizes and the working database (normally dm's).
using TValidatorSource = std::function<TValidatorContext()>;

// Sets the page's query, change statements, text setters and before-post check on the data
// set (it takes effect at the next Open()).
void ApplyGridPageSetup(TDataSet& set, TValidatorSource source = DefaultValidatorContext);

// The check before the data set's current row is stored: a new row beyond the configured
// count, then each checked column in grid order. The refusal names the column to focus.
std::optional<TPostRefusal> CheckRowBeforePost(const TDataSet& set, const TValidatorContext& ctx);

// The check of a value typed into a grid column of the current row (the row's other values
// complete the check's argument): the message, or empty when the value may stay. Columns not
// checked while typing accept anything.
QString TypedValueError(const TDataSet& set, int gridColumn, const Value& typed,
                        const TValidatorContext& ctx);

// The check of one pasted or imported row, its texts in grid order (missing ones count as
// empty; the row is not stored yet): the first failing check's message, or empty.
QString GridRecordTextError(TPageOption table, const QStringList& texts,
                            const TValidatorContext& ctx);

// The value a choice column takes from a text, wherever a text is put into it (the grid's
// choice, import, paste): an item's caption (any letter case), its value written as a whole
// number ("1", so that an exported table reads back as it was), or True/False for the two
// items 1 and 0; empty text gives the first item ("No Print"). Other text throws KelvorError
// naming the choices.
Value ChoiceFromText(const TGridColumn& column, const QString& text);

// ---- fixed rows (department and group) ----

// Blanks the grid columns of the given rows (positions from 0) in one transaction: nothing
// is deleted, the number and status columns keep their values. The current row stays.
void BlankRows(TDataSet& set, const QList<int>& rows);
// Blanks every row and makes the first one current, where an import starts.
void ClearFixedRows(TDataSet& set);
// Writes one imported or pasted line (texts in grid order, each through the field's text
// setter, an empty one null) into the current row and moves to the next row. The message
// when the line is refused (a line short of values, a value or row the checks refuse, a line
// past the last row); a refused line's row keeps its values and the next line goes to the
// next row.
QString WriteFixedRowText(TDataSet& set, const QStringList& texts);
// Blanks the current row, as a delete does, and moves to the next row: a blank line of an
// import or paste. The message when no row is left.
QString WriteFixedRowBlank(TDataSet& set);
