/*
 * Holds the table-class base TDbClass and the size configuration TDbConfig, from which it reads
 * record lengths and counts. A class uses its own configuration when it has one, else gDbConfig,
 * else a default-constructed fallback. TDbConfig::Execute loads the ten Config columns listed in
 * TDbConfigColumns into their fields, and CheckConfigBounds tests the same fields against each
 * column's bounds. The four grid tables take count and length from those fields, other pages use
 * PageDataLength, and poAllData counts as one record of FParameterLength.
 */
#include "uDbClass.h"

#include <algorithm>
#include <climits>
#include <numeric>

#include <QFileInfo>

#include "KelvorError.h"
#include "uUtils.h"

TDbConfig* gDbConfig = nullptr;

// ---------------------------------------------------------------------------------------
// TDbClass

TDbClass::TDbClass() = default;
TDbClass::~TDbClass() = default;

// The size a stream is padded to before UnExecute, never above MaxTableSize.
int TDbClass::PaddedSize() const {
    return qMin(DbSize(), MaxTableSize);
}

// Short input is padded with zero bytes so that UnExecute sees at least a whole table; longer
// input is passed on unchanged.
bool TDbClass::UnExecuteStream(const QByteArray& AStream) {
    QByteArray bytes = AStream;
    const int size = PaddedSize();
    if (bytes.size() < size) bytes.append(QByteArray(size - bytes.size(), '\0'));
    return UnExecute(bytes);
}

bool TDbClass::UnExecuteFile(const QString& AFileName) {
    const QFileInfo info(AFileName);
    // No table is larger than MaxTableSize: a bigger file is not one of ours.
    if (!info.isFile() || info.size() > MaxTableSize) return false;
    QByteArray bytes;
    try {
        FileToBytes(AFileName, PaddedSize(), bytes);
    } catch (const std::exception&) {  // unreadable, or no memory for it
        return false;
    }
    return UnExecute(bytes);
}

bool TDbClass::Post(int Len) {
    // Appends the first Len bytes of FBuffer; a negative Len or one past FBuffer's size appends
    // nothing and returns false.
    if (Len < 0 || Len > FBuffer.size()) return false;
    // Tables are appended record by record, and QByteArray::append alone grows in small
    // steps here (four times slower on a full table): grow in doubling steps.
    const qsizetype needed = fMemory.size() + Len;
    // Example: with capacity 1000, size 990 and Len 20, 1010 bytes are needed, so 2000 are
    // reserved and the next 49 records of 20 bytes append without growing again.
    if (needed > fMemory.capacity())
        fMemory.reserve(qMax<qsizetype>(needed, 2 * fMemory.capacity()));
    fMemory.append(FBuffer.constData(), Len);
    return true;
}

bool TDbClass::CheckDataIsAllFF(const QByteArray& Buffer) {
    const int len = DbLength();
    // False for a class without a record length or a buffer shorter than one record; otherwise
    // true only when the first DbLength bytes are all 0xFF.
    fIsAllFF = len > 0 && Buffer.size() >= len &&
               std::all_of(Buffer.cbegin(), Buffer.cbegin() + len,
                           [](char c) { return quint8(c) == 0xFF; });
    return fIsAllFF;
}

void TDbClass::setMachineType(TMachineType value) {
    FMachineType = value;
    // The poAllData slot holds the sum of all entries before it, recomputed each time the machine
    // type is set.
    PageDataLength[poAllData] =
        std::accumulate(PageDataLength.cbegin(), PageDataLength.cbegin() + poAllData, 0);
}

int TDbClass::DbLength() const {
    return Config().DbLength(this);
}
int TDbClass::DbCount() const {
    return Config().DbCount(this);
}
int TDbClass::DbSize() const {
    return Config().DbSize(this);
}

int TDbClass::DbDownloadSize() const {
    const int len = DbLength();
    if (len <= 0) return 0;
    // Rounds TransferBlockSize down to whole records: a 1024-byte block with 100-byte records
    // gives 1000 bytes; 0 without a record length.
    return (TransferBlockSize / len) * len;
}

const TDbConfig& TDbClass::Config() const {
    return m_config ? *m_config : DbConfig();
}

