#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include "SerialDate.h"
#include "Value.h"

// The cells of one sheet as a reader keeps them: each row holds its cells up to its last one,
// 16 bytes a cell, and the texts lie in one shared buffer, so a sheet of millions of small
// cells costs little more than its values.
class CellTable {
public:
    // Where a text lies in the table: a text set once can be shown by more cells.
    struct TextPlace {
        quint32 start;
        quint32 length;
    };
    void setNumber(int row, int column, double value);
    // An empty text is a cell too: it counts for the used range.
    TextPlace setText(int row, int column, QStringView text);
    // The cell shows a text the table holds already.
    void setText(int row, int column, TextPlace place);
    // A number shown as a date: it costs what a number costs, and reads as its date's text
    // (as the number itself when no date shows it).
    void setDate(int row, int column, double serial, DateForm form, bool system1904);
    // The cell becomes empty again.
    void clearCell(int row, int column);
    void clear();
    // Gives back what growing took beyond the cells of the row, or of every row.
    void squeezeRow(int row);
    void squeeze();

    // Null for an empty cell and outside the table.
    Value value(int row, int column) const;
    // One past the last row and column that hold a cell.
    int rowCount() const;
    int columnCount() const;

private:
    struct Cell {
        enum Kind : quint8 { Empty, Number, Text, Date };
        union {
            double number = 0;
            TextPlace text;
        };
        Kind kind = Empty;
        DateForm dateForm = DateForm::None;  // of a Date
        bool system1904 = false;             // of a Date
    };
    static_assert(sizeof(Cell) == 16);
    Cell& at(int row, int column);

    QList<QList<Cell>> m_rows;
    QString m_texts;
};
