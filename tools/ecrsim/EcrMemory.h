#pragma once

#include <map>

#include <QByteArray>
#include <QList>
#include <QString>

// The register's memory as the simulator keeps it: one store per table number, filled and
// read block by block. No I/O here.

enum TEcrTableKind { tkGrid, tkCustomer, tkParameter, tkLogo };

struct TEcrTableSpec {
    int number;  // low byte of the command word
    TEcrTableKind kind;
    int recordLength;  // sub-table length for parameters; 0 for the logo
    const char* name;
};

// Reply of the register to one block: status 0 and the data, or a refusal and its text.
struct TEcrAnswer {
    quint16 status = 0;
    QByteArray data;
    static TEcrAnswer refuse(quint16 status, const QString& text);
};

// Refusal statuses.
enum TEcrRefusal : quint16 {
    erOutOfOrder = 1,
    erBadLength = 2,
    erTableFull = 3,
    erUnknownCommand = 4,
    erTooLarge = 5
};

inline constexpr int EcrMaxBlock = 512;
inline constexpr int EcrMaxLogo = 4 * 1024 * 1024;

// Slot counts of a model (1, 2, 3 or 5; anything else plays MRX2).
int EcrSlotCount(int model, TEcrTableKind kind, int tableNumber);
const QList<TEcrTableSpec>& EcrTableSpecs();

class TEcrMemory {
public:
    // pieceSize: bytes per download block, at most 1024; 0 means the most whole records up
    // to 512.
    TEcrMemory(int model, bool echo, int pieceSize);

    TEcrAnswer upload(int tableNumber, qint32 block, const QByteArray& data);
    // endless: past the end, keep sending empty slots instead of the empty reply.
    TEcrAnswer download(int tableNumber, qint32 block, bool endless = false) const;
    bool knows(int tableNumber) const { return m_tables.count(tableNumber) != 0; }

    QByteArray table(int tableNumber) const;
    bool setTable(int tableNumber, const QByteArray& bytes);
    int recordLength(int tableNumber) const;
    int slotCount(int tableNumber) const;
    QList<int> tableNumbers() const;

private:
    struct TTable {
        TEcrTableSpec spec;
        int slots = 1;
        QByteArray bytes;
        qint32 lastBlock = -1;
        int writeSlot = 0;
        QList<QByteArray> echoBlocks;
    };

    TEcrAnswer checkOrder(const TTable& t, qint32 block) const;
    TEcrAnswer uploadGrid(TTable& t, qint32 block, const QByteArray& data);
    TEcrAnswer uploadParameter(TTable& t, qint32 block, const QByteArray& data);
    TEcrAnswer uploadLogo(TTable& t, qint32 block, const QByteArray& data);
    int pieceFor(const TTable& t) const;

    bool m_echo;
    int m_pieceSize;
    std::map<int, TTable> m_tables;
};
