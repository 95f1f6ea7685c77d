#pragma once

#include <array>

#include <QString>

#include "ccsType.h"

// The six data pages of the main window, in the order the window creates them: a grid page
// by its table's page option, the logo page by poLogo, the parameter page by poAllData.
inline constexpr std::array<TPageOption, 6> MainPages = {poPlu,      poLogo,   poAllData,
                                                         poCustomer, poDepart, poGroup};
inline constexpr int MainPageCount = int(MainPages.size());

// The object name of each page (a grid page's from its table's descriptor); throws
// KelvorError for an option that is not one of MainPages.
QString MainPageName(TPageOption page);

// The page that shows an option: the page itself, poAllData for a parameter sub-table, poNULL
// for an option no page shows (poNULL itself).
TPageOption MainPageOf(TPageOption option);
