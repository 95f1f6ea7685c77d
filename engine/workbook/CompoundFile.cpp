/*
 * Wraps one stream in a compound file and gets a named stream back out of one. Writing lays out a
 * 512-byte header, the FAT sectors, any DIFAT sectors, one directory sector and the stream, padded
 * to at least the 4096-byte mini stream cut-off so no mini stream is needed; buildHead can be
 * written before the stream and padding after it. Reading goes through Reader: open checks the
 * header, loads the FAT and reads the directory, then find looks a stream up by name and reads it
 * from its FAT chain or the mini stream, or only reports its offset when its sectors lie in a row.
 */
#include "CompoundFile.h"

#include <QtEndian>

namespace {

constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
constexpr int HeaderDifatCount = 109;
constexpr int DirEntrySize = 128;
constexpr quint32 MiniCutoff = 4096;
constexpr int MiniSectorSize = 64;
const char kSignature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};

// ---- writing

void put16(QByteArray& b, int at, quint16 v) {
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, int at, quint32 v) {
    qToLittleEndian(v, b.data() + at);
}

struct Layout {
    quint32 fatCount = 0;
    quint32 difatCount = 0;
    quint32 streamSectors = 0;
    quint32 total() const { return fatCount + difatCount + 1 + streamSectors; }
    // Sector numbers: FAT sectors, then DIFAT sectors, the directory, the stream.
    quint32 difatStart() const { return fatCount; }
    quint32 dirSector() const { return fatCount + difatCount; }
    quint32 streamStart() const { return dirSector() + 1; }
};

Layout planLayout(qsizetype streamSize) {
    Layout l;
    l.streamSectors = quint32((streamSize + 511) / 512);
    // The FAT needs entries for its own sectors and the DIFAT's, so the counts are recomputed
    // until stable. For a 4096-byte stream: 8 stream sectors plus the directory make 9, one FAT
    // sector; 10 still need one, so FAT is sector 0, the directory 1, the stream 2 to 9.
    for (;;) {  // the tables cover themselves too: grow until stable
        const quint32 fat = (l.total() + 127) / 128;
        const quint32 difat = fat > HeaderDifatCount ? (fat - HeaderDifatCount + 126) / 127 : 0;
        if (fat == l.fatCount && difat == l.difatCount) return l;
        l.fatCount = fat;
        l.difatCount = difat;
    }
}

QByteArray buildFat(const Layout& l) {
    // Filled with 0xFF so every entry past the file's sectors reads as free; the stream's entries
    // each link to the next sector, the last ending the chain.
    QByteArray fat(int(l.fatCount * 512), '\xFF');
    quint32 sector = 0;
    for (quint32 i = 0; i < l.fatCount; ++i) put32(fat, int(4 * sector++), FatSect);
    for (quint32 i = 0; i < l.difatCount; ++i) put32(fat, int(4 * sector++), DifSect);
    put32(fat, int(4 * sector++), EndOfChain);  // directory
    for (quint32 i = 0; i < l.streamSectors; ++i, ++sector)
        put32(fat, int(4 * sector), i + 1 == l.streamSectors ? EndOfChain : sector + 1);
    return fat;
}

// The FAT sector numbers beyond the header's 109, 127 a sector plus the next link.
QByteArray buildDifat(const Layout& l) {
    QByteArray difat(int(l.difatCount * 512), '\xFF');
    for (quint32 i = HeaderDifatCount; i < l.fatCount; ++i) {
        const quint32 k = i - HeaderDifatCount;
        // DIFAT sector k/127 holds FAT sector number i in slot k%127: with 112 FAT sectors, 109 to
        // 111 go to bytes 0, 4 and 8 of the single DIFAT sector.
        put32(difat, int((k / 127) * 512 + (k % 127) * 4), i);
    }
    // The last four bytes of each DIFAT sector link to the next, which follows it directly, or end
    // the chain.
    for (quint32 s = 0; s < l.difatCount; ++s)
        put32(difat, int(s * 512 + 508),
              s + 1 < l.difatCount ? l.difatStart() + s + 1 : EndOfChain);
    return difat;
}

