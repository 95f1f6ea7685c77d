#include "PageNames.h"

#include "GridTables.h"
#include "KelvorError.h"
#include "uParameter.h"

namespace {

// The object names of the pages without a grid table; a grid page's is its table's
// descriptor's.
struct TPageName {
    TPageOption Page;
    const char* Name;
};
constexpr TPageName kOtherPageNames[] = {{poLogo, "frmLogo"}, {poAllData, "frmParameter"}};

}  // namespace

QString MainPageName(TPageOption page) {
    if (const TGridTable* table = FindGridTable(page)) return QLatin1String(table->FormName);
    for (const TPageName& other : kOtherPageNames)
        if (other.Page == page) return QLatin1String(other.Name);
    throw KelvorError(QStringLiteral("Option %1 names no main page").arg(int(page)));
}

TPageOption MainPageOf(TPageOption option) {
    if (IsGridPage(option) || option == poLogo || option == poAllData) return option;
    return IsParameterPage(option) ? poAllData : poNULL;
}
