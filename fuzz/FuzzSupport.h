#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "uDbClass.h"

// What every fuzz target shares: a quiet engine, a private scratch folder and a reader that
// takes the target's choices (a type, a length, a page) from the front of the input.
namespace fuzz {

// Once per process: the engine logs nowhere, errors shown to the user are dropped, Qt's
// messages are dropped, the table sizes are the largest model's (gDbConfig) and the scratch
// folder is made. Every call (each input's first step) starts the count of the heap the input
// makes the program hold, when KELVOR_FUZZ_MAX_HEAP_MB asks for one.
void Setup();

// The process's private scratch folder (on /dev/shm when there is one).
QString ScratchFolder();
// Writes bytes to the named file in the scratch folder and returns its path.
QString ScratchFile(const QString& name, const QByteArray& bytes);

// Stops the process with a message on standard error when a property of a parser fails, so
// the fuzzer keeps the input as a crash.
void Check(bool condition, const char* what);

// Takes bytes from the front of the input; past its end every read gives 0.
class TInput {
public:
    TInput(const uint8_t* data, size_t size)
        : m_bytes(reinterpret_cast<const char*>(data), qsizetype(size)) {}
    quint8 byte();
    quint16 word();  // big-endian
    qint32 int32();  // big-endian
    // The next n bytes (fewer at the end).
    QByteArray take(qsizetype n);
    QByteArray rest();
    bool atEnd() const { return m_pos >= m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
};

// Opens a workbook file as the import opens it, checks its used range against the format's
// limits and reads the texts of its first rows. The caller frees the file's bytes first, so
// that the reader's memory is measured alone, as in the program.
void ReadWorkbook(const QString& path);
// The input's bytes without a copy (valid while the fuzzer's buffer is).
inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Parses a record into a fresh table object and, when that succeeds, packs it again.
template <class TRecord>
void RecordRoundTrip(const QByteArray& bytes) {
    TRecord record;
    if (record.UnExecute(bytes)) record.Execute();
}

}  // namespace fuzz