QByteArray buildHeader(const Layout& l) {
    QByteArray h(512, '\0');
    memcpy(h.data(), kSignature, 8);
    put16(h, 24, 0x003E);  // minor version
    put16(h, 26, 0x0003);  // major version 3
    put16(h, 28, 0xFFFE);  // little-endian
    put16(h, 30, 9);       // 512-byte sectors
    put16(h, 32, 6);       // 64-byte mini sectors
    put32(h, 44, l.fatCount);
    put32(h, 48, l.dirSector());
    put32(h, 56, MiniCutoff);
    put32(h, 60, EndOfChain);  // no mini FAT
    put32(h, 64, 0);
    put32(h, 68, l.difatCount ? l.difatStart() : EndOfChain);
    put32(h, 72, l.difatCount);
    // FAT sectors are numbered from 0, so header slot i names sector i; slots past the FAT count
    // are free.
    for (int i = 0; i < HeaderDifatCount; ++i)
        put32(h, 76 + 4 * i, quint32(i) < l.fatCount ? quint32(i) : FreeSect);
    return h;
}

void putEntry(QByteArray& dir, int index, const QString& name, quint8 type, quint32 child,
              quint32 start, quint32 size) {
    const int at = index * DirEntrySize;
    const QString n = name.left(31);
    for (int i = 0; i < n.size(); ++i) put16(dir, at + 2 * i, n.at(i).unicode());
    // The stored length counts bytes including the terminating zero character, which the
    // zero-filled directory already holds.
    put16(dir, at + 64, quint16((n.size() + 1) * 2));
    dir[at + 66] = char(type);
    dir[at + 67] = 1;  // black
    put32(dir, at + 68, NoStream);
    put32(dir, at + 72, NoStream);
    put32(dir, at + 76, child);
    put32(dir, at + 116, start);
    put32(dir, at + 120, size);
}

QByteArray buildDirectory(const Layout& l, const QString& streamName, quint32 streamSize) {
    QByteArray dir(512, '\0');
    // The root has no mini stream (start EndOfChain, size 0) and the stream entry as its only
    // child; the stream's size is the padded body, so a reader gets the padding as part of the
    // stream.
    putEntry(dir, 0, QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    putEntry(dir, 1, streamName, 2, NoStream, l.streamStart(), streamSize);
    // A 512-byte sector holds four entries; the two unused ones keep type 0 from the zero fill and
    // get no siblings or child.
    for (int i = 2; i < 4; ++i)  // unused entries
        for (int off : {68, 72, 76}) put32(dir, i * DirEntrySize + off, NoStream);
    return dir;
}

// ---- reading

quint16 get16(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.data() + at);
}
quint32 get32(QByteArrayView b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.data() + at);
}

class Reader {
public:
    Reader(const QByteArray& file, QString& error) : m_file(file), m_error(error) {}

    bool open();
    // The stream's bytes in out, or, when they lie in the file in one piece, where: *inFile
    // is then the offset and out stays empty.
    bool find(const QStringList& names, QByteArray& out, qsizetype* inFile, quint32& size);

private:
    bool fail(const QString& text) {
        m_error = text;
        return false;
    }
    bool sector(quint32 sid, QByteArrayView& out) const;
    bool chain(quint32 start, const QList<quint32>& table, QList<quint32>& out);
    bool readChain(quint32 start, qsizetype size, QByteArray& out, qsizetype* inFile = nullptr);
    bool loadFat();
    bool readMini(quint32 start, quint32 size, QByteArray& out);

    const QByteArray& m_file;
    QString& m_error;
    mutable bool m_pastEnd = false;  // a sector asked for lies past the file's end
    qsizetype m_sectorSize = 512;
    QList<quint32> m_fat;
    QByteArray m_dir;
};

// The bytes of a sector the file holds: many writers leave the last sector short, ending the
// file where its last stream ends.
bool Reader::sector(quint32 sid, QByteArrayView& out) const {
    // The header takes the first sector's room, so sector n starts at (n + 1) times the sector
    // size.
    const qsizetype at = (qsizetype(sid) + 1) * m_sectorSize;
    // Values from 0xFFFFFFFA up mark free, end-of-chain and table sectors, never a sector of data.
    if (sid >= 0xFFFFFFFA) return false;
    if (at >= m_file.size()) {
        // Recorded so open can tell a truncated file from a damaged directory.
        m_pastEnd = true;
        return false;
    }
    out = QByteArrayView(m_file).sliced(at, qMin(m_sectorSize, m_file.size() - at));
    return true;
}

