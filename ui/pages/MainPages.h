#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include <QString>

#include "GridTables.h"
#include "ccsType.h"
#include "ufrmBase.h"

// The six data pages of the main window, in the order the window creates them: a grid page
// by its table's page option, the logo page by poLogo, the parameter page by poAllData.
inline constexpr std::array<TPageOption, 6> MainPages = {poPlu,      poLogo,   poAllData,
                                                         poCustomer, poDepart, poGroup};
inline constexpr int MainPageCount = int(MainPages.size());

// The object name of each page (a grid page's from its table's descriptor).
QString MainPageName(TPageOption page);

// The page that shows an option: the page itself, poAllData for a parameter sub-table, poNULL
// for an option no page shows (poNULL itself).
TPageOption MainPageOf(TPageOption option);

// One T per main page, reached by any option the page shows; an option no page shows throws
// std::out_of_range.
template <class T>
class TByMainPage {
public:
    T& operator[](TPageOption option) { return m_items.at(indexOf(option)); }
    const T& operator[](TPageOption option) const { return m_items.at(indexOf(option)); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }

private:
    static size_t indexOf(TPageOption option) {
        const TPageOption page = MainPageOf(option);
        return size_t(std::find(MainPages.begin(), MainPages.end(), page) - MainPages.begin());
    }
    std::array<T, MainPageCount> m_items{};
};

// Makes a created page, or null with the reason in *error.
using TMakePage = std::function<std::unique_ptr<TfrmBase>(QString* error)>;

// What the main window asks of a page beyond the base. An empty function is not asked.
struct TPageHooks {
    // Grid pages: checks the row being edited before the page is left (false: stay).
    std::function<bool(TfrmBase&)> CheckInputData;
    // Parameter page: the machine type its table object packs for.
    std::function<void(TfrmBase&, TMachineType)> SetMachineType;
    // Parameter page: shows the sub-table of the navigation entry (sets the page option,
    // then changes the tab page).
    std::function<void(TfrmBase&, TPageOption)> ShowSubTable;
    // Parameter page: the sub-table its saves, uploads and downloads work on, leaving the tab
    // shown as it is.
    std::function<void(TfrmBase&, TPageOption)> SetPageOption;
};

// One entry of the page table: how to make the page and what it answers.
struct TPageMaker {
    TMakePage Make;
    TPageHooks Hooks;
};

// The page table, by page; an entry without Make is a page the program lacks.
using TPageTable = TByMainPage<TPageMaker>;

// The maker of a page class T (constructed without arguments).
template <class T>
TMakePage PageMakerOf() {
    return [](QString* error) -> std::unique_ptr<TfrmBase> { return TfrmBase::Make<T>(error); };
}

// The hooks of a grid page class T (one with bool CheckInputData()).
template <class T>
TPageHooks GridPageHooksOf() {
    TPageHooks hooks;
    hooks.CheckInputData = [](TfrmBase& page) { return static_cast<T&>(page).CheckInputData(); };
    return hooks;
}

// The hooks of a parameter page class T (with SetMachineTyppe(TMachineType),
// SetPageOption(TPageOption) and ChangeTabPage()).
template <class T>
TPageHooks ParameterPageHooksOf() {
    TPageHooks hooks;
    hooks.SetMachineType = [](TfrmBase& page, TMachineType type) {
        static_cast<T&>(page).SetMachineTyppe(type);
    };
    hooks.ShowSubTable = [](TfrmBase& page, TPageOption option) {
        auto& parameter = static_cast<T&>(page);
        parameter.SetPageOption(option);
        parameter.ChangeTabPage();
    };
    hooks.SetPageOption = [](TfrmBase& page, TPageOption option) {
        static_cast<T&>(page).SetPageOption(option);
    };
    return hooks;
}

// The program's pages.
const TPageTable& ProgramPages();
