/*
 * Keeps a sheet's cells compactly: at() finds or creates the cell of a row and column, the setters
 * fill it, and find() and value() read it back. Each row's cells lie in m_cells as one run,
 * described by its Span in m_rows and sorted by column. The row written last ends the array, so
 * cells added to it never move another row. Cells a row gets after another row was started go to
 * that row's own sorted list in m_loose, so a lookup may search both.
 */
#include "CellTable.h"

#include <algorithm>

namespace {

// Binary search for the first cell whose column is at least column; the range must be sorted by
// column, as each run and each loose list is.
template <typename It>
It columnAt(It begin, It end, int column) {
    return std::lower_bound(begin, end, column,
                            [](const auto& cell, int c) { return cell.column < c; });
}

// The cell of the column among a row's cells, added in its place when there is none.
template <typename Cell, typename List>
Cell& cellIn(List& cells, qsizetype begin, qsizetype end, int column) {
    if (begin == end || cells.at(end - 1).column < column) {
        Cell& cell = *cells.emplace(end);
        cell.column = quint16(column);
        return cell;
    }
    const auto first = cells.begin() + begin;
    auto it = columnAt(first, cells.begin() + end, column);
    if (it == cells.begin() + end || it->column != column) {
        it = cells.insert(it, Cell());
        it->column = quint16(column);
    }
    return *it;
}

}  // namespace

CellTable::Cell& CellTable::at(int row, int column) {
    // Columns arriving in rising order on the open row append at the array's end: row 3 holding
    // columns 0 and 2, then column 5, adds one cell and moves m_openColumn to 5.
    if (row == m_openRow && column > m_openColumn) {  // the common case: the row goes on
        ++m_rows[row].count;
        m_openColumn = column;
        Cell& cell = m_cells.emplaceBack();
        cell.column = quint16(column);
        return cell;
    }
    if (m_rows.size() <= row) m_rows.resize(row + 1);
    Span& span = m_rows[row];
    // A row with no cells that isn't open becomes the open row, its run starting at the current
    // end of m_cells.
    if (row != m_openRow && span.count == 0) {  // a new row starts at the end of the array
        m_openRow = row;
        m_openColumn = column;
        span = {quint32(m_cells.size()), 1};
        Cell& cell = m_cells.emplaceBack();
        cell.column = quint16(column);
        return cell;
    }
    const auto begin = m_cells.begin() + span.start, end = begin + span.count;
    if (const auto it = columnAt(begin, end, column); it != end && it->column == column)
        return *it;          // written over
    if (row == m_openRow) {  // a column before the row's last one
        // The open row ends m_cells, so inserting here shifts only its own later cells; cellIn
        // adds exactly one cell, since the column was not found above.
        const qsizetype before = m_cells.size();
        Cell& cell = cellIn<Cell>(m_cells, span.start, span.start + span.count, column);
        span.count += quint32(m_cells.size() - before);
        return cell;
    }
    // Written to again after another row: a new cell goes to the row's own list, without
    // moving the rows after it.
    if (row != m_looseRow) {
        m_looseCells = &m_loose[row];  // valid until the next row is added to m_loose
        m_looseRow = row;
    }
    // The cached pointer spares a hash lookup per cell while the same row keeps coming; a column
    // already in the row's run was returned above, so no column is held twice.
    return cellIn<Cell>(*m_looseCells, 0, m_looseCells->size(), column);
}

const CellTable::Cell* CellTable::find(int row, int column) const {
    if (row < 0 || row >= m_rows.size() || column < 0) return nullptr;
    const Span span = m_rows.at(row);
    const Cell* begin = m_cells.constData() + span.start;
    const Cell* end = begin + span.count;
    // A row with a cell in every column from 0 holds column 4 at index 4, found without a search.
    if (column < end - begin && begin[column].column == column) return begin + column;
    if (const Cell* it = columnAt(begin, end, column); it != end && it->column == column) return it;
    const auto loose = m_loose.constFind(row);
    if (loose == m_loose.cend()) return nullptr;
    const Cell* first = loose->constData();
    const Cell* last = first + loose->size();
    const Cell* it = columnAt(first, last, column);
    return it != last && it->column == column ? it : nullptr;
}

void CellTable::expect(int row, qsizetype cells) {
    // The open row and rows without cells grow at the end of m_cells; for other rows the loose
    // list is reserved and cached, so the next at() for that row skips the hash lookup.
    if (row == m_openRow || row >= m_rows.size() || m_rows.at(row).count == 0) return;
    QList<Cell>& loose = m_loose[row];
    loose.reserve(loose.size() + cells);
    m_looseRow = row;
    m_looseCells = &loose;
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

void CellTable::clear() {
    m_cells.clear();
    m_rows.clear();
    m_openRow = m_looseRow = -1;
    m_loose.clear();
    m_texts.clear();
}

void CellTable::squeeze() {
    // Squeezing copies the whole array, so it is done only when more than an eighth would be
    // freed: 1000 cells in room for 1100 are kept.
    if (m_cells.capacity() - m_cells.size() > m_cells.size() / 8) m_cells.squeeze();
    m_rows.squeeze();
    for (QList<Cell>& cells : m_loose) cells.squeeze();
    m_texts.squeeze();
}

Value CellTable::value(int row, int column) const {
    const Cell* found = find(row, column);
    if (!found) return {};
    const Cell& cell = *found;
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
    for (qsizetype r = m_rows.size(); r > 0; --r)
        if (m_rows.at(r - 1).count > 0) return int(r);  // a row in m_loose has cells here too
    return 0;
}

// Each run and loose list is sorted, so its last cell has its largest column; the count is one
// past the greatest of these.
int CellTable::columnCount() const {
    int columns = 0;
    for (const Span& span : m_rows)
        if (span.count > 0)
            columns = qMax(columns, m_cells.at(span.start + span.count - 1).column + 1);
    for (const QList<Cell>& cells : m_loose)
        if (!cells.isEmpty()) columns = qMax(columns, cells.constLast().column + 1);
    return columns;
}
