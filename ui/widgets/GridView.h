#pragma once

#include <QList>
#include <QTableView>

class TGridModel;

// The table view of every grid page.
class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(QWidget* parent = nullptr);
    ~TGridView() override;

    // Shows the model: hides the columns the model's IsColumnVisible() denies, sets each
    // column's cell editor from its TColumnEditor (length, range, decimals, check box, combo).
    void SetGridModel(TGridModel* model);
    TGridModel* GridModel() const;

    // Whether Down on the last row (and Enter/Tab past the last cell) appends a row through the
    // data set. Default true.
    void SetAppendAllowed(bool allowed);
    bool AppendAllowed() const;

    // The data rows with at least one selected cell (or the current row when nothing is
    // selected), ascending.
    QList<int> SelectedRows() const;
    // The selected rows as tab-separated display texts, one line per row, each line ending in
    // "\r\n"; no caption line.
    QString SelectedRowsText() const;

    // Commits an open cell editor to the model. False when the model refused the value (the
    // editor then stays open with the typed text and the message was shown); true when no
    // editor was open or the value was taken.
    bool CommitEditor();
    // The message of the last refused value.
    QString LastValidationError() const;

Q_SIGNALS:
    // A typed value was refused; message is the model's LastError().
    void valueRefused(int row, int column, const QString& message);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TGridModel* m_model = nullptr;
    bool m_appendAllowed = true;
    QString m_lastError;
};
