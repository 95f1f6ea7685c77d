#pragma once

#include <optional>
#include <span>

#include <QString>

#include "GridColumns.h"
#include "ccsType.h"
#include "uDeviceTransfer.h"

// One descriptor per grid table (PLU, department, group, customer), keyed by its page option:
// every fact about a table that is not about one of its columns. Code that needs to know
// which table it works on holds the page option and looks the rest up here.

// What differs between the tables' pack and unpack.
struct TTransferRules {
    // An empty register slot gives no row: a PLU is known by its number, not its slot.
    bool SkipEmptySlots;
    // A record whose value in this column is already stored gives no row.
    const char* UniqueColumn;
    // A name longer than the grid's editor holds is cut to it.
    bool CutNames;
    // The register takes one record per upload block.
    bool OneRecordPerBlock;
};

struct TGridTable {
    TPageOption Page;
    const char* Table;  // the working database's table
    const char* Key;    // its key column
    // The page's object name and language-file section; the record class is named after it
    // ("frmPLU" is made with "TPLU").
    const char* FormName;
    // The table's block in whole-data and SD-card files; none for the customers.
    std::optional<TMemoryType> Block;
    // The page's query is ordered by these columns: the order that decides each row's slot.
    const char* OrderBy;
    // Rows are blanked rather than deleted, and an import fills the existing rows in order.
    bool FixedRows;
    // The grid may append rows.
    bool AppendAllowed;
    // Refuses a new row once the table holds its configured count (TDbConfig::DbCount of the
    // page); a pattern with %d.
    const QString* RowLimitMessage;
    TTransferRules Transfer;
    const char* NameColumn;  // a row whose name is blank is an empty register slot
    TValidator Validate;     // null: the table has no field checks
    const TColumnTable* Columns;
};

// The four tables, in the order of their page options.
std::span<const TGridTable> GridTables();
// The table of a page option; null when the option names no grid table.
const TGridTable* FindGridTable(TPageOption page);
// The same; throws KelvorError when the option names no grid table.
const TGridTable& GridTable(TPageOption page);
inline bool IsGridPage(TPageOption page) {
    return FindGridTable(page) != nullptr;
}

// The page's query: every column, in the table's slot order.
QString GridTableQuery(TPageOption page);
// The navigation entry's title of the page.
QString GridPageTitle(TPageOption page);
TDeviceCommands GridPageCommands(TPageOption page);
// The registered name of the table's record class ("TPLU").
QString RecordClassName(TPageOption page);
