#include "ufrmSingle.h"

#include <algorithm>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QVBoxLayout>

#include "DataSet.h"
#include "GridColumns.h"
#include "GridModel.h"
#include "GridPageSetup.h"
#include "GridRowCopy.h"
#include "GridTransfer.h"
#include "GridView.h"
#include "SafeFile.h"
#include "TextTableReader.h"
#include "TextTableWriter.h"
#include "XlsReader.h"
#include "XlsWriter.h"
#include "ccEncode.h"
#include "uDbClass.h"
#include "uLangStrings.h"
#include "uUtils.h"
#include "ufrmProgress.h"

namespace {

// The hourglass for the object's lifetime.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// "<action> <Error>, <message>", as every failure of the page is shown.
QString FailureText(const QString& action, const QString& message) {
    return QStringLiteral("%1 %2, %3").arg(action, ERROR_STRING, message);
}

QString Latin1(const char* text) {
    return QString::fromLatin1(text);
}

bool AllEmpty(const QStringList& cells) {
    return std::all_of(cells.cbegin(), cells.cend(), [](const QString& c) { return c.isEmpty(); });
}

// A row the operator is typing or editing when an import or a paste starts: taken out of its
// way (its checks may refuse it, and it is no row of the source) and put back afterwards as
// it was, still pending, unless the import wrote over its row.
class TPendingRow {
public:
    explicit TPendingRow(TDataSet& set) : m_set(set) {
        if (!set.HasPendingChange()) return;
        m_state = set.State();
        m_bookmark = set.Bookmark();
        for (int f = 0; f < set.FieldCount(); ++f) m_values << set.FieldValue(f);
        set.Cancel();
        if (m_state == TDataSetState::Edit)
            for (int f = 0; f < set.FieldCount(); ++f) m_stored << set.FieldValue(f);
    }
    ~TPendingRow() {
        try {
            putBack();
        } catch (const std::exception&) {
            // The row stays dropped; the table itself is whole.
        }
    }
    TPendingRow(const TPendingRow&) = delete;
    TPendingRow& operator=(const TPendingRow&) = delete;

    // The import replaced the table: the row goes with it.
    void Drop() { m_values.clear(); }

private:
    void putBack() {
        if (m_values.isEmpty() || !m_set.Active() || m_set.Editing()) return;
        if (m_state == TDataSetState::Insert) {
            m_set.Append();
        } else {
            if (!m_set.GotoBookmark(m_bookmark)) return;
            for (int f = 0; f < m_set.FieldCount(); ++f)
                if (m_set.FieldValue(f) != m_stored.value(f)) return;  // the import wrote it
            m_set.Edit();
        }
        for (int f = 0; f < m_set.FieldCount() && f < m_values.size(); ++f)
            if (m_set.FieldValue(f) != m_values[f]) m_set.SetFieldValue(f, m_values[f]);
    }

    TDataSet& m_set;
    TDataSetState m_state = TDataSetState::Browse;
    Value m_bookmark;
    QList<Value> m_values;
    QList<Value> m_stored;
};

}  // namespace

// Thrown out of an import's or export's row loop when the operator pressed Cancel.
class TCancelled : public KelvorError {
public:
    TCancelled() : KelvorError(QStringLiteral("Cancelled")) {}
};

TImportErrors::TImportErrors(const QStringList& errors, int imported, int refused)
    : KelvorError(FormatText(QStringLiteral("%d rows imported, %d refused"),
                             {Value(imported), Value(refused)})),
      m_errors(errors) {}

TfrmSingle::TfrmSingle(TPageOption table, const SqliteDb& db, QWidget* parent)
    : TfrmBase(QLatin1String(GridTable(table).FormName), parent), FTableName(table) {
    MasterSet = std::make_unique<TDataSet>(db, table);
    ApplyGridPageSetup(*MasterSet);
    MasterSet->SetAfterPost([this](TDataSet&) { SetModified(true); });
    createComponents();
}

