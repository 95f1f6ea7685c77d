/*
 * Prepares a grid page's data set from its table descriptor and runs the column checks at three
 * points: before a row is posted, while a value is typed, and on a pasted row's texts. Each point
 * selects columns by its own CheckWhen bit and hands CheckColumn a TRowValue drawn from its
 * source: the current row, the row with the typed value, or the texts. ChoiceFromText maps text
 * onto a combo column's values. The fixed-row functions insert no rows; they overwrite or blank
 * existing ones and step the current row forward, so an import runs ClearFixedRows and then one
 * write per line.
 */
#include "GridPageSetup.h"

#include "KelvorError.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uUtils.h"

namespace {

const TDbConfig& ConfigOf(const TValidatorContext& ctx) {
    // The context's own configuration when it has one, otherwise the global DbConfig.
    return ctx.Config ? *ctx.Config : DbConfig();
}

// The current row's value of a column the query holds; null for one it lacks.
Value CurrentValue(const TDataSet& set, QLatin1String column) {
    // A column the query lacks has field index -1 and gives a null Value.
    const int field = set.FieldIndex(column);
    return field < 0 ? Value() : set.FieldValue(field);
}

// The row being stored has no key yet; an existing one is left out of uniqueness checks.
std::optional<TPostRefusal> RowLimitRefusal(const TDataSet& set, const TValidatorContext& ctx) {
    // Only inserts are limited, so editing an existing row is never refused here.
    if (set.State() != TDataSetState::Insert) return std::nullopt;
    const TGridTable& table = GridTable(set.Table());
    const int limit = ConfigOf(ctx).DbCount(table.Page);
    // A limit of 0 or less means no limit; with a limit of 100, a new row is refused once
    // RecordCount reaches 100.
    if (limit <= 0 || set.RecordCount() < limit) return std::nullopt;
    // The empty column name means no column is named for focus.
    return TPostRefusal{FormatText(*table.RowLimitMessage, {Value(limit)}), QString()};
}

}  // namespace

void ApplyGridPageSetup(TDataSet& set, TValidatorSource source) {
    const TGridTable& table = GridTable(set.Table());
    // Every column but the key (the PLU's tax index among them, so imported and downloaded
    // tax indexes are kept); the row by ":Old_<key>".
    const QStringList columns = TableColumns(table.Page, false);
    set.SetSQL(GridTableQuery(table.Page));
    // OrderBy is split on commas only, so each name is used exactly as written between them.
    set.SetRowOrder(QString::fromLatin1(table.OrderBy).split(QLatin1Char(',')));
    set.SetInsertSQL(InsertStatement(table.Page, columns));
    set.SetUpdateSQL(UpdateStatement(table.Page, columns));
    set.SetDeleteSQL(DeleteStatement(table.Page));
    // The setter captures the column by reference into the static column table, not a copy.
    for (const TGridColumn& c : GridColumns(table.Page))
        if (c.Editor.Kind == TEditorKind::Combo)
            set.SetTextSetter(QString::fromLatin1(c.DbColumn),
                              [&c](const QString& text) { return ChoiceFromText(c, text); });
    // The query reads the whole table: during bulk work the checks look at its rows.
    set.SetHoldsWholeTable(true);
    // The source is called at every post, so each check uses the context current at that moment,
    // with Stored pointing at the data set being posted.
    set.SetBeforePost([source = std::move(source)](TDataSet& s) {
        TValidatorContext ctx = source();
        ctx.Stored = &s;
        return CheckRowBeforePost(s, ctx);
    });
}

std::optional<TPostRefusal> CheckRowBeforePost(const TDataSet& set, const TValidatorContext& ctx) {
    // The row limit is checked before any column, and the first failing check ends the walk.
    if (std::optional<TPostRefusal> refusal = RowLimitRefusal(set, ctx)) return refusal;
    // One function object for every column of the row, not one per check.
    const TRowValue valueOf = [&](QLatin1String column) { return CurrentValue(set, column); };
    for (const TGridColumn& c : GridColumns(set.Table())) {
        if (!(c.CheckWhen & ckPost)) continue;
        QString error;
        if (!CheckColumn(set.Table(), c, valueOf, error, ctx))
            return TPostRefusal{error, QString::fromLatin1(c.DbColumn)};
    }
    return std::nullopt;
}

QString TypedValueError(const TDataSet& set, int gridColumn, const Value& typed,
                        const TValidatorContext& ctx) {
    const std::span<const TGridColumn> columns = GridColumns(set.Table());
    // An index outside the grid yields no error.
    if (gridColumn < 0 || gridColumn >= int(columns.size())) return QString();
    const TGridColumn& edited = columns[size_t(gridColumn)];
    if (!(edited.CheckWhen & ckTyping)) return QString();
    const QLatin1String editedName(edited.DbColumn);
    // The typed value stands in for the edited column wherever its name appears, ignoring case:
    // editing limitAmt, its arguments take the stored unitPrice and unitPrice2 and the typed
    // limit.
    const auto valueOf = [&](QLatin1String column) {
        return column.compare(editedName, Qt::CaseInsensitive) == 0 ? typed
                                                                    : CurrentValue(set, column);
    };
    QString error;
    // The boolean result is not needed: error is empty exactly when the check passes.
    CheckColumn(set.Table(), edited, valueOf, error, ctx);
    return error;
}

