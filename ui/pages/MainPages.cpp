#include "MainPages.h"

#include "KelvorError.h"
#include "uParameter.h"
#include "ufrmCustomer.h"
#include "ufrmDepartment.h"
#include "ufrmGroup.h"
#include "ufrmLogo.h"
#include "ufrmPLU.h"
#include "ufrmParameter.h"

namespace {

TPageTable makeProgramPages() {
    TPageTable pages;
    pages[poPlu] = {PageMakerOf<TfrmPLU>(), GridPageHooksOf<TfrmPLU>()};
    pages[poCustomer] = {PageMakerOf<TfrmCustomer>(), GridPageHooksOf<TfrmCustomer>()};
    pages[poDepart] = {PageMakerOf<TfrmDepartment>(), GridPageHooksOf<TfrmDepartment>()};
    pages[poGroup] = {PageMakerOf<TfrmGroup>(), GridPageHooksOf<TfrmGroup>()};
    pages[poLogo] = {PageMakerOf<TfrmLogo>(), LogoPageHooksOf<TfrmLogo>()};
    pages[poAllData] = {PageMakerOf<TfrmParameter>(), ParameterPageHooksOf<TfrmParameter>()};
    return pages;
}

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

const TPageTable& ProgramPages() {
    static const TPageTable pages = makeProgramPages();
    return pages;
}