TfrmSingle::~TfrmSingle() {
    FormDestroy();  // while the page is whole, so that its own captions are saved
    delete grdMaster;
    grdMaster = nullptr;
    delete dsMaster;  // before the data set it watches
    dsMaster = nullptr;
}

void TfrmSingle::createComponents() {
    dsMaster = new TGridModel(*MasterSet, this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
    for (int c = 0; c < dsMaster->columnCount(); ++c)
        m_labels << Latin1(dsMaster->Column(c).DbColumn);

    grdMaster = new TGridView(this);
    grdMaster->setObjectName(QStringLiteral("grdMaster"));
    grdMaster->SetGridModel(dsMaster);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grdMaster);

    const auto action = [this](const char* name, const char* caption, bool (TfrmBase::*run)()) {
        auto* a = new QAction(Latin1(caption), this);
        a->setObjectName(Latin1(name));
        addAction(a);
        connect(a, &QAction::triggered, this, [this, run] { (this->*run)(); });
        return a;
    };
    actCopy = action("actCopy", "Copy", &TfrmBase::CopyToClipbrd);
    actPaste = action("actPaste", "Paste", &TfrmBase::PasterFromClipbrd);
    actDelete = action("actDelete", "Delete", &TfrmBase::DelData);
    actDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    actDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    pmCopy = new QMenu(this);
    pmCopy->setObjectName(QStringLiteral("pmCopy"));
    NCopy = menuItem(actCopy, "NCopy");
    NPaste = menuItem(actPaste, "NPaste");
    NDelete = menuItem(actDelete, "NDelete");
    connect(pmCopy, &QMenu::aboutToShow, this, &TfrmSingle::pmCopyPopup);
    grdMaster->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdMaster, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmCopy->popup(grdMaster->viewport()->mapToGlobal(at)); });
}

QAction* TfrmSingle::menuItem(QAction* action, const char* name) {
    auto* item = new QAction(pmCopy);
    item->setObjectName(Latin1(name));
    const auto follow = [item, action] {
        item->setText(action->text());
        item->setVisible(action->isVisible());
        item->setEnabled(action->isEnabled());
    };
    follow();
    connect(action, &QAction::changed, item, follow);
    connect(item, &QAction::triggered, action, &QAction::trigger);
    pmCopy->addAction(item);
    return item;
}

void TfrmSingle::pmCopyPopup() {
    actDelete->setVisible(MasterSet->CurrentRow() >= 0);
}

// ---- captions ------------------------------------------------------------------------------

QString TfrmSingle::ColumnCaption(int column) const {
    return dsMaster->headerData(column, Qt::Horizontal).toString();
}

QString TfrmSingle::DisplayLabel(int column) const {
    return m_labels.value(column);
}

// Looked up in the data set itself: while its controls are disabled (an import, a refresh)
// the model has not yet heard that the fields changed.
QList<int> TfrmSingle::gridFields() const {
    QList<int> fields;
    for (int c = 0; c < dsMaster->columnCount(); ++c)
        fields << MasterSet->FieldIndex(QLatin1String(dsMaster->Column(c).DbColumn));
    return fields;
}

QString TfrmSingle::firstCaption() const {
    return dsMaster->columnCount() > 0 ? ColumnCaption(0) : QString();
}

// A column shows its own text from the language file when that differs from its field's
// name, else its field's display label.
void TfrmSingle::LoadIni() {
    TfrmBase::LoadIni();
    actCopy->setText(COPY_STRING);
    actPaste->setText(PASTE_STRING);
    const QString section = SectionName();
    for (int c = 0; c < dsMaster->columnCount(); ++c) {
        const TGridColumn& column = dsMaster->Column(c);
        const QString field = Latin1(column.DbColumn);
        const QString own = LoadCaption(section, Latin1(column.CaptionKey), Latin1(column.Caption));
        m_labels[c] = LoadCaption(section, field, m_labels[c]);
        dsMaster->setHeaderData(c, Qt::Horizontal, own != field ? own : m_labels[c]);
    }
}

