#include "GridTables.h"

#include "KelvorError.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uValidators.h"

namespace {

// Every column but the key. The PLU's tax index is among them, so imported and downloaded tax
// indexes are kept.
constexpr const char* kPluChange[] = {"id",     "Barcode",     "ccName",   "unitPrice", "Stock",
                                      "depIdx", "changeprice", "numinput", "noteprint", "groupIdx",
                                      "Status", "PrintMode",   "TaxID"};
constexpr const char* kDepartmentChange[] = {"depIdx",   "ccName",    "taxIdx",
                                             "Print",    "unitPrice", "unitPrice2",
                                             "limitAmt", "Status",    "PrintMode"};
constexpr const char* kGroupChange[] = {"Id", "GroupName", "Status"};
constexpr const char* kCustomerChange[] = {
    "CustomerID", "CustomerName", "VatNum",    "CompanyName", "ProfessionName",
    "Address",    "Town",         "TaxOffice", "Telephone",   "CheckFlag"};

const TGridTable kGridTables[] = {
    {poPlu, "PLU", "RecID", "frmPLU", mtPLU, "id, RecID", kPluChange, false, true,
     &PLEASE_ID_LIM_STRING, {true, "id", true, false}, "ccName", &ValidatePLU, &PluColumnTable},
    {poDepart, "Department", "RecID", "frmDepartment", mtDep, "depIdx, RecID", kDepartmentChange,
     true, false, &DEPARTMENT_ID_RANGE_STRING, {false, nullptr, true, false}, "ccName",
     &ValidateDepartment, &DepartmentColumnTable},
    // Rows the grid appends get no number of their own: the key keeps them last.
    {poGroup, "ccGroup", "RecID", "frmGroup", mtGroup, "RecID", kGroupChange, true, true,
     &GROUP_LIMIT_STRING, {false, nullptr, false, false}, "GroupName", nullptr,
     &GroupColumnTable},
    {poCustomer, "Customer", "ID", "frmCustomer", std::nullopt, "ID", kCustomerChange, false, true,
     &Customer_ID_LIM_STRING, {false, nullptr, false, true}, "CustomerName", &ValidateCustomer,
     &CustomerColumnTable},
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
    throw KelvorError(QStringLiteral("Page %1 has no grid table").arg(int(page)));
}

QString GridTableQuery(TPageOption page) {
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
    return QLatin1Char('T') + QLatin1String(GridTable(page).FormName).mid(3);
}
