#include "MainPages.h"

#include "uParameter.h"

namespace {

const char* const PageNames[MainPageCount] = {"frmPLU",      "frmLogo",       "frmParameter",
                                              "frmCustomer", "frmDepartment", "frmGroup"};

TPageTable makeProgramPages() {
    TPageTable pages;
    // Each page unit adds its entry here, e.g.
    //   pages[mpPLU] = {PageMakerOf<TfrmPLU>(), GridPageHooksOf<TfrmPLU>()};
    //   pages[mpParameter] = {PageMakerOf<TfrmParameter>(), ParameterPageHooksOf<TfrmParameter>()};
    //   pages[mpLogo] = {PageMakerOf<TfrmLogo>(), {}};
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