QString GridRecordTextError(TPageOption table, const QStringList& texts,
                            const TValidatorContext& ctx) {
    const QString key = TableKey(table);
    const TRowValue valueOf = [&](QLatin1String column) -> Value {
        // The key reads as -1, a row not yet stored, so uniqueness checks compare against every
        // stored row.
        if (column.compare(key, Qt::CaseInsensitive) == 0) return Value(-1);
        const TGridColumn* c = FindColumnByDbName(table, column);
        const int at = c ? GridColumnIndex(table, *c) : -1;
        // A column outside the grid, or a text past the end of the list, reads as an empty text.
        return Value(at < 0 ? QString() : texts.value(at));
    };
    for (const TGridColumn& c : GridColumns(table)) {
        if (!(c.CheckWhen & ckRecordText)) continue;
        QString error;
        if (!CheckColumn(table, c, valueOf, error, ctx)) return error;
    }
    return QString();
}

Value ChoiceFromText(const TGridColumn& column, const QString& text) {
    const std::span<const TComboItem> items = column.Editor.Items;
    if (items.empty())
        throw KelvorError(QStringLiteral("%1 has no choices").arg(QLatin1String(column.Caption)));
    const QString t = text.trimmed();
    // Empty or all-space text gives the first item.
    if (t.isEmpty()) return Value(items.front().Value);
    QStringList captions;
    for (const TComboItem& item : items) {
        // Either an item's caption, ignoring case, or its value written as a whole number matches;
        // "1" selects the item whose value is 1.
        if (t.compare(*item.Text, Qt::CaseInsensitive) == 0 || t == QString::number(item.Value))
            return Value(item.Value);
        captions.append(*item.Text);
    }
    // True and False are accepted only when the items are exactly 0 then 1.
    const bool twoFlags = items.size() == 2 && items[0].Value == 0 && items[1].Value == 1;
    if (twoFlags && t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) return Value(1);
    if (twoFlags && t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) return Value(0);
    throw KelvorError(
        QStringLiteral("'%1' is not one of: %2").arg(text, captions.join(QStringLiteral(", "))));
}

// ---- fixed rows ----

void BlankRows(TDataSet& set, const QList<int>& rows) {
    // A pending edit is posted before the bookmark is taken, so it is not lost.
    if (set.Editing()) set.Post();
    const Value bookmark = set.Bookmark();
    TDataSetTransaction transaction(set);
    std::vector<std::pair<int, Value>> blanks;
    // Field indexes and blank values are worked out once for every row.
    for (const TGridColumn& c : GridColumns(set.Table()))
        blanks.emplace_back(set.RequireField(QString::fromLatin1(c.DbColumn)), BlankValue(c));
    for (int row : rows) {
        // Rows the data set cannot reach are skipped.
        if (!set.GoToRow(row)) continue;
        set.Edit();
        for (const auto& [field, blank] : blanks) set.SetFieldValue(field, blank);
        set.Post();
    }
    transaction.Commit();
    // Returns to the row that was current before blanking.
    set.GotoBookmark(bookmark);
}

void ClearFixedRows(TDataSet& set) {
    QList<int> all;
    for (int row = 0; row < set.RowCount(); ++row) all.append(row);
    BlankRows(set, all);
    set.First();
}

namespace {

// Posts a pending edit; the message when no row is left for the next line.
QString NextFixedRow(TDataSet& set) {
    if (set.Editing()) set.Post();
    // Past the last row there is nothing to write into, and the message gives the row count.
    if (set.Eof() || set.CurrentRow() < 0)
        return QStringLiteral("No row left for this line: the table has %1 rows")
            .arg(set.RecordCount());
    return {};
}

}  // namespace

QString WriteFixedRowText(TDataSet& set, const QStringList& texts) {
    if (const QString none = NextFixedRow(set); !none.isEmpty()) return none;
    const std::span<const TGridColumn> columns = GridColumns(set.Table());
    // A short line leaves the row untouched but still advances, so the next line goes to the next
    // row.
    if (texts.size() < qsizetype(columns.size())) {
        set.Next();
        return QStringLiteral("%1: the line has %2 of the %3 values")
            .arg(ERROR_Data_STRING)
            .arg(texts.size())
            .arg(columns.size());
    }
    try {
        set.Edit();
        for (size_t i = 0; i < columns.size(); ++i)
            set.SetFieldTextByName(QString::fromLatin1(columns[i].DbColumn),
                                   texts.value(qsizetype(i)));
        set.Post();
    } catch (const KelvorError& e) {
        // Cancel restores the row's earlier values; the row is still stepped past.
        set.Cancel();
        set.Next();
        return e.text();
    }
    set.Next();
    return QString();
}

QString WriteFixedRowBlank(TDataSet& set) {
    if (const QString none = NextFixedRow(set); !none.isEmpty()) return none;
    QString refusal;
    try {
        set.Edit();
        for (const TGridColumn& c : GridColumns(set.Table()))
            set.SetFieldValue(set.RequireField(QString::fromLatin1(c.DbColumn)), BlankValue(c));
        set.Post();
    } catch (const KelvorError& e) {
        set.Cancel();
        refusal = e.text();
    }
    // Advances whether or not the blanking was refused.
    set.Next();
    return refusal;
}
