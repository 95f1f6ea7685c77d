#pragma once

#include "ufrmSingle.h"

class SqliteDb;

// The page of one of the register's grid tables (PLU, department, group, customer), set up
// from the table's descriptor (GridTables) and column table (GridColumns): the checks of typed
// values and of pasted rows (GridPageSetup), the title and the command pair of its navigation
// entry, whether the grid appends rows, and the pack and unpack of the rows (GridTransfer).
// The data set's query, statements, choice texts and before-post check are set by the base.
//
// On the fixed-row tables (department, group) a delete blanks the selected rows, a replacing
// import blanks every row and fills the rows in order from the first, and a paste fills them
// from the current one; each line keeps its own row (a refused line leaves its row as it
// was), and lines past the last row are reported. A download replaces the table
// in one transaction or leaves it as it was.
//
// The pages work on the data module's database (dm), which must exist when a page is made.
class TfrmGridTable : public TfrmSingle {
    Q_OBJECT

public:
    // One customer per upload block; whole records per block on the other tables.
    int GetPackSize() const override;

protected:
    TfrmGridTable(TPageOption table, QWidget* parent);

    void FormCreate() override;
    bool DoPackData() override;
    bool DoUnPackData() override;
    QString ValidateRecordText(const QStringList& AValues) override;
    bool ClearTable() override;
    QString WriteRecordText(const QStringList& AValues) override;
    void SkipRecordText() override;
    QString WriteBlankRecord() override;
    void DeleteRows(const QList<int>& rows) override;

private:
    bool fixedRows() const;
};