void TfrmSingle::DoSaveIni() {
    const QString section = SectionName();
    for (int c = 0; c < dsMaster->columnCount(); ++c) {
        const TGridColumn& column = dsMaster->Column(c);
        SaveCaption(section, Latin1(column.CaptionKey), ColumnCaption(c));
        SaveCaption(section, Latin1(column.DbColumn), m_labels[c]);
    }
}

// ---- page operations -----------------------------------------------------------------------

bool TfrmSingle::DoAction(int code) {
    bool result = true;
    try {
        switch (code) {
            case acAppendData:
                MasterSet->Append();
                break;
            case acEditData:
                MasterSet->Edit();
                break;
            case acDelData:
                return deleteRows();  // applies the blank-row rule itself
            case acSaveData:
                result = saveRow();
                break;
            case acCancelData:
                result = cancelRow();
                break;
            case acRefreshData:
                refreshRows();
                break;
            case acCopyToClipbrd:
                QApplication::clipboard()->setText(grdMaster->SelectedRowsText());
                break;
            case acPasterFromClipbrd:
                result = LoadFromFile(ftTxt, QApplication::clipboard()->text(), false);
                break;
            default:
                result = TfrmBase::DoAction(code);
                break;
        }
        // The rows are the register's or the data set's again.
        if (result && (code == acRefreshData || code == acUnPackData)) SetModified(false);
    } catch (const std::exception& e) {
        ShowError(ErrorMessage(e));
        result = false;
    }
    applyBlankRowRule();
    return result;
}

// An empty table always shows one new row to type into.
void TfrmSingle::applyBlankRowRule() {
    if (!MasterSet->Active() || MasterSet->Editing() || MasterSet->RecordCount() > 0) return;
    try {
        MasterSet->Append();
    } catch (const std::exception& e) {
        ShowError(ErrorMessage(e));
    }
}

bool TfrmSingle::deleteRows() {
    if (MasterSet->State() == TDataSetState::Insert) {
        if (ConfirmYesNo(DELETE_RECORD_STRING)) MasterSet->Cancel();
        return true;
    }
    if (MasterSet->State() == TDataSetState::Edit) return true;
    QList<int> rows = grdMaster->SelectedRows();
    if (rows.isEmpty()) rows << MasterSet->CurrentRow();
    // Nothing to delete when every selected row is empty (the current one included).
    const bool empty = CheckRecordIsEmpty() && std::all_of(rows.cbegin(), rows.cend(),
                                                           [this](int r) { return rowIsEmpty(r); });
    if (MasterSet->CurrentRow() < 0 || empty || MasterSet->RecordCount() == 0 ||
        !ConfirmYesNo(DELETE_RECORD_STRING))
        return true;
    bool result = true;
    const bool wasModified = Modified();  // a failed delete changed nothing
    try {
        const TWaitCursor wait;
        DeleteRows(rows);
        SetModified(true);
    } catch (const std::exception& e) {
        SetModified(wasModified);
        ShowError(FailureText(DELETE_RECORD_STRING, ErrorMessage(e)));
        result = false;
    }
    applyBlankRowRule();
    return result;
}

void TfrmSingle::DeleteRows(const QList<int>& rows) {
    // All or nothing: a failure leaves every selected row in place.
    TDataSetTransaction transaction(*MasterSet);
    std::for_each(rows.crbegin(), rows.crend(), [this](int row) {
        if (MasterSet->GoToRow(row)) MasterSet->Delete();
    });
    transaction.Commit();
}

bool TfrmSingle::saveRow() {
    if (CheckRecordIsEmpty() || !MasterSet->Editing()) return true;
    FRefusedRow = MasterSet->CurrentRow();
    try {
        MasterSet->Post();
        FRefusedRow = -1;
        return true;
    } catch (const TDataSetError& e) {
        const int column = dsMaster->ColumnOf(e.Field());
        if (column >= 0 && MasterSet->CurrentRow() >= 0)
            grdMaster->setCurrentIndex(dsMaster->index(MasterSet->CurrentRow(), column));
        ShowError(e.text());
    } catch (const std::exception& e) {
        ShowError(ErrorMessage(e));
    }
    return false;
}

