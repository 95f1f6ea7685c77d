/*
 * Holds a file-local array of grid table descriptors and the lookups over it. FindGridTable scans
 * the array by page and gives null when none matches; GridTable wraps it and throws instead. The
 * remaining functions build the page's query, title, device commands and record class name from
 * the descriptor found, so each of them throws for a page with no grid table.
 */
#include "GridTables.h"

#include "KelvorError.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uValidators.h"

namespace {

// Only PLU skips empty slots and drops repeated id values; the customer table alone has no file
// block and uploads one record per block; the group table has no validator and keeps long names.
// GridTables returns these entries in this order.
const TGridTable kGridTables[] = {
    {.Page = poPlu,
     .Table = "PLU",
     .Key = "RecID",
     .FormName = "frmPLU",
     .Block = mtPLU,
     .OrderBy = "id, RecID",
     .FixedRows = false,
     .AppendAllowed = true,
     .RowLimitMessage = &PLEASE_ID_LIM_STRING,
     .Transfer = {.SkipEmptySlots = true,
                  .UniqueColumn = "id",
                  .CutNames = true,
                  .OneRecordPerBlock = false},
     .NameColumn = "ccName",
     .Validate = &ValidatePLU,
     .Columns = &PluColumnTable},
    {.Page = poDepart,
     .Table = "Department",
     .Key = "RecID",
     .FormName = "frmDepartment",
     .Block = mtDep,
     .OrderBy = "depIdx, RecID",
     .FixedRows = true,
     .AppendAllowed = false,
     .RowLimitMessage = &DEPARTMENT_ID_RANGE_STRING,
     .Transfer = {.SkipEmptySlots = false,
                  .UniqueColumn = nullptr,
                  .CutNames = true,
                  .OneRecordPerBlock = false},
     .NameColumn = "ccName",
     .Validate = &ValidateDepartment,
     .Columns = &DepartmentColumnTable},
    // Rows the grid appends get no number of their own: the key keeps them last.
    {.Page = poGroup,
     .Table = "ccGroup",
     .Key = "RecID",
     .FormName = "frmGroup",
     .Block = mtGroup,
     .OrderBy = "RecID",
     .FixedRows = true,
     .AppendAllowed = true,
     .RowLimitMessage = &GROUP_LIMIT_STRING,
     .Transfer = {.SkipEmptySlots = false,
                  .UniqueColumn = nullptr,
                  .CutNames = false,
                  .OneRecordPerBlock = false},
     .NameColumn = "GroupName",
     .Validate = nullptr,
     .Columns = &GroupColumnTable},
    {.Page = poCustomer,
     .Table = "Customer",
     .Key = "ID",
     .FormName = "frmCustomer",
     .Block = std::nullopt,
     .OrderBy = "ID",
     .FixedRows = false,
     .AppendAllowed = true,
     .RowLimitMessage = &Customer_ID_LIM_STRING,
     .Transfer = {.SkipEmptySlots = false,
                  .UniqueColumn = nullptr,
                  .CutNames = false,
                  .OneRecordPerBlock = true},
     .NameColumn = "CustomerName",
     .Validate = &ValidateCustomer,
     .Columns = &CustomerColumnTable},
};

}  // namespace

std::span<const TGridTable> GridTables() {
    return kGridTables;
}

const TGridTable* FindGridTable(TPageOption page) {
    for (const TGridTable& t : kGridTables)
        if (t.Page == page) return &t;
    return nullptr;
}

const TGridTable& GridTable(TPageOption page) {
    if (const TGridTable* table = FindGridTable(page)) return *table;
    // The message gives the page option as its integer value.
    throw KelvorError(QStringLiteral("Page %1 has no grid table").arg(int(page)));
}

QString GridTableQuery(TPageOption page) {
    // Table and OrderBy go into the SQL as they stand, unquoted: the PLU entry gives "Select *
    // from PLU order by id, RecID".
    const TGridTable& t = GridTable(page);
    return QStringLiteral("Select * from %1 order by %2")
        .arg(QLatin1String(t.Table), QLatin1String(t.OrderBy));
}

QString GridPageTitle(TPageOption page) {
    return GetPageTitle(GridTable(page).Page);
}

TDeviceCommands GridPageCommands(TPageOption page) {
    return DeviceCommands(GridTable(page).Page);
}

QString RecordClassName(TPageOption page) {
    // Drops the first three characters of FormName and puts T in front, so "frmDepartment" becomes
    // "TDepartment"; every entry's FormName starts with "frm".
    return QLatin1Char('T') + QLatin1String(GridTable(page).FormName).mid(3);
}
