#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "KelvorError.h"
#include "Schema.h"
#include "ccsType.h"
#include "ufrmBase.h"

class QAction;
class QMenu;
class SqliteDb;
class TDataSet;
class TGridModel;
class TGridView;
struct TGridColumn;

// The rows an import refused, one text per row (or per group of rows past the table's size),
// each naming its line of the text or row of the sheet; the message counts the rows imported
// and refused. Rows that were taken stay.
class TImportErrors : public KelvorError {
public:
    TImportErrors(const QStringList& errors, int imported, int refused);
    const QStringList& Errors() const { return m_errors; }

private:
    QStringList m_errors;
};

// The grid page: the base of the pages whose register table is the rows of one table of the
// working database (PLUs, departments, groups, customers). It shows the rows of MasterSet in
// the grid grdMaster through the model dsMaster (columns from the table's column table, in
// grid order, hidden ones included), and adds the editing actions behind page operations 0 to
// 7, the import of tab-separated text and of workbooks, the export to a workbook or to text,
// the check of an open cell editor and the captions of the columns and fields.
//
// Imports read their whole source first and change nothing when it cannot be read; the
// replacing import empties the table only then. The import runs in one transaction: a row
// that its checks refuse is reported (one entry per row) and left out while the others are
// kept; a database failure rolls everything back to the table as it was. Errors are shown in
// red on the progress window. A paste on the grid's new row adds its lines after the last
// row, where pages with fixed rows would otherwise write over them. A row the operator is
// typing or editing is set aside while an import or paste runs and comes back afterwards,
// still pending (a replacing import drops it). Exports replace their file safely: a failed export leaves the
// old file as it was and shows why. Cancel on the progress window is read between rows: a
// cancelled import leaves the table as it was, a cancelled export writes nothing.
//
// The page is Modified once the operator changes its rows: a stored edit, a delete, an
// import or a paste that took rows; a refresh and a download (the unpack) clear the flag.
//
// A derived page sets MasterSet's query, statements, before-post check and text setters in
// its constructor or FormCreate, and its commands and title in FormCreate. Main thread only.
class TfrmSingle : public TfrmBase {
    Q_OBJECT

public:
    ~TfrmSingle() override;

    // Commits the value of an open cell editor; false (the view has shown why) when it was
    // refused. The main window asks this before it saves or uploads the page.
    bool CheckInputData();
    // The one entry of every import: a workbook file, a text file, or (ftTxt) the text itself.
    // With AOverrideUpdate the rows replace the table's contents and skip ValidateRecordText;
    // without it they are added and each is judged first. False when anything was refused or
    // failed; the progress window then shows why in red.
    bool LoadFromFile(TFileType AFileType, const QString& AFileName, bool AOverrideUpdate);
    // The one entry of the export: a workbook (ftXlsFile) or tab-separated text (ftTxtFile)
    // with a caption line, all grid columns in grid order. False (shown in red) on failure.
    bool SaveToFile(TFileType AFileType, const QString& AFileName);

    // A row being edited, or a new row with something in it.
    bool HasPendingEdit() const override;
    // The grid, on the row the last refusal named.
    void FocusRefused() override;

    // The caption of a grid column and the display label of its field.
    QString ColumnCaption(int column) const;
    QString DisplayLabel(int column) const;

protected:
    // table: the page's grid table, whose descriptor gives the page's object name and sets up
    // its data set (query, statements, choice texts, the check before a row is stored); db:
    // the working database.
    TfrmSingle(TPageOption table, const SqliteDb& db, QWidget* parent = nullptr);

    // Codes 0 to 7 here, the rest by the base; then the blank-row rule (see the source).
    bool DoAction(int code) override;
    void LoadIni() override;
    void DoSaveIni() override;
    // Every text the register cannot show: its row, its column and what it goes as.
    QStringList PackNotices() const override;