bool TfrmSingle::cancelRow() {
    if (!MasterSet->Editing()) return true;
    try {
        MasterSet->Cancel();
        return true;
    } catch (const std::exception& e) {
        ShowError(FailureText(Cancel_String, ErrorMessage(e)));
        return false;
    }
}

// Reopens the rows and returns to the current one when it is still there. A pending change
// is dropped, as closing the query drops it.
void TfrmSingle::refreshRows() {
    const TDisabledControls quiet(*MasterSet);
    const TWaitCursor wait;
    const Value bookmark = MasterSet->Bookmark();
    MasterSet->Cancel();
    MasterSet->Close();
    MasterSet->Open();
    if (MasterSet->BookmarkValid(bookmark)) MasterSet->GotoBookmark(bookmark);
}

bool TfrmSingle::CheckRecordIsEmpty() {
    return rowIsEmpty(MasterSet->CurrentRow());
}

bool TfrmSingle::rowIsEmpty(int row) const {
    if (row < 0 || row >= MasterSet->RowCount()) return true;
    for (const int field : gridFields())
        if (field >= 0 && !MasterSet->Cell(row, field).toText().isEmpty()) return false;
    return true;
}

void TfrmSingle::FocusRefused() {
    if (FRefusedRow >= 0 && FRefusedRow < MasterSet->RowCount()) {
        // A refused save has put the current cell on the refused field already.
        const QModelIndex at = grdMaster->currentIndex();
        if (at.row() != FRefusedRow)
            grdMaster->setCurrentIndex(dsMaster->index(FRefusedRow, std::max(at.column(), 0)));
    }
    grdMaster->setFocus(Qt::OtherFocusReason);
}

bool TfrmSingle::HasPendingEdit() const {
    return MasterSet->HasPendingChange();
}

bool TfrmSingle::CheckInputData() {
    return grdMaster->CommitEditor();
}

namespace {

// A value the register would have been sent (the blank a slot holds is none).
bool HoldsValue(const TGridColumn& column, const Value& v) {
    if (v.isNull()) return false;
    switch (column.Field.Type) {
        case TRecordFieldType::Text:
            return !IsBlankName(v.toText());
        case TRecordFieldType::Number:
            return v.toNumber() != 0;
        case TRecordFieldType::Flag:
            break;
    }
    return v.toBool();
}

}  // namespace

// A row without a name goes out as an empty record (the register's empty slot): its other
// values are lost on the way. The name's field, then each other carried column's.
TfrmSingle::TCarriedFields TfrmSingle::carriedFields() const {
    TCarriedFields carried;
    carried.Name = MasterSet->FieldIndex(QLatin1String(GridTable(FTableName).NameColumn));
    for (const TGridColumn& c : GridColumns(FTableName)) {
        const int field = MasterSet->FieldIndex(QLatin1String(c.DbColumn));
        if (c.Carried() && c.Numbering == TRowNumber::None && field >= 0 && field != carried.Name)
            carried.Others.emplace_back(&c, field);
    }
    return carried;
}

bool TfrmSingle::namelessRowLosesValues(int row, const TCarriedFields& carried) const {
    if (carried.Name < 0 || !IsBlankName(MasterSet->Cell(row, carried.Name).toText())) return false;
    return std::any_of(carried.Others.cbegin(), carried.Others.cend(), [&](const auto& other) {
        return HoldsValue(*other.first, MasterSet->Cell(row, other.second));
    });
}

QStringList TfrmSingle::PackNotices() const {
    QStringList notices;
    const QList<int> fields = gridFields();
    const TCarriedFields carried = carriedFields();
    for (int row = 0; row < MasterSet->RowCount(); ++row) {
        if (namelessRowLosesValues(row, carried)) {
            notices << FormatText(NAMELESS_ROW_STRING, {Value(row + 1)});
            continue;  // none of its texts was sent
        }
        for (int c = 0; c < fields.size(); ++c) {
            const int field = fields[c];
            if (field < 0 || dsMaster->Column(c).Editor.Kind != TEditorKind::Text) continue;
            const QString* text = MasterSet->Cell(row, field).textIf();
            if (text && !RegisterShowsText(*text))
                notices << FormatText(
                    QStringLiteral("Row %d, %s: \"%s\" was sent as \"%s\""),
                    {Value(row + 1), ColumnCaption(c), *text, RegisterTextOf(*text)});
        }
    }
    return notices;
}

