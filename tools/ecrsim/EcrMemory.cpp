/*
 * Keeps the simulated register's tables in memory and applies upload and download blocks to them
 * without any I/O. The table list and the model's slot counts fix each table's kind, record length
 * and size at construction. upload checks block order, then hands the block to a writer for the
 * table's kind; download cuts the stored bytes into pieces by block number. In echo mode uploads
 * are kept as raw blocks and downloads return them unchanged. table and setTable read or replace a
 * whole table and reset its block order.
 */
#include "EcrMemory.h"

#include "LinkFrame.h"

namespace {

// Slot counts of one model for the grid and customer tables.
struct TModelSlots {
    int model;
    int plus, departments, groups, customers;
};

constexpr TModelSlots kModelSlots[] = {
    {1, 1000, 16, 10, 100},
    {2, 3000, 32, 20, 200},
    {3, 5000, 60, 30, 500},
    {5, 10000, 99, 50, 1000},
};

const TModelSlots& slotsOf(int model) {
    for (const TModelSlots& m : kModelSlots)
        if (m.model == model) return m;
    // Models not listed get the model 2 entry.
    return kModelSlots[1];
}

// Lets uploadGrid treat a record of only zero bytes as a deletion.
bool isAllZero(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

// The refusal text travels as UTF-8 in the reply data, beside the non-zero status.
TEcrAnswer TEcrAnswer::refuse(quint16 status, const QString& text) {
    return TEcrAnswer{status, text.toUtf8()};
}

// Built once on first call and shared by every TEcrMemory. For parameter tables recordLength is
// the size of the single block the table takes, as uploadParameter checks.
const QList<TEcrTableSpec>& EcrTableSpecs() {
    static const QList<TEcrTableSpec> specs = {
        {0x03, tkLogo, 0, "logo"},
        {0x05, tkGrid, 62, "PLU"},
        {0x06, tkGrid, 56, "department"},
        {0x07, tkGrid, 38, "group"},
        {0x1E, tkCustomer, 245, "customer"},
        {0x08, tkParameter, 18, "system flags"},
        {0x09, tkParameter, 266, "header messages"},
        {0x0A, tkParameter, 10, "tax rates"},
        {0x0B, tkParameter, 295, "tail messages"},
        {0x0C, tkParameter, 16, "discounts"},
        {0x0D, tkParameter, 5, "tickets"},
        {0x0E, tkParameter, 1, "print speed"},
        {0x0F, tkParameter, 65, "advert message"},
        {0x13, tkParameter, 288, "clerks"},
        {0x16, tkParameter, 131, "report server"},
        {0x17, tkParameter, 21, "Ethernet"},
        {0x18, tkParameter, 422, "card digits"},
        {0x1D, tkParameter, 32, "invoice"},
        {0x1C, tkParameter, 21, "RS232"},
        {0x21, tkParameter, 18, "fresh-produce barcodes"},
        {0x20, tkParameter, 195, "e-mail"},
        {0x14, tkParameter, 11, "other"},
    };
    return specs;
}

// Grid tables other than 0x05 and 0x06 take the group count; parameter and logo tables have one
// slot. Example: model 3, table 0x06 gives 60 slots.
int EcrSlotCount(int model, TEcrTableKind kind, int tableNumber) {
    const TModelSlots& m = slotsOf(model);
    if (kind == tkCustomer) return m.customers;
    if (kind != tkGrid) return 1;
    switch (tableNumber) {
        case 0x05:
            return m.plus;
        case 0x06:
            return m.departments;
        default:
            return m.groups;
    }
}

// A download piece never exceeds what one reply frame carries.
TEcrMemory::TEcrMemory(int model, bool echo, int pieceSize)
    : m_echo(echo), m_pieceSize(qBound(0, pieceSize, linkframe::MaxData)) {
    for (const TEcrTableSpec& spec : EcrTableSpecs()) {
        TTable t;
        t.spec = spec;
        t.slots = EcrSlotCount(model, spec.kind, spec.number);
        // Grid and parameter tables start as full-size all-0xFF empty slots; the logo starts with
        // no bytes since its record length is 0.
        if (spec.kind != tkLogo) t.bytes = QByteArray(t.slots * spec.recordLength, '\xFF');
        m_tables.emplace(spec.number, t);
    }
}

TEcrAnswer TEcrMemory::checkOrder(const TTable& t, qint32 block) const {
    // Block 0 is always accepted and restarts the transfer; any other block must follow the last
    // accepted one. A fresh table has lastBlock -1, so its first block must be 0.
    if (block == 0 || block == t.lastBlock + 1) return {};
    return TEcrAnswer::refuse(
        erOutOfOrder,
        QStringLiteral("Block %1 out of order (expected %2)").arg(block).arg(t.lastBlock + 1));
}

// The order check runs before any kind-specific check. lastBlock advances only when a block is
// stored, so a refused block can be resent with the same number.
TEcrAnswer TEcrMemory::upload(int tableNumber, qint32 block, const QByteArray& data) {
    auto it = m_tables.find(tableNumber);
    if (it == m_tables.end())
        return TEcrAnswer::refuse(
            erUnknownCommand,
            QStringLiteral("Unknown table 0x%1").arg(tableNumber, 2, 16, QLatin1Char('0')));
    TTable& t = it->second;
    TEcrAnswer order = checkOrder(t, block);
    if (order.status != 0) return order;
    if (m_echo) {
        // Echo mode skips length and size checks; block 0 drops the blocks of the earlier upload.
        if (block == 0) t.echoBlocks.clear();
        t.echoBlocks.append(data);
        t.lastBlock = block;
        return {};
    }
    switch (t.spec.kind) {
        case tkParameter:
            return uploadParameter(t, block, data);
        case tkLogo:
            return uploadLogo(t, block, data);
        default:
            return uploadGrid(t, block, data);
    }
}

TEcrAnswer TEcrMemory::uploadGrid(TTable& t, qint32 block, const QByteArray& data) {
    const int len = t.spec.recordLength;
    const int size = int(data.size());
    // Every check runs before anything is written, so a refused block, even block 0, leaves the
    // table as it was.
    if (t.spec.kind == tkCustomer && size != len)
        return TEcrAnswer::refuse(
            erBadLength, QStringLiteral("A customer block must be one record of %1 bytes, not %2")
                             .arg(len)
                             .arg(size));
    if (size > EcrMaxBlock)
        return TEcrAnswer::refuse(
            erTooLarge,
            QStringLiteral("Block of %1 bytes exceeds %2 bytes").arg(size).arg(EcrMaxBlock));
    if (size == 0 || size % len != 0)
        return TEcrAnswer::refuse(
            erBadLength, QStringLiteral("Block of %1 bytes is not whole records of %2 bytes")
                             .arg(size)
                             .arg(len));
    // Later blocks continue at the slot after the last record written. Example: with 62-byte PLU
    // records, block 0 of 496 bytes fills slots 0 to 7 and block 1 starts at slot 8.
    const int first = block == 0 ? 0 : t.writeSlot;
    const int records = size / len;
    // A block that would run past the last slot is refused whole rather than storing the records
    // that fit.
    if (first + records > t.slots)
        return TEcrAnswer::refuse(erTableFull, QStringLiteral("Table full: %1 slots").arg(t.slots));
    // An upload replaces the table: block 0 empties every slot (why it waits longest), so
    // records deleted on the PC do not outlive the upload.
    if (block == 0) t.bytes.fill('\xFF');
    for (int r = 0; r < records; ++r) {
        const char* src = data.constData() + r * len;
        char* dst = t.bytes.data() + qsizetype(first + r) * len;
        // An all-zero record empties its slot.
        if (isAllZero(src, len))
            std::fill(dst, dst + len, '\xFF');
        else
            std::copy(src, src + len, dst);
    }
    t.writeSlot = first + records;
    t.lastBlock = block;
    return {};
}

// A parameter table moves as exactly one block 0 holding the whole table, which replaces the
// stored bytes.
TEcrAnswer TEcrMemory::uploadParameter(TTable& t, qint32 block, const QByteArray& data) {
    const int len = t.spec.recordLength;
    if (block != 0)
        return TEcrAnswer::refuse(
            erOutOfOrder,
            QStringLiteral("The %1 table is one block").arg(QLatin1String(t.spec.name)));
    if (data.size() != len)
        return TEcrAnswer::refuse(erBadLength, QStringLiteral("The %1 table takes %2 bytes, not %3")
                                                   .arg(QLatin1String(t.spec.name))
                                                   .arg(len)
                                                   .arg(data.size()));
    t.bytes = data;
    t.lastBlock = block;
    return {};
}

TEcrAnswer TEcrMemory::uploadLogo(TTable& t, qint32 block, const QByteArray& data) {
    // Block 0 is the print flag and starts a new logo; later blocks append image bytes.
    if (block == 0) {
        if (data.size() != 1)
            return TEcrAnswer::refuse(
                erBadLength,
                QStringLiteral("Logo block 0 must be the one-byte print flag, not %1 bytes")
                    .arg(data.size()));
        t.bytes = data;
        t.lastBlock = 0;
        return {};
    }
    // The cap counts the flag byte already stored.
    if (t.bytes.size() + data.size() > EcrMaxLogo)
        return TEcrAnswer::refuse(erTooLarge, QStringLiteral("Logo too large"));
    t.bytes.append(data);
    t.lastBlock = block;
    return {};
}

// Picks the download piece. A parameter table always goes whole, a logo in m_pieceSize bytes (512
// when 0), and a grid in the most whole records that fit, never fewer than one. Example: 512 with
// 245-byte customer records gives 490, and a pieceSize of 100 still gives 245.
int TEcrMemory::pieceFor(const TTable& t) const {
    const int len = t.spec.recordLength;
    if (t.spec.kind == tkLogo) return m_pieceSize > 0 ? m_pieceSize : EcrMaxBlock;
    if (t.spec.kind == tkParameter) return len;
    const int wanted = m_pieceSize > 0 ? m_pieceSize : EcrMaxBlock;
    return qMax(1, wanted / len) * len;
}

TEcrAnswer TEcrMemory::download(int tableNumber, qint32 block, bool endless) const {
    auto it = m_tables.find(tableNumber);
    if (it == m_tables.end())
        return TEcrAnswer::refuse(
            erUnknownCommand,
            QStringLiteral("Unknown table 0x%1").arg(tableNumber, 2, 16, QLatin1Char('0')));
    const TTable& t = it->second;
    // Negative block numbers are refused; large ones simply fall past the end.
    if (block < 0)
        return TEcrAnswer::refuse(erOutOfOrder,
                                  QStringLiteral("Block %1 does not exist").arg(block));
    TEcrAnswer answer;
    if (m_echo) {
        if (block < t.echoBlocks.size()) answer.data = t.echoBlocks[block];
    } else {
        const qsizetype piece = pieceFor(t);
        const qsizetype at = qsizetype(block) * piece;
        // A block past the stored bytes leaves data empty, which marks the end of the table; the
        // last piece may be shorter than the others.
        if (at < t.bytes.size()) answer.data = t.bytes.mid(at, piece);
    }
    // With endless, every block past the end gets one record of empty 0xFF bytes, or 512 bytes for
    // the logo, whose record length is 0.
    if (answer.data.isEmpty() && endless)
        answer.data =
            QByteArray(t.spec.recordLength > 0 ? t.spec.recordLength : EcrMaxBlock, '\xFF');
    return answer;
}

QByteArray TEcrMemory::table(int tableNumber) const {
    auto it = m_tables.find(tableNumber);
    if (it == m_tables.end()) return {};
    // In echo mode the table is the concatenation of the uploaded blocks.
    if (m_echo) return it->second.echoBlocks.join();
    return it->second.bytes;
}

// Replaces a whole table from outside the protocol. It returns false and changes nothing for an
// unknown table or bytes that do not fit.
bool TEcrMemory::setTable(int tableNumber, const QByteArray& bytes) {
    auto it = m_tables.find(tableNumber);
    if (it == m_tables.end()) return false;
    TTable& t = it->second;
    if (t.spec.kind == tkLogo) {
        if (bytes.size() > EcrMaxLogo) return false;
        t.bytes = bytes;
    } else {
        const qsizetype full = qsizetype(t.slots) * t.spec.recordLength;
        // Grid and parameter tables need whole records up to the full size. The remainder is
        // padded with empty 0xFF slots, so an empty array clears the table.
        if (bytes.size() > full || bytes.size() % t.spec.recordLength != 0) return false;
        t.bytes = bytes + QByteArray(full - bytes.size(), '\xFF');
    }
    // Echo mode sees the same bytes as one block. The order state is reset, so the next upload
    // must start at block 0.
    t.echoBlocks = {bytes};
    t.lastBlock = -1;
    t.writeSlot = 0;
    return true;
}

// Returns 0 for an unknown table.
int TEcrMemory::recordLength(int tableNumber) const {
    auto it = m_tables.find(tableNumber);
    return it == m_tables.end() ? 0 : it->second.spec.recordLength;
}

int TEcrMemory::slotCount(int tableNumber) const {
    auto it = m_tables.find(tableNumber);
    return it == m_tables.end() ? 0 : it->second.slots;
}

// The list is in ascending order, since std::map iterates in key order.
QList<int> TEcrMemory::tableNumbers() const {
    QList<int> numbers;
    for (const auto& entry : m_tables) numbers.append(entry.first);
    return numbers;
}
