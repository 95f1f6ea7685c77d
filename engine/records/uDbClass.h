#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "ccsType.h"

class TDbConfig;

// Layout lengths of the register records. A configured length may be longer (the tail is
// zero), never shorter.
inline constexpr int PLURecordLength = 62;
inline constexpr int DepartmentRecordLength = 56;
inline constexpr int GroupRecordLength = 38;
inline constexpr int CustomerRecordLength = 245;
inline constexpr int ParameterBlockLength = 1815;
// One transfer block; also the longest record a table may configure.
inline constexpr int TransferBlockSize = 512;
// The most records the Config bounds allow each table.
inline constexpr int MaxPLUCount = 65535;
inline constexpr int MaxDepartmentCount = 255;
inline constexpr int MaxGroupCount = 255;
inline constexpr int MaxCustomerCount = 65535;
// The largest table the Config bounds allow: 65535 records of 512 bytes.
inline constexpr int MaxTableSize = MaxPLUCount * TransferBlockSize;

// Byte length of each parameter sub-table by page option (0 from poNULL to poLogo). The
// poAllData entry holds the whole block (the sum of the others) from the start, so nothing
// sizes the block as 0; setting a MachineType recomputes the same sum.
extern std::array<int, PageOptionCount> PageDataLength;

// Base of the table classes: Execute packs the object's fields into one record appended to
// Memory, UnExecute parses one record into the fields. Failures are logged by the concrete
// classes and reported by a false result; nothing is thrown.
class TDbClass {
public:
    TDbClass();
    virtual ~TDbClass();
    TDbClass(const TDbClass&) = delete;
    TDbClass& operator=(const TDbClass&) = delete;

    // The registered name ("TPLU") and the page option of the table it handles: the grid
    // tables' own, poLogo for the logos, poAllData for the whole parameter block.
    virtual QString ClassName() const = 0;
    virtual TPageOption TablePage() const { return poNULL; }

    virtual bool Execute() = 0;
    // Parses the record at the start of Buffer.
    virtual bool UnExecute(const QByteArray& Buffer) = 0;
    // The whole stream, zero-padded to at least DbSize bytes (at most MaxTableSize), handed
    // to UnExecute.
    bool UnExecuteStream(const QByteArray& AStream);
    // The same with a file's bytes; false (fields untouched) when it is missing, unreadable,
    // not a regular file or larger than MaxTableSize.
    bool UnExecuteFile(const QString& AFileName);

    // Appends the first Len bytes of Buffer to the end of Memory. False, appending nothing,
    // when Len is negative or beyond Buffer.
    bool Post(int Len);
    // True when Buffer holds DbLength bytes, all 0xFF (false for a shorter buffer or a length
    // of 0); the answer is stored in IsAllFF.
    bool CheckDataIsAllFF(const QByteArray& Buffer);
    void Clear() { fMemory.clear(); }

    QByteArray& Memory() { return fMemory; }
    const QByteArray& Memory() const { return fMemory; }
    void setMemory(const QByteArray& memory) { fMemory = memory; }
    bool IsAllFF() const { return fIsAllFF; }
    void setIsAllFF(bool value) { fIsAllFF = value; }
    const QByteArray& Buffer() const { return FBuffer; }
    TMachineType MachineType() const { return FMachineType; }
    // Stores the model and recomputes the poAllData entry of PageDataLength.
    void setMachineType(TMachineType value);

    int DbLength() const;
    int DbCount() const;
    int DbSize() const;
    // Bytes of whole records that fit one transfer block; 0 for a length of 0 or above 512.
    int DbDownloadSize() const;

    // The table sizes this object reads: the ones set here, else gDbConfig, else defaults.
    const TDbConfig& Config() const;
    void setConfig(const TDbConfig* config) { m_config = config; }

protected:
    QByteArray FBuffer;

private:
    // DbSize, capped at the largest table any configuration allows.
    int PaddedSize() const;

    QByteArray fMemory;
    bool fIsAllFF = false;
    TMachineType FMachineType = mtMRX1;
    const TDbConfig* m_config = nullptr;
};

// The byte form used by the parameter block: ATrue when AValue holds, else AFalse.
quint8 IfThen(bool AValue, quint8 ATrue, quint8 AFalse);

// One row of the Config table as the database module reads it: column name -> integer, or
// nothing when the column is missing.
class IConfigRow {
public:
    virtual ~IConfigRow() = default;
    // False when the table holds no row at all.
    virtual bool HasRow() const = 0;
    virtual std::optional<qint64> Integer(const QString& column) const = 0;
};

// A row held in memory (tests, templates). Column names are matched ignoring ASCII case.
class TConfigValues : public IConfigRow {
public:
    bool HasRow() const override { return m_hasRow; }
    std::optional<qint64> Integer(const QString& column) const override;
    void setHasRow(bool hasRow) { m_hasRow = hasRow; }
    void set(const QString& column, qint64 value) { m_values.insert(column.toLower(), value); }
    void remove(const QString& column) { m_values.remove(column.toLower()); }

private:
    QMap<QString, qint64> m_values;
    bool m_hasRow = true;
};

// The Config columns in the order they are read.
QStringList ConfigColumnNames();
// The Config row of a model's template data file.
TConfigValues DefaultConfigValues(TMachineType model);

// Record counts and lengths of the tables, read from the Config table.
class TDbConfig {
public:
    int DepCount() const { return FDepartmentCount; }
    int DepLen() const { return FDepartmentLength; }
    int PLUCount() const { return FPLUCount; }
    int PLULen() const { return FPLULength; }
    int GroupCount() const { return FGroupCount; }
    int GroupLen() const { return FGroupLength; }
    int ParameterLen() const { return FParameterLength; }
    int TaxRateCnt() const { return FtaxRateCnt; }
    int CustomerLen() const { return FCustomerLen; }
    int CustomerCount() const { return FCustomerCount; }
    TPackType PackType() const { return FPackType; }
    void setPackType(TPackType value) { FPackType = value; }

    // Record count of e's table; the tax-rate count when e is null.
    int DbCount(const TDbClass* e) const;
    // Record count of a grid table; 0 for other pages.
    int DbCount(TPageOption PageOption) const;
    int DbLength(TPageOption PageOption) const;
    int DbLength(const TDbClass* e) const;
    int DbSize(TPageOption PageOption) const;
    int DbSize(const TDbClass* e) const;

    // Loads the row: counts and lengths 0 and tax-rate count 5 when there is no row. A
    // missing column, or a value beyond the integer range, gives false with the text in
    // *error and leaves every value as it was.
    bool Execute(const IConfigRow& row, QString* error = nullptr);

private:
    friend struct TDbConfigColumns;
    friend struct TDbConfigGridSizes;
    int FDepartmentCount = 0;
    int FDepartmentLength = 0;
    int FPLUCount = 0;
    int FPLULength = 0;
    int FGroupCount = 0;
    int FGroupLength = 0;
    int FParameterLength = 0;
    int FtaxRateCnt = 0;
    int FCustomerLen = 0;
    int FCustomerCount = 0;
    TPackType FPackType = ptNormal;
};

// The bounds every connected database must keep: counts the registers accept, record lengths
// from the layout's length to 512, parameter length 1815 to 4096, 1 to 5 tax rates. False
// with a text naming the first value outside them.
bool CheckConfigBounds(const TDbConfig& config, QString* error = nullptr);

// The table sizes, created by InitDbClasses() and freed by DoneDbClasses() (DbClassRegistry).
extern TDbConfig* gDbConfig;
// gDbConfig, or a default (all zero) configuration while it is not set.
const TDbConfig& DbConfig();