quint8 IfThen(bool AValue, quint8 ATrue, quint8 AFalse) {
    return AValue ? ATrue : AFalse;
}

// ---------------------------------------------------------------------------------------
// Config row

std::optional<qint64> TConfigValues::Integer(const QString& column) const {
    // The column name is lowered before lookup; a missing column gives nullopt.
    const auto it = m_values.constFind(column.toLower());
    if (it == m_values.cend()) return std::nullopt;
    return *it;
}

// The Config columns: where each lands in TDbConfig and the bounds a database must keep.
struct TDbConfigColumns {
    struct ConfigColumn {
        const char* name;
        int TDbConfig::*field;
        qint64 low;
        qint64 high;
    };
    // Each length column ranges from its built-in record length up to TransferBlockSize, so one
    // record always fits one transfer block.
    static const std::array<ConfigColumn, 10>& list() {
        static const std::array<ConfigColumn, 10> columns = {{
            {"departmentCount", &TDbConfig::FDepartmentCount, 1, MaxDepartmentCount},
            {"departmentLength", &TDbConfig::FDepartmentLength, DepartmentRecordLength,
             TransferBlockSize},
            {"PLUCount", &TDbConfig::FPLUCount, 1, MaxPLUCount},
            {"PLULength", &TDbConfig::FPLULength, PLURecordLength, TransferBlockSize},
            {"GroupCount", &TDbConfig::FGroupCount, 1, MaxGroupCount},
            {"GroupLength", &TDbConfig::FGroupLength, GroupRecordLength, TransferBlockSize},
            {"ParameterLength", &TDbConfig::FParameterLength, ParameterBlockLength, 4096},
            {"TaxRateCount", &TDbConfig::FtaxRateCnt, 1, 5},
            {"CustomerCount", &TDbConfig::FCustomerCount, 1, MaxCustomerCount},
            {"CustomerLength", &TDbConfig::FCustomerLen, CustomerRecordLength, TransferBlockSize},
        }};
        return columns;
    }
};

QStringList ConfigColumnNames() {
    QStringList names;
    for (const TDbConfigColumns::ConfigColumn& c : TDbConfigColumns::list())
        names << QLatin1String(c.name);
    return names;
}

TConfigValues DefaultConfigValues(TMachineType model) {
    struct Counts {
        int plu, dep, group, customer;
    };
    static constexpr Counts counts[] = {
        {1000, 16, 10, 100}, {3000, 32, 20, 200}, {5000, 60, 30, 500}, {10000, 99, 50, 1000}};
    // Models outside 0 to 3 take the nearest row: below 0 the smallest counts, above 3 the
    // largest.
    const Counts& c = counts[std::clamp(int(model), 0, 3)];
    TConfigValues row;
    row.set(QStringLiteral("departmentCount"), c.dep);
    row.set(QStringLiteral("departmentLength"), DepartmentRecordLength);
    row.set(QStringLiteral("PLUCount"), c.plu);
    row.set(QStringLiteral("PLULength"), PLURecordLength);
    row.set(QStringLiteral("GroupCount"), c.group);
    row.set(QStringLiteral("GroupLength"), GroupRecordLength);
    row.set(QStringLiteral("ParameterLength"), ParameterBlockLength);
    row.set(QStringLiteral("TaxRateCount"), 5);
    row.set(QStringLiteral("CustomerCount"), c.customer);
    row.set(QStringLiteral("CustomerLength"), CustomerRecordLength);
    return row;
}

// ---------------------------------------------------------------------------------------
// TDbConfig

// The Config fields of the four grid tables.
struct TDbConfigGridSizes {
    struct GridSize {
        TPageOption page;
        int TDbConfig::*count;
        int TDbConfig::*length;
    };
    static constexpr GridSize list[] = {
        {poPlu, &TDbConfig::FPLUCount, &TDbConfig::FPLULength},
        {poDepart, &TDbConfig::FDepartmentCount, &TDbConfig::FDepartmentLength},
        {poGroup, &TDbConfig::FGroupCount, &TDbConfig::FGroupLength},
        {poCustomer, &TDbConfig::FCustomerCount, &TDbConfig::FCustomerLen},
    };
    static const GridSize* find(TPageOption page) {
        for (const GridSize& size : list)
            if (size.page == page) return &size;
        return nullptr;
    }
};