// ---- import --------------------------------------------------------------------------------

QString TfrmSingle::ValidateRecordText(const QStringList&) {
    return {};
}

bool TfrmSingle::ClearTable() {
    EmptyTable(MasterSet->Connection(), FTableName);
    MasterSet->Close();
    MasterSet->Open();
    return true;
}

QString TfrmSingle::WriteRecordText(const QStringList& AValues) {
    return appendRecord([&](int c, int field) {
        if (c >= AValues.size())
            throw KelvorError(FormatText(QStringLiteral("%s: no value for %s"),
                                         {ERROR_Data_STRING, ColumnCaption(c)}));
        MasterSet->SetFieldText(field, AValues[c]);
    });
}

QString TfrmSingle::WriteBlankRecord() {
    return appendRecord([&](int c, int field) {
        MasterSet->SetFieldValue(field, BlankValue(dsMaster->Column(c)));
    });
}

QString TfrmSingle::appendRecord(const std::function<void(int column, int field)>& setField) {
    MasterSet->Append();  // a failure here is the database's, not the row's
    const QList<int> fields = gridFields();
    try {
        for (int c = 0; c < fields.size(); ++c) {
            const int field = fields[c];
            if (field < 0)
                throw KelvorError(FormatText(QStringLiteral("The table has no field %s"),
                                             {Latin1(dsMaster->Column(c).DbColumn)}));
            setField(c, field);
        }
    } catch (const KelvorError& e) {
        MasterSet->Cancel();  // so that the refused row never reaches the next one
        return e.text();
    }
    try {
        MasterSet->Post();
    } catch (const TDataSetError& e) {
        MasterSet->Cancel();
        return e.text();
    } catch (...) {
        MasterSet->Cancel();
        throw;  // the database failed: the import rolls back
    }
    return {};
}

bool TfrmSingle::ImportFromText(const QString& AText, bool AOverrideUpdate) {
    if (AText.isEmpty()) return true;
    TextTableReader reader;
    if (!reader.readText(AText)) throw KelvorError(reader.errorString());
    return importRows({reader.lineCount(), [&reader](qsizetype i) { return reader.cells(i); },
                       [](qsizetype i) { return QStringLiteral("Line %1").arg(i + 1); },
                       [&reader](qsizetype i) { return reader.line(i); }},
                      AOverrideUpdate, true);
}

bool TfrmSingle::ImportFromXls(const QString& AFileName, bool AOverrideUpdate) {
    XlsReader reader;
    if (!reader.open(AFileName)) throw KelvorError(reader.errorString());
    // The caption row is optional; a number in its place is data, compared as its text.
    const int first = reader.cellText(0, 0) == firstCaption() ? 1 : 0;
    return importRows(
        {qsizetype(std::max(reader.rowCount() - first, 0)),
         [&reader, first](qsizetype i) { return reader.rowTexts(int(i) + first); },
         [first](qsizetype i) { return QStringLiteral("Row %1").arg(i + first + 1); },
         [&reader, first](qsizetype i) { return reader.rowTexts(int(i) + first).join(u'\t'); }},
        AOverrideUpdate, false);
}

// Where a row's position is its number (departments, groups, customers) a blank row inside
// the data keeps its place, or the rows after it would change number. A PLU carries its own
// number, so a blank line there is no PLU and is passed over.
bool TfrmSingle::blankRowKeepsItsPlace() const {
    for (const TGridColumn& c : GridTable(FTableName).Columns->Columns)
        if (c.Numbering != TRowNumber::None) return true;
    return false;
}

