/*
 * Builds the table that links each main page to its maker and to the hooks for its kind of page
 * (grid, logo or parameter), and hands out one copy built on first use.
 */
#include "MainPages.h"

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

// Built once on the first call; C++ initialises a function-local static only once, even when
// several threads call.
const TPageTable& ProgramPages() {
    static const TPageTable pages = makeProgramPages();
    return pages;
}