int TDbConfig::DbCount(const TDbClass* e) const {
    // Without a class the count is the tax rate count.
    if (!e) return FtaxRateCnt;
    // poAllData is one record; any other page takes its grid count, 0 when it is not one of the
    // four grid tables.
    return e->TablePage() == poAllData ? 1 : DbCount(e->TablePage());
}

int TDbConfig::DbCount(TPageOption PageOption) const {
    const TDbConfigGridSizes::GridSize* size = TDbConfigGridSizes::find(PageOption);
    return size ? this->*size->count : 0;
}

int TDbConfig::DbLength(TPageOption PageOption) const {
    if (const TDbConfigGridSizes::GridSize* size = TDbConfigGridSizes::find(PageOption))
        return this->*size->length;
    // Pages outside poNULL to poAllData read no PageDataLength entry and give 0.
    if (PageOption <= poNULL || PageOption > poAllData) return 0;
    return PageDataLength[PageOption];
}

int TDbConfig::DbLength(const TDbClass* e) const {
    if (!e) return 0;
    if (e->TablePage() == poAllData) return FParameterLength;
    // A logo has no fixed record length or size here, so both give 0.
    return e->TablePage() == poLogo ? 0 : DbLength(e->TablePage());
}

namespace {

// count x length without overflow, whatever a configuration holds.
int TableSize(int count, int length) {
    // Example: 60000 records of 40000 bytes make 2.4e9, clamped to INT_MAX; a negative product
    // gives 0.
    return int(std::clamp<qint64>(qint64(count) * length, 0, INT_MAX));
}

}  // namespace

int TDbConfig::DbSize(TPageOption PageOption) const {
    if (const TDbConfigGridSizes::GridSize* size = TDbConfigGridSizes::find(PageOption))
        return TableSize(this->*size->count, this->*size->length);
    return DbLength(PageOption);
}

int TDbConfig::DbSize(const TDbClass* e) const {
    if (!e) return 0;
    if (e->TablePage() == poAllData) return FParameterLength;
    return e->TablePage() == poLogo ? 0 : DbSize(e->TablePage());
}

bool TDbConfig::Execute(const IConfigRow& row, QString* error) {
    // Works on a copy, so a missing or out-of-range column leaves the configuration as it was.
    TDbConfig loaded = *this;
    // Without a row every column stays 0, with five tax rates, and the department count of 0 then
    // fails CheckConfigBounds.
    for (const TDbConfigColumns::ConfigColumn& c : TDbConfigColumns::list()) loaded.*c.field = 0;
    loaded.FtaxRateCnt = 5;
    if (row.HasRow()) {
        for (const TDbConfigColumns::ConfigColumn& c : TDbConfigColumns::list()) {
            const QString name = QLatin1String(c.name);
            const std::optional<qint64> value = row.Integer(name);
            if (!value) {
                if (error) *error = QStringLiteral("Field '%1' not found").arg(name);
                return false;
            }
            // Only the int range is checked here; the per-column bounds are left to
            // CheckConfigBounds.
            if (*value < INT_MIN || *value > INT_MAX) {
                if (error)
                    *error = QStringLiteral("Config value %1 = %2 is out of range")
                                 .arg(name)
                                 .arg(*value);
                return false;
            }
            loaded.*c.field = int(*value);
        }
    }
    *this = loaded;
    return true;
}

bool CheckConfigBounds(const TDbConfig& config, QString* error) {
    for (const TDbConfigColumns::ConfigColumn& c : TDbConfigColumns::list()) {
        const int value = config.*c.field;
        // Stops at the first column outside its bounds, in list order, and names it in the error.
        if (value >= c.low && value <= c.high) continue;
        if (error)
            *error = QStringLiteral("Config value %1 = %2 is outside %3 to %4")
                         .arg(QLatin1String(c.name))
                         .arg(value)
                         .arg(c.low)
                         .arg(c.high);
        return false;
    }
    return true;
}

const TDbConfig& DbConfig() {
    // Without gDbConfig, reads go to a default-constructed configuration rather than through a
    // null pointer.
    static const TDbConfig fallback;
    return gDbConfig ? *gDbConfig : fallback;
}