// The rows in order up to the last one that holds something, caption lines of a text
// skipped; a blank row keeps its place where that is the row's number. A line of a text with
// no cells at all is no row, unless the table has one column (its blank is an empty line).
// Rows past the table's size are counted and reported, not written.
bool TfrmSingle::importRows(const TSourceRows& source, bool AOverrideUpdate,
                            bool captionOnEveryRow) {
    qsizetype count = source.Count;
    while (count > 0 && AllEmpty(source.CellsAt(count - 1))) --count;
    const bool keepBlankRows = blankRowKeepsItsPlace();
    const bool emptyLineIsARow = !captionOnEveryRow || dsMaster->columnCount() == 1;
    if (!MasterSet->Active()) MasterSet->Open();
    // The blank row the page shows is not a row to store (a typed one was set aside).
    if (MasterSet->Editing()) MasterSet->Cancel();
    if (AOverrideUpdate && !ClearTable()) return false;
    // Pasted on the grid's new row, the lines go on after the last row.
    if (!AOverrideUpdate && m_onNewRow) {
        MasterSet->Last();
        MasterSet->Next();
    }
    IProgress* progress = GetProgress();
    progress->SetMaximum(int(source.Count));
    const QString caption = firstCaption();
    const int limit = std::max(Table().DbCount(), 0);
    int taken = 0, beyond = 0;
    QString firstBeyond;
    QStringList errors;
    for (qsizetype i = 0; i < count; ++i) {
        const QStringList cells = source.CellsAt(i);
        progress->SetCurPos(int(i));
        if (!ProgressStep(*progress, int(i) + 1, false)) throw TCancelled();
        const bool blank = AllEmpty(cells);
        if (blank && (!keepBlankRows || (cells.isEmpty() && !emptyLineIsARow))) continue;
        if (captionOnEveryRow && TextTableReader::isCaptionLine(cells, caption)) continue;
        if (taken >= limit) {
            if (beyond++ == 0) firstBeyond = source.PlaceOf(i);
            continue;
        }
        // A blank row holds what a deleted row holds: nothing to check.
        const QString error = blank ? WriteBlankRecord() : writeRow(cells, AOverrideUpdate);
        if (error.isEmpty())
            ++taken;
        else
            errors << source.PlaceOf(i) + QStringLiteral(": ") + error + QStringLiteral(" (") +
                          source.TextOf(i) + QLatin1Char(')');
    }
    progress->SetCurPos(int(source.Count));  // the whole source was read, refused rows and all
    const int refused = int(errors.size()) + beyond;
    if (beyond > 0)
        errors << FormatText(
            QStringLiteral("%s and on: %d rows were not imported: the table holds %d records"),
            {Value(firstBeyond), Value(beyond), Value(limit)});
    if (!errors.isEmpty()) throw TImportErrors(errors, taken, refused);
    return true;
}

// One row of an import or paste: checked first when it is added to the table, then written.
QString TfrmSingle::writeRow(const QStringList& cells, bool AOverrideUpdate) {
    if (!AOverrideUpdate) {
        const QString error =
            cells.size() < dsMaster->columnCount() ? ERROR_Data_STRING : ValidateRecordText(cells);
        if (!error.isEmpty()) {
            SkipRecordText();
            return error;
        }
    }
    return WriteRecordText(cells);
}

void TfrmSingle::showFailure(const QString& action, const QString& message) {
    Fail(FailureText(action, message));
}

