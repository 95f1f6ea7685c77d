/*
 * Copies values between grid rows and record objects by walking the column table of the record's
 * page, touching carried columns only. RecordFromRow pulls each value through the caller's
 * callback and flags the record empty when its name is blank. AppendRowFromRecord pushes one value
 * per carried column onto a flat cell array, in the order CarriedColumns lists them, so callers
 * can cut rows by that count.
 */
#include "GridRowCopy.h"

#include "GridTables.h"
#include "KelvorError.h"

namespace {

bool IsTrimmed(QChar c) {
    return c.unicode() <= 0x20;
}

}  // namespace

bool IsBlankName(const QString& name) {
    for (QChar c : name)
        if (!IsTrimmed(c)) return false;
    return true;
}

void RecordFromRow(TDbClass& record, const TColumnValueOf& valueOf, int position) {
    const TPageOption tableId = record.TablePage();
    const TGridTable& table = GridTable(tableId);
    for (const TGridColumn& c : table.Columns->Columns) {
        if (!c.Carried()) continue;
        // Only Always numbering replaces the row's value here; at position 3 the field is set to
        // 3.
        c.Field.Set(record, c.Numbering == TRowNumber::Always ? Value(position) : valueOf(c));
    }
    const TGridColumn* name = FindColumnByDbName(tableId, QLatin1String(table.NameColumn));
    if (!name) throw KelvorError(QStringLiteral("%1 has no name column").arg(TableName(tableId)));
    record.setIsAllFF(IsBlankName(valueOf(*name).toText()));
}

std::vector<const TGridColumn*> CarriedColumns(TPageOption table) {
    std::vector<const TGridColumn*> carried;
    for (const TGridColumn& c : GridTable(table).Columns->Columns)
        if (c.Carried()) carried.push_back(&c);
    return carried;
}

void AppendRowFromRecord(const TDbClass& record, int position, bool cutNames,
                         std::vector<Value>& cells) {
    const TGridTable& table = GridTable(record.TablePage());
    for (const TGridColumn& c : table.Columns->Columns) {
        if (!c.Carried()) continue;
        Value v = record.IsAllFF() ? BlankValue(c) : c.Field.Get(record);
        // Any numbering, not only Always, overrides the value, even an empty slot's blank; a text
        // column gets the digits, so position 7 becomes "7".
        if (c.Numbering != TRowNumber::None)
            v = c.Field.Type == TRecordFieldType::Text ? Value(QString::number(position))
                                                       : Value(position);
        else if (cutNames && c.Editor.MaxLength > 0 && qstrcmp(c.DbColumn, table.NameColumn) == 0)
            v = v.toText().left(c.Editor.MaxLength);
        cells.push_back(std::move(v));
    }
}
