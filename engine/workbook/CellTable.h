#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include "SerialDate.h"
#include "Value.h"

// The cells of one sheet as a reader keeps them: the cells that exist, 16 bytes a cell, each
// row's in column order, and the texts in one shared buffer, so a sheet of millions of small
// cells costs little more than its values and a cell far out costs what any cell costs.
// Rows written one after another lie in one array (one allocation when the caller knows how
// many cells come, not one a row); the cells a row gets once another row was started go to a
// list of that row's own.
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
    void clear();
    // Makes room for that many cells at once, when the caller knows how many will come to rows
    // written one after another.
    void reserve(qsizetype cells) { m_cells.reserve(cells); }
    // That many cells are to come to the row: a row written to again makes room for them.
    void expect(int row, qsizetype cells);
    // Gives back what growing took well beyond the cells.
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
        quint16 column = 0;
        Kind kind = Empty;
        DateForm dateForm = DateForm::None;  // of a Date
        bool system1904 = false;             // of a Date
    };
    static_assert(sizeof(Cell) == 16);
    // Where a row's cells lie in m_cells; those it got later are in m_loose.
    struct Span {
        quint32 start = 0;
        quint32 count = 0;
    };
    Cell& at(int row, int column);
    const Cell* find(int row, int column) const;

    QList<Cell> m_cells;
    QList<Span> m_rows;
    int m_openRow = -1;     // the row whose cells end m_cells
    int m_openColumn = -1;  // its last cell's
    QHash<int, QList<Cell>> m_loose;
    int m_looseRow = -1;  // the row of m_loose last written to, and its cells
    QList<Cell>* m_looseCells = nullptr;
    QString m_texts;
};
