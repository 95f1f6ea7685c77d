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
QString DesignCaption(TDbTable table) {
    const TPageOption page = GridPageSetup(table).Page;
    for (const TNoteItem& item : EnglishNoteItems())
        if (item.Page == page) return item.Title;
    return QString::fromLatin1(GridPageSetup(table).FormName);
}

const SqliteDb& WorkingDatabase() {
    if (!dm) throw KelvorError(QStringLiteral("The grid pages need the data module"));
    return dm->SQLConn();
}

}  // namespace

TfrmGridTable::TfrmGridTable(TDbTable table, QWidget* parent)
    : TfrmSingle(QString::fromLatin1(GridPageSetup(table).FormName), table, WorkingDatabase(),
                 parent) {
    setWindowTitle(DesignCaption(table));
}

void TfrmGridTable::FormCreate() {
    TfrmSingle::FormCreate();
    ApplyGridPageSetup(*MasterSet);
    ApplyTypingChecks(*dsMaster);
    SetTitle(GridPageTitle(FTableName));
    const TDeviceCommands commands = GridPageCommands(FTableName);
    SetCommand(0, commands.UpLoad);
    SetCommand(1, commands.DownLoad);
    grdMaster->SetAppendAllowed(GridPageSetup(FTableName).AppendAllowed);
}

int TfrmGridTable::GetPackSize() const {
    return GridPackSize(Table());
}

bool TfrmGridTable::fixedRows() const {
    return GridPageSetup(FTableName).FixedRows;
}

bool TfrmGridTable::DoPackData() {
    return PackGridTable(*MasterSet, Table(), *GetProgress());
}

bool TfrmGridTable::DoUnPackData() {
    return UnpackGridTable(*MasterSet, Table(), *GetProgress());
}

QString TfrmGridTable::ValidateRecordText(const QStringList& AValues) {
    return GridRecordTextError(FTableName, AValues, DefaultValidatorContext());
}

bool TfrmGridTable::ClearTable() {
    if (!fixedRows()) return TfrmSingle::ClearTable();
    ClearFixedRows(*MasterSet);
    return true;
}

QString TfrmGridTable::WriteRecordText(const QStringList& AValues) {
    return fixedRows() ? WriteFixedRowText(*MasterSet, AValues)
                       : TfrmSingle::WriteRecordText(AValues);
}

void TfrmGridTable::SkipRecordText() {
    if (fixedRows()) MasterSet->Next();
}

void TfrmGridTable::DeleteRows(const QList<int>& rows) {
    if (fixedRows())
        BlankRows(*MasterSet, rows);
    else
        TfrmSingle::DeleteRows(rows);
}