bool Reader::open() {
    if (m_file.size() < 512 || memcmp(m_file.constData(), kSignature, 8) != 0)
        return fail(QStringLiteral("The file is not a workbook (no compound file signature)"));
    const quint16 shift = get16(m_file, 30);
    if (shift != 9 && shift != 12)
        return fail(QStringLiteral("The compound file has an unknown sector size"));
    m_sectorSize = qsizetype(1) << shift;
    if (!loadFat()) return false;
    if (readChain(get32(m_file, 48), -1, m_dir)) return true;
    return fail(m_pastEnd ? QStringLiteral("The file is truncated")
                          : QStringLiteral("The directory is damaged"));
}

bool Reader::loadFat() {
    const quint32 fatCount = get32(m_file, 44);
    const qsizetype maxSectors = (m_file.size() + m_sectorSize - 1) / m_sectorSize;
    // A file can hold no more sectors than its size in whole or part sectors, so a larger count is
    // refused before anything is reserved: 10,000 bytes with 512-byte sectors hold at most 20.
    if (fatCount > maxSectors) return fail(QStringLiteral("The file is truncated"));
    QList<quint32> fatSectors;
    for (int i = 0; i < HeaderDifatCount && quint32(fatSectors.size()) < fatCount; ++i)
        fatSectors << get32(m_file, 76 + 4 * i);
    // FAT sector numbers past the header's 109 come from the DIFAT chain, each sector giving 127
    // numbers for 512 bytes and the next link last; the hop count stops a looping chain.
    quint32 next = get32(m_file, 68);
    const qsizetype perSector = m_sectorSize / 4 - 1;
    for (qsizetype hops = 0; quint32(fatSectors.size()) < fatCount; ++hops) {
        QByteArrayView difat;
        if (hops > maxSectors || !sector(next, difat) || difat.size() < m_sectorSize)
            return fail(QStringLiteral("The file is truncated"));
        for (qsizetype i = 0; i < perSector && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << get32(difat, 4 * i);
        next = get32(difat, perSector * 4);
    }
    m_fat.reserve(fatSectors.size() * (m_sectorSize / 4));
    for (quint32 sid : fatSectors) {
        QByteArrayView bytes;
        if (!sector(sid, bytes)) return fail(QStringLiteral("The file is truncated"));
        // A short last sector: the entries past the file's end are free sectors.
        for (qsizetype i = 0; i < m_sectorSize; i += 4)
            m_fat << (i + 4 <= bytes.size() ? get32(bytes, i) : FreeSect);
    }
    return true;
}

bool Reader::chain(quint32 start, const QList<quint32>& table, QList<quint32>& out) {
    out.clear();
    // A start of EndOfChain gives an empty list; a number past the table, such as the free-sector
    // marker, fails.
    for (quint32 sid = start; sid != EndOfChain; sid = table.at(sid)) {
        // A loop in the table would never end: a chain is never longer than the table.
        if (sid >= quint32(table.size()) || out.size() >= table.size()) return false;
        out << sid;
    }
    return true;
}

// The first size bytes of a chain, or with size -1 all of it, its last sector as far as the
// file holds it. Only the bytes needed have to be in the file.
bool Reader::readChain(quint32 start, qsizetype size, QByteArray& out, qsizetype* inFile) {
    QList<quint32> sids;
    if (!chain(start, m_fat, sids)) return false;
    const qsizetype whole = sids.size() * m_sectorSize;
    if (size > whole) return false;
    const qsizetype needed = size < 0 ? whole : size;
    // Only sectors covering the needed bytes are read: 5000 bytes in 512-byte sectors take 10, the
    // last giving 392 bytes, and later sectors of the chain need not be in the file.
    const qsizetype count = (needed + m_sectorSize - 1) / m_sectorSize;
    out.clear();
    // Sectors in a row: the caller takes the bytes where they are.
    bool onePiece = inFile && count > 0;
    for (qsizetype i = 1; onePiece && i < count; ++i) onePiece = sids.at(i) == sids.at(0) + i;
    if (!onePiece) out.reserve(needed);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArrayView bytes;
        if (!sector(sids.at(i), bytes)) return false;
        const qsizetype want = qMin(m_sectorSize, needed - i * m_sectorSize);
        // A short sector is accepted only as the last one of a whole-chain read; a stream of known
        // size must be present in full.
        if (bytes.size() < want && (size >= 0 || i + 1 < count)) return false;
        if (!onePiece) out.append(bytes.first(qMin(want, bytes.size())));
    }
    if (onePiece) *inFile = (qsizetype(sids.at(0)) + 1) * m_sectorSize;
    return true;
}

