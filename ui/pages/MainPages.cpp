#include "MainPages.h"

#include "uParameter.h"
#include "ufrmCustomer.h"
#include "ufrmDepartment.h"
#include "ufrmGroup.h"
#include "ufrmLogo.h"
#include "ufrmPLU.h"
#include "ufrmParameter.h"

namespace {

const char* const PageNames[MainPageCount] = {"frmPLU",      "frmLogo",       "frmParameter",
                                              "frmCustomer", "frmDepartment", "frmGroup"};

TPageTable makeProgramPages() {
    TPageTable pages;
    pages[mpPLU] = {PageMakerOf<TfrmPLU>(), GridPageHooksOf<TfrmPLU>()};
    pages[mpCustomer] = {PageMakerOf<TfrmCustomer>(), GridPageHooksOf<TfrmCustomer>()};
    pages[mpDepartment] = {PageMakerOf<TfrmDepartment>(), GridPageHooksOf<TfrmDepartment>()};
    pages[mpGroup] = {PageMakerOf<TfrmGroup>(), GridPageHooksOf<TfrmGroup>()};
    pages[mpLogo] = {PageMakerOf<TfrmLogo>(), LogoPageHooksOf<TfrmLogo>()};
    pages[mpParameter] = {PageMakerOf<TfrmParameter>(), ParameterPageHooksOf<TfrmParameter>()};
    return pages;
}

}  // namespace

QString MainPageName(TMainPage page) {
    return QString::fromLatin1(PageNames[page]);
}

bool IsGridPage(TPageOption page) {
    return page == poPlu || page == poDepart || page == poGroup || page == poCustomer;
}

int MainPageOf(TPageOption option) {
    switch (option) {
        case poPlu:
            return mpPLU;
        case poDepart:
            return mpDepartment;
        case poGroup:
            return mpGroup;
        case poCustomer:
            return mpCustomer;
        case poLogo:
            return mpLogo;
        default:
            return IsParameterPage(option) ? mpParameter : -1;
    }
}

const TPageTable& ProgramPages() {
    static const TPageTable pages = makeProgramPages();
    return pages;
}
