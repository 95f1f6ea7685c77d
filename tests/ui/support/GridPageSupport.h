#pragma once

#include <memory>

#include <QStringList>
#include <QTemporaryDir>

#include "GridPageDb.h"
#include "LangFile.h"
#include "MainPages.h"
#include "dbDm.h"

class TDataSet;
class TGridView;
class TfrmSingle;

// Helpers of the grid pages' tests.
namespace gridtest {

// The world a grid page lives in: the table classes, the language strings in English over an
// empty language table, and the data module (dm) over a fresh working database in a folder
// of its own, made like a template with the given Config row (small tables by default, so
// that limits are reached with a few rows). Everything is put back when it goes.
class GridPageWorld {
public:
    explicit GridPageWorld(const TConfigValues& configRow = GridPageDb::SmallTables({}));
    ~GridPageWorld();
    GridPageWorld(const GridPageWorld&) = delete;
    GridPageWorld& operator=(const GridPageWorld&) = delete;

    // The grid page as the main window makes it, from the program's page table; fails the
    // test (and gives null) when it cannot be made. The page's rows are shown (RefreshData).
    std::unique_ptr<TfrmSingle> make(TPageOption page) const;

    // The stored rows of the columns in key order, each row's values joined by '|' (null
    // as "-").
    QStringList rows(TPageOption table, const QStringList& columns) const;
    void execute(const QString& sql) const;

    QTemporaryDir dir;
    TLangFile lang;
    std::unique_ptr<Tdm> module;

private:
    TLangFile* m_oldLang = nullptr;
};

// A few rows of every table, Greek names among them: PLUs 1, 2, 3 and 5; departments 1 to 3
// (4 and up blank); groups 1 and 2; customers 1 and 2.
void FillGreekRows(const SqliteDb& db);

// The page's grid and the data set it shows.
TGridView& ViewOf(const TfrmBase& page);
TDataSet& DataSetOf(const TfrmBase& page);

}  // namespace gridtest
