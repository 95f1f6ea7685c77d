#include "GridTransfer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "ColumnRules.h"
#include "GridRowCopy.h"
#include "GridTables.h"
#include "KelvorError.h"
#include "Logger.h"

namespace {

// Events run after every 50th record, so that Cancel is seen.
constexpr int EventStep = 50;

// The record's table, which must be the data set's.
TPageOption TableOf(const TDataSet& set, const TDbClass& record) {
    const TPageOption table = record.TablePage();
    if (set.Table() != table)
        throw KelvorError(QStringLiteral("A %1 record cannot travel through the %2 table")
                              .arg(record.ClassName(), TableName(set.Table())));
    return table;
}

}  // namespace

bool ProgressStep(IProgress& progress, int done, bool showPosition) {
    if (showPosition) progress.SetCurPos(done);
    if (done % EventStep == 0) progress.ProcessEvents();
    return progress.WorkStatus() == wsRight;
}

namespace {

// The rows parsed from the records: each one's register slot (from 1), and the carried
// columns' values of all of them in one array, a row after another.
struct TParsedRows {
    std::vector<const TGridColumn*> Columns;  // the carried columns, a row's width
    std::vector<int> Slots;
    std::vector<Value> Cells;
    size_t count() const { return Slots.size(); }
};

// Parses the records of the stream into rows; false when one cannot be parsed or on Cancel.
bool ParseRecords(const QByteArray& stream, TDbClass& record, const TGridTable& table,
                  IProgress& progress, TParsedRows& rows) {
    const TTransferRules& rules = table.Transfer;
    const int length = record.DbLength();
    const int count = int(stream.size() / length);
    const int limit = record.DbCount() > 0 ? record.DbCount() : count;
    const TGridColumn* unique =
        rules.UniqueColumn ? FindColumnByDbName(table.Page, QLatin1String(rules.UniqueColumn))
                           : nullptr;
    // The unique column's values met so far, as the column compares them.
    std::optional<TColumnValueSet> met;
    if (unique) met.emplace(unique->Schema.Kind, count);
    rows.Columns = CarriedColumns(table.Page);
    const size_t expected = size_t(std::min(count, limit));
    rows.Slots.reserve(expected);
    rows.Cells.reserve(expected * rows.Columns.size());
    int dropped = 0;
    for (int i = 0; i < count; ++i) {
        // A view of the record's bytes: the parse copies what it keeps.
        if (!record.UnExecute(
                QByteArray::fromRawData(stream.constData() + qsizetype(i) * length, length)))
            return false;
        if (!ProgressStep(progress, i + 1, false)) return false;
        if (rules.SkipEmptySlots && record.IsAllFF()) continue;
        if (met && !met->insert(unique->Field.Get(record))) continue;
        if (int(rows.count()) >= limit) {
            if (!record.IsAllFF()) ++dropped;
            continue;
        }
        rows.Slots.push_back(i + 1);
        AppendRowFromRecord(record, i + 1, rules.CutNames, rows.Cells);
    }
    if (dropped > 0)
        WriteLog(QStringLiteral("%1: %2 records beyond the %3 the data set holds were not stored")
                     .arg(TableName(table.Page))
                     .arg(dropped)
                     .arg(limit));
    return true;
}

// Stores the rows in place of the table's, in one transaction; false on Cancel. The rows'
// values are moved into the data set.
bool StoreRows(TDataSet& set, TPageOption table, TParsedRows& rows, IProgress& progress) {
    TDataSetTransaction transaction(set);
    set.Cancel();
    EmptyTable(set.Connection(), table);
    set.Open();
    set.ReserveRows(int(rows.count()));
    progress.SetMaximum(int(rows.count()));
    std::vector<int> fields;
    for (const TGridColumn* c : rows.Columns)
        fields.push_back(set.RequireField(QString::fromLatin1(c->DbColumn)));
    for (size_t i = 0; i < rows.count(); ++i) {
        const std::span<Value> values(rows.Cells.data() + i * fields.size(), fields.size());
        try {
            set.AppendRow(fields, values);
        } catch (const KelvorError& e) {
            throw KelvorError(QStringLiteral("Record %1: %2").arg(rows.Slots[i]).arg(e.text()));
        }
        if (!ProgressStep(progress, int(i) + 1, true)) return false;
    }
    transaction.Commit();
    set.First();
    return true;
}

}  // namespace

int GridPackSize(const TDbClass& record) {
    if (GridTable(record.TablePage()).Transfer.OneRecordPerBlock) return record.DbLength();
    const int size = record.DbDownloadSize();
    return size >= 1 && size <= TransferBlockSize ? size : TransferBlockSize;
}

bool PackGridTable(TDataSet& set, TDbClass& record, IProgress& progress, int* refusedRow) {
    int refused = -1;
    if (!refusedRow) refusedRow = &refused;
    *refusedRow = -1;
    TableOf(set, record);
    if (!set.Active()) set.Open();
    // The new row the grid shows for typing is no row of the table until something is in it.
    const int untouched = set.NewRowUntouched() ? set.CurrentRow() : -1;
    if (untouched < 0 && set.Editing()) set.Post();
    const TDisabledControls quiet(set);
    const int rows = set.RecordCount();
    progress.SetMaximum(rows);
    // Each column's field, found once rather than by name for every row.
    const std::span<const TGridColumn> columns = GridTable(set.Table()).Columns->Columns;
    std::vector<int> fields;
    for (const TGridColumn& c : columns)
        fields.push_back(set.FieldIndex(QString::fromLatin1(c.DbColumn)));
    for (int row = 0, number = 1; number <= rows; ++row) {
        if (row == untouched) continue;
        const auto valueOf = [&](const TGridColumn& c) -> Value {
            const int field = fields[size_t(&c - columns.data())];
            return field >= 0 ? set.Cell(row, field)
                              : set.Cell(row, set.RequireField(QLatin1String(c.DbColumn)));
        };
        *refusedRow = row;
        RecordFromRow(record, valueOf, number);
        if (!record.Execute()) return false;
        *refusedRow = -1;
        if (!ProgressStep(progress, number++, true)) return false;
    }
    return true;
}

bool UnpackGridTable(TDataSet& set, TDbClass& record, IProgress& progress) {
    const TPageOption table = TableOf(set, record);
    const int length = record.DbLength();
    if (length <= 0)
        throw KelvorError(
            QStringLiteral("The %1 table has no record length").arg(TableName(table)));
    // A copy: parsing may replace the record object's Memory.
    const QByteArray stream = record.Memory();
    TParsedRows rows;
    if (!ParseRecords(stream, record, GridTable(table), progress, rows)) return false;
    return StoreRows(set, table, rows, progress);
}