    // The row's texts (one per grid column): empty when acceptable, else why not.
    virtual QString ValidateRecordText(const QStringList& AValues);
    // Readies the table for a replacing import: here every row is deleted. False stops the
    // import without a message. Runs inside the import's transaction.
    virtual bool ClearTable();
    // Stores one row given as texts: empty on success, else why it was refused; the refused
    // row is cancelled. A database failure throws (the import then rolls back).
    virtual QString WriteRecordText(const QStringList& AValues);
    // A row refused before it was written (short, or refused by ValidateRecordText): here
    // nothing; pages that write into existing rows leave its row as it is and go on to the next.
    virtual void SkipRecordText() {}
    // Stores a blank row inside the imported data (where a row's position is its number):
    // here a new row of blank values; pages that write into existing rows blank the next one.
    virtual QString WriteBlankRecord();
    // Import the text, or the active sheet of the workbook file; throw TImportErrors for
    // refused rows and KelvorError when the source cannot be read or the database fails.
    // False when ClearTable refused. Called by LoadFromFile inside its transaction.
    virtual bool ImportFromText(const QString& AText, bool AOverrideUpdate);
    virtual bool ImportFromXls(const QString& AFileName, bool AOverrideUpdate);
    // Writes the grid to a new workbook; throws KelvorError with the cause.
    virtual void ExportToXls(const QString& AFileName);
    // True without a current row or when every grid value of it is empty.
    virtual bool CheckRecordIsEmpty();
    // The delete's work once the operator said yes: the rows (positions from 0, ascending) are
    // deleted, all or none. Throws on failure; the delete shows why.
    virtual void DeleteRows(const QList<int>& rows);

    // The popup's handler: Delete only while there is a current row.
    void pmCopyPopup();

    // The components.
    std::unique_ptr<TDataSet> MasterSet;
    TGridModel* dsMaster = nullptr;
    TGridView* grdMaster = nullptr;  // the view of the grid (tvMaster)
    QAction* actCopy = nullptr;
    QAction* actPaste = nullptr;
    QAction* actDelete = nullptr;
    QMenu* pmCopy = nullptr;
    QAction* NCopy = nullptr;
    QAction* NPaste = nullptr;
    QAction* NDelete = nullptr;

    const TPageOption FTableName;
    // The row the last refused save or pack stopped at (-1: none).
    int FRefusedRow = -1;

private:
    // The rows of an import's source, from 0: each row's cells, and, made only for a row an
    // error names, where it is ("Line 3" of a text, "Row 4" of a sheet) and the text the
    // error quotes.
    struct TSourceRows {
        qsizetype Count = 0;
        std::function<QStringList(qsizetype)> CellsAt;
        std::function<QString(qsizetype)> PlaceOf;
        std::function<QString(qsizetype)> TextOf;
    };

    void createComponents();
    // Each item of the popup follows its action.
    QAction* menuItem(QAction* action, const char* name);
    bool deleteRows();
    // True when every grid value of the row is empty, or there is no such row.
    bool rowIsEmpty(int row) const;
    bool saveRow();
    bool cancelRow();
    void refreshRows();
    void applyBlankRowRule();
    // The source's rows are made one at a time (rowAt, from 0), so a large source is not
    // held twice.
    bool importRows(const TSourceRows& source, bool AOverrideUpdate, bool captionOnEveryRow);
    bool blankRowKeepsItsPlace() const;
    QString writeRow(const QStringList& cells, bool AOverrideUpdate);
    // Appends a row, each grid column's field set by setField; the refusal's message.
    QString appendRecord(const std::function<void(int column, int field)>& setField);
    // The rows of the export: the caption row, then the grid's rows as stored values.
    QList<QList<Value>> exportRows() const;
    void exportToText(const QString& AFileName);
    // The data set's field of each grid column (-1: the query lacks it).
    QList<int> gridFields() const;
    // The name's field and the other columns the pack carries, with their fields.
    struct TCarriedFields {
        int Name = -1;
        std::vector<std::pair<const TGridColumn*, int>> Others;
    };
    TCarriedFields carriedFields() const;
    // The row has no name, so it goes out as an empty record, and it holds other values.
    bool namelessRowLosesValues(int row, const TCarriedFields& carried) const;
    QString firstCaption() const;
    // Shows the import's or export's failure on the progress window; LastError() tells it.
    void showFailure(const QString& action, const QString& message);

    QStringList m_labels;     // display label of each grid column's field
    bool m_onNewRow = false;  // the import started on the grid's new row
};
