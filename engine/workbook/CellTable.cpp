#include "CellTable.h"

#include <algorithm>

CellTable::Cell& CellTable::at(int row, int column) {
    if (m_rows.size() <= row) m_rows.resize(row + 1);
    QList<Cell>& cells = m_rows[row];
    if (cells.size() <= column) cells.resize(column + 1);
    return cells[column];
}

void CellTable::setNumber(int row, int column, double value) {
    Cell& cell = at(row, column);
    cell.kind = Cell::Number;
    cell.number = value;
}

CellTable::TextPlace CellTable::setText(int row, int column, QStringView text) {
    const TextPlace place{quint32(m_texts.size()), quint32(text.size())};
    m_texts.append(text);
    setText(row, column, place);
    return place;
}

void CellTable::setText(int row, int column, TextPlace place) {
    Cell& cell = at(row, column);
    cell.kind = Cell::Text;
    cell.text = place;
}

void CellTable::setDate(int row, int column, double serial, DateForm form, bool system1904) {
    Cell& cell = at(row, column);
    cell.kind = Cell::Date;
    cell.number = serial;
    cell.dateForm = form;
    cell.system1904 = system1904;
}

void CellTable::clearCell(int row, int column) {
    if (row < m_rows.size() && column < m_rows.at(row).size())
        m_rows[row][column].kind = Cell::Empty;
}

void CellTable::clear() {
    m_rows.clear();
    m_texts.clear();
}

void CellTable::squeezeRow(int row) {
    if (row < m_rows.size()) m_rows[row].squeeze();
}

void CellTable::squeeze() {
    for (QList<Cell>& cells : m_rows) cells.squeeze();
    m_rows.squeeze();
    m_texts.squeeze();
}

Value CellTable::value(int row, int column) const {
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).size()) return {};
    const Cell& cell = m_rows.at(row).at(column);
    switch (cell.kind) {
        case Cell::Number:
            return Value(cell.number);
        case Cell::Text:
            return Value(m_texts.mid(cell.text.start, cell.text.length));
        case Cell::Date: {
            const QString text = SerialDate::text(cell.number, cell.dateForm, cell.system1904);
            return text.isNull() ? Value(cell.number) : Value(text);
        }
        default:
            return {};
    }
}

int CellTable::rowCount() const {
    const auto holdsCell = [](const QList<Cell>& cells) {
        return std::any_of(cells.begin(), cells.end(),
                           [](const Cell& c) { return c.kind != Cell::Empty; });
    };
    for (qsizetype r = m_rows.size(); r > 0; --r)
        if (holdsCell(m_rows.at(r - 1))) return int(r);
    return 0;
}

int CellTable::columnCount() const {
    qsizetype columns = 0;
    for (const QList<Cell>& cells : m_rows)
        for (qsizetype c = cells.size(); c > columns; --c)
            if (cells.at(c - 1).kind != Cell::Empty) {
                columns = c;
                break;
            }
    return int(columns);
}