bool Reader::readMini(quint32 start, quint32 size, QByteArray& out) {
    QByteArray miniStream, miniFatBytes;
    // The mini stream is the chain of the directory's first entry, the root, and the mini FAT
    // starts at the sector the header names at 60; both are read whole.
    if (!readChain(get32(m_dir, 116), -1, miniStream) ||
        !readChain(get32(m_file, 60), -1, miniFatBytes))
        return false;
    QList<quint32> miniFat, sids;
    for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4) miniFat << get32(miniFatBytes, i);
    if (!chain(start, miniFat, sids)) return false;
    out.clear();
    for (qsizetype i = 0; i < sids.size() && out.size() < qsizetype(size); ++i) {
        const qsizetype at = qsizetype(sids.at(i)) * MiniSectorSize;
        const qsizetype want = qMin<qsizetype>(MiniSectorSize, size - out.size());
        if (at + want > miniStream.size()) return false;
        out.append(miniStream.constData() + at, want);
    }
    return out.size() >= qsizetype(size);
}

bool Reader::find(const QStringList& names, QByteArray& out, qsizetype* inFile, quint32& size) {
    // Names are tried in the order given, so the first of them that any stream entry carries wins,
    // wherever it lies in the directory.
    for (const QString& wanted : names) {
        for (qsizetype at = 0; at + DirEntrySize <= m_dir.size(); at += DirEntrySize) {
            // The stored length is bytes including the terminating zero; capped at the 64-byte
            // name field it gives at most 31 characters.
            const int nameBytes = qMin<int>(get16(m_dir, at + 64), 64);
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(m_dir.constData() + at),
                                   qMax(0, nameBytes / 2 - 1));
            if (m_dir.at(at + 66) != 2 || name.compare(wanted, Qt::CaseInsensitive) != 0) continue;
            const quint32 start = get32(m_dir, at + 116);
            size = get32(m_dir, at + 120);
            // Streams smaller than the header's cut-off lie in the mini stream; only FAT chains
            // can be reported in place.
            const bool ok = size < get32(m_file, 56) ? readMini(start, size, out)
                                                     : readChain(start, size, out, inFile);
            if (!ok)
                return fail(QStringLiteral("The stream \"%1\" is damaged or truncated").arg(name));
            return true;
        }
    }
    return fail(QStringLiteral("The file holds no stream named %1")
                    .arg(names.join(QStringLiteral(" or "))));
}

}  // namespace

namespace CompoundFile {

// The stream is padded to the mini stream cut-off, then to whole sectors.
QByteArray padding(qsizetype streamSize) {
    // For 1000 bytes the body is 4096, so 3096 zeros; for 5000 bytes it stays 5000 and 120 zeros
    // round it to 10 sectors.
    const qsizetype body = qMax(streamSize, qsizetype(MiniCutoff));
    return QByteArray(body - streamSize + (512 - body % 512) % 512, '\0');
}

QByteArray buildHead(const QString& streamName, qsizetype streamSize) {
    const qsizetype body = qMax(streamSize, qsizetype(MiniCutoff));
    const Layout l = planLayout(body);
    QByteArray head = buildHeader(l);
    head += buildFat(l);
    head += buildDifat(l);
    head += buildDirectory(l, streamName, quint32(body));
    return head;
}

QByteArray build(const QString& streamName, const QByteArray& stream) {
    return buildHead(streamName, stream.size()) + stream + padding(stream.size());
}

bool readStream(QByteArray file, const QStringList& names, QByteArray& out, QString& error) {
    qsizetype inFile = -1;
    quint32 size = 0;
    {
        Reader reader(file, error);
        // The reader keeps a reference to file, so it ends in this block before file is moved.
        if (!reader.open() || !reader.find(names, out, &inFile, size)) return false;
    }
    if (inFile >= 0) {  // the file's own bytes become the stream, without a copy
        out = std::move(file);
        out.truncate(inFile + size);
        out.remove(0, inFile);
    }
    return true;
}

}  // namespace CompoundFile
