#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

#include "GridTables.h"
#include "PageNames.h"
#include "ccsType.h"
#include "ufrmBase.h"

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
    // Parameter page: packs the whole parameter block into Memory, or parses it from there.
    std::function<bool(TfrmBase&)> PackAllData;
    std::function<bool(TfrmBase&)> UnPackAllData;
    // Logo page: the four logo records.
    std::function<std::array<QByteArray, 4>(const TfrmBase&)> LogoMemories;
    // Grid pages: export of the table to a file, import of a file whose rows replace the
    // table's contents.
    std::function<bool(TfrmBase&, TFileType, const QString&)> SaveToFile;
    std::function<bool(TfrmBase&, TFileType, const QString&)> LoadFromFile;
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

// The hooks of a grid page class T (one with bool CheckInputData(); export and import when
// it has SaveToFile and LoadFromFile).
template <class T>
TPageHooks GridPageHooksOf() {
    TPageHooks hooks;
    hooks.CheckInputData = [](TfrmBase& page) { return static_cast<T&>(page).CheckInputData(); };
    if constexpr (requires(T & page, TFileType type, const QString& name) {
                      page.SaveToFile(type, name);
                      page.LoadFromFile(type, name, true);
                  }) {
        hooks.SaveToFile = [](TfrmBase& page, TFileType type, const QString& name) {
            return static_cast<T&>(page).SaveToFile(type, name);
        };
        hooks.LoadFromFile = [](TfrmBase& page, TFileType type, const QString& name) {
            return static_cast<T&>(page).LoadFromFile(type, name, true);
        };
    }
    return hooks;
}

// The hooks of a parameter page class T (with SetMachineTyppe(TMachineType),
// SetPageOption(TPageOption) and ChangeTabPage(); the whole block's pack and unpack when it
// has PackAllData() and UnPackAllData()).
template <class T>
TPageHooks ParameterPageHooksOf() {
    TPageHooks hooks;
    if constexpr (requires(T & page) {
                      page.PackAllData();
                      page.UnPackAllData();
                  }) {
        hooks.PackAllData = [](TfrmBase& page) { return static_cast<T&>(page).PackAllData(); };
        hooks.UnPackAllData = [](TfrmBase& page) { return static_cast<T&>(page).UnPackAllData(); };
    }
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

// The hooks of a logo page class T (with Memory1() to Memory4()).
template <class T>
TPageHooks LogoPageHooksOf() {
    TPageHooks hooks;
    hooks.LogoMemories = [](const TfrmBase& page) {
        const auto& logo = static_cast<const T&>(page);
        return std::array<QByteArray, 4>{logo.Memory1(), logo.Memory2(), logo.Memory3(),
                                         logo.Memory4()};
    };
    return hooks;
}

// The program's pages.
const TPageTable& ProgramPages();