bool TfrmSingle::LoadFromFile(TFileType AFileType, const QString& AFileName, bool AOverrideUpdate) {
    TfrmProgress* progress = StartProgress(pkOnlyProg, IMPORT_STRING);
    // Each row taken sets the flag as it is stored; a rolled-back import changed nothing.
    const bool wasModified = Modified();
    try {
        const TWaitCursor wait;
        m_onNewRow = MasterSet->State() == TDataSetState::Insert;
        TPendingRow pending(*MasterSet);
        // The whole source is read before anything changes.
        QString text = AFileType == ftTxt ? AFileName : QString();
        if (AFileType == ftTxtFile) {
            QByteArray bytes;
            QString error;
            if (!ReadWholeFile(AFileName, TextTableReader::DefaultMaxBytes, bytes, &error))
                throw KelvorError(error);
            text = TextTableReader::decode(bytes);
        }
        std::optional<TImportErrors> refused;
        {
            TDataSetTransaction transaction(*MasterSet);
            bool done = false;
            try {
                done = AFileType == ftXlsFile ? ImportFromXls(AFileName, AOverrideUpdate)
                                              : ImportFromText(text, AOverrideUpdate);
            } catch (const TImportErrors& e) {
                refused = e;  // the rows that were taken stay
                done = true;
            }
            if (!done) {
                EndProgress(progress);
                SetModified(wasModified);
                return false;  // the page's ClearTable said no; nothing changed
            }
            transaction.Commit();
            if (AOverrideUpdate) {
                SetModified(true);  // the old rows went
                pending.Drop();
            }
        }
        if (refused) throw *refused;
        EndProgress(progress);
        return true;
    } catch (const TCancelled&) {
        SetModified(wasModified);
        EndProgress(progress);  // the transaction rolled back: the table is as it was
        return false;
    } catch (const TImportErrors& e) {
        showFailure(IMPORT_STRING, e.text());  // committed: the rows taken stay
        progress->ShowDetails(e.Errors());
        return false;
    } catch (const std::exception& e) {
        SetModified(wasModified);
        showFailure(IMPORT_STRING, ErrorMessage(e));
        return false;
    }
}

// ---- export --------------------------------------------------------------------------------

QList<QList<Value>> TfrmSingle::exportRows() const {
    QList<QList<Value>> rows;
    QList<Value> captions;
    for (int c = 0; c < dsMaster->columnCount(); ++c) captions << Value(ColumnCaption(c));
    rows << captions;
    IProgress* progress = GetProgress();
    progress->SetMaximum(MasterSet->RowCount());
    const int pending = MasterSet->State() == TDataSetState::Insert ? MasterSet->CurrentRow() : -1;
    const QList<int> fields = gridFields();
    for (int row = 0; row < MasterSet->RowCount(); ++row) {
        QList<Value> values;
        bool empty = true;
        for (int c = 0; c < fields.size(); ++c) {
            const int field = fields[c];
            const Value& v = field < 0 ? Value() : MasterSet->Cell(row, field);
            // Stored values: numbers stay numbers and Booleans Booleans; null stays empty.
            values << (v.isNull()
                           ? v
                           : StorableValue(FTableName, Latin1(dsMaster->Column(c).DbColumn), v));
            empty = empty && v.toText().isEmpty();
        }
        if (!(row == pending && empty)) rows << values;  // not the blank new row
        if (!ProgressStep(*progress, row + 1, true)) throw TCancelled();
    }
    return rows;
}

void TfrmSingle::ExportToXls(const QString& AFileName) {
    const TWaitCursor wait;
    QString error;
    if (!XlsWriter::writeFile(AFileName, exportRows(), error)) throw KelvorError(error);
}

// UTF-8 with its byte-order mark, a caption line and one line per row, as the import reads.
void TfrmSingle::exportToText(const QString& AFileName) {
    const TWaitCursor wait;
    QList<QStringList> rows;
    for (const QList<Value>& row : exportRows()) {
        QStringList cells;
        for (const Value& v : row) cells << v.toText();
        rows << cells;
    }
    QString error;
    if (!TextTableWriter::writeFile(AFileName, rows, &error)) throw KelvorError(error);
}

bool TfrmSingle::SaveToFile(TFileType AFileType, const QString& AFileName) {
    TfrmProgress* progress = StartProgress(pkOnlyProg, EXPORT_STRING);
    try {
        // The old file stays until the new one is whole: nothing is deleted first.
        if (AFileType == ftXlsFile)
            ExportToXls(AFileName);
        else if (AFileType == ftTxtFile)
            exportToText(AFileName);
        else
            throw KelvorError(QStringLiteral("An export needs a file"));
        EndProgress(progress);
        return true;
    } catch (const TCancelled&) {
        EndProgress(progress);  // nothing was written
        return false;
    } catch (const std::exception& e) {
        showFailure(EXPORT_STRING, ErrorMessage(e));
        return false;
    }
}
