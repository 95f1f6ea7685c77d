/*
 * Implements the grid table pages on top of TfrmSingle. The constructor takes the data module's
 * database, which it requires, and the English navigation title as the design caption. FormCreate
 * builds on the base's setup with typing checks, the title, the upload and download commands and
 * the append flag, all looked up by FTableName. Pack and unpack hand the master data set and the
 * table object to the GridTransfer helpers. On fixed-row tables, clearing, importing, skipping and
 * deleting rows go to fixed-row helpers; on other tables they go to TfrmSingle.
 */
#include "ufrmGridTable.h"

#include "DataSet.h"
#include "GridModel.h"
#include "GridTypingChecks.h"
#include "GridTransfer.h"
#include "GridView.h"
#include "IProgress.h"
#include "KelvorError.h"
#include "dbDm.h"
#include "uGlobal.h"

namespace {

// The page's own caption before translation: the English title of its navigation entry
// ("PLU", "Department", ...), which the language file's "Caption" key may replace.
QString DesignCaption(TPageOption page) {
    for (const TNoteItem& item : EnglishNoteItems())
        if (item.Page == page) return item.Title;
    // Used when no English navigation entry names the page: the descriptor's FormName.
    return QString::fromLatin1(GridTable(page).FormName);
}

const SqliteDb& WorkingDatabase() {
    // Thrown while the base is being initialized, so no page object comes into being without the
    // data module.
    if (!dm) throw KelvorError(QStringLiteral("The grid pages need the data module"));
    return dm->SQLConn();
}

}  // namespace

TfrmGridTable::TfrmGridTable(TPageOption table, QWidget* parent)
    : TfrmSingle(table, WorkingDatabase(), parent) {
    setWindowTitle(DesignCaption(table));
}

void TfrmGridTable::FormCreate() {
    // Runs the base first; everything below adds to the data set and grid it set up.
    TfrmSingle::FormCreate();
    ApplyTypingChecks(*dsMaster);
    SetTitle(GridPageTitle(FTableName));
    const TDeviceCommands commands = GridPageCommands(FTableName);
    SetCommand(0, commands.UpLoad);
    SetCommand(1, commands.DownLoad);
    grdMaster->SetAppendAllowed(GridTable(FTableName).AppendAllowed);
}

int TfrmGridTable::GetPackSize() const {
    return GridPackSize(Table());
}

bool TfrmGridTable::fixedRows() const {
    return GridTable(FTableName).FixedRows;
}

bool TfrmGridTable::DoPackData() {
    // The pack is given FRefusedRow's address to write into, alongside the progress in use.
    return PackGridTable(*MasterSet, Table(), *GetProgress(), &FRefusedRow);
}

bool TfrmGridTable::DoUnPackData() {
    return UnpackGridTable(*MasterSet, Table(), *GetProgress());
}

QString TfrmGridTable::ValidateRecordText(const QStringList& AValues) {
    return GridRecordTextError(FTableName, AValues, DefaultValidatorContext());
}

bool TfrmGridTable::ClearTable() {
    // Only fixed-row tables take the branch below; the others empty the table as TfrmSingle does.
    if (!fixedRows()) return TfrmSingle::ClearTable();
    ClearFixedRows(*MasterSet);
    return true;
}

QString TfrmGridTable::WriteRecordText(const QStringList& AValues) {
    if (!fixedRows()) return TfrmSingle::WriteRecordText(AValues);
    // While rows remain, or on a table that never appends, the line fills the current fixed row.
    if (!MasterSet->Eof() || !GridTable(FTableName).AppendAllowed)
        return WriteFixedRowText(*MasterSet, AValues);
    // Past the last row, a grid that appends rows takes the line as a new row, and the next
    // line goes after it.
    const QString error = TfrmSingle::WriteRecordText(AValues);
    // Moving to the end and one past it puts the data set back at Eof, so the next line is
    // appended too.
    MasterSet->Last();
    MasterSet->Next();
    return error;
}

QString TfrmGridTable::WriteBlankRecord() {
    return fixedRows() ? WriteFixedRowBlank(*MasterSet) : TfrmSingle::WriteBlankRecord();
}

void TfrmGridTable::SkipRecordText() {
    // On fixed rows a skipped line still uses up its row; elsewhere there is nothing to move past.
    if (fixedRows()) MasterSet->Next();
}

void TfrmGridTable::DeleteRows(const QList<int>& rows) {
    // Fixed rows are blanked in place rather than removed.
    if (fixedRows())
        BlankRows(*MasterSet, rows);
    else
        TfrmSingle::DeleteRows(rows);
}
