#include "MainPages.h"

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

}  // namespace

QString MainPageName(TPageOption page) {
    if (const TGridTable* table = FindGridTable(page)) return QLatin1String(table->FormName);
    return page == poLogo ? QStringLiteral("frmLogo") : QStringLiteral("frmParameter");
}

TPageOption MainPageOf(TPageOption option) {
    if (IsGridPage(option) || option == poLogo || option == poAllData) return option;
    return IsParameterPage(option) ? poAllData : poNULL;
}

const TPageTable& ProgramPages() {
    static const TPageTable pages = makeProgramPages();
    return pages;
}
