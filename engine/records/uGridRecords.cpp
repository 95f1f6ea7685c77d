#include "uGridRecords.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <type_traits>

#include "DbClassRegistry.h"
#include "Logger.h"
#include "ccEncode.h"
#include "uUtils.h"

namespace {

// How a field travels. Identifiers, counts and flag bytes are unsigned; amounts keep the
// sign-and-magnitude rule.
enum class FieldKind {
    Unsigned,  // dtBIN read unsigned, a whole number 0 .. 256^len - 1
    Amount,    // dtBIN read with the sign rule
    Text,      // dtASC, cut to the field
    Barcode,   // dtBCDE, up to two digits a byte
};

constexpr TDCDataType DataType(FieldKind kind) {
    switch (kind) {
        case FieldKind::Text:
            return dtASC;
        case FieldKind::Barcode:
            return dtBCDE;
        default:
            return dtBIN;
    }
}

template <class T>
struct FieldDesc {
    const char* name;
    int offset;
    int length;
    FieldKind kind;
    int decimals;
    Value (*get)(const T&);
    void (*set)(T&, const Value&);
    // The packer's direct reads, without a Value between (null where the field has none):
    // a number field's number, a text field's text.
    double (*number)(const T&);
    const QString& (*text)(const T&);
};

template <class T, size_t N>
struct RecordLayout {
    const char* executePrefix;
    const char* unexecutePrefix;
    int length;
    std::array<FieldDesc<T>, N> fields;
};

// The fields must tile the record from byte 0 to its end, in order, without gaps.
template <class T, size_t N>
constexpr bool Tiles(const RecordLayout<T, N>& layout) {
    int next = 0;
    for (const FieldDesc<T>& f : layout.fields) {
        if (f.offset != next || f.length < 1) return false;
        next += f.length;
    }
    return next == layout.length;
}

// Text fields carry their text getter and number fields none: the packer reads each by its kind.
template <class T, size_t N>
constexpr bool Packable(const RecordLayout<T, N>& layout) {
    for (const FieldDesc<T>& f : layout.fields) {
        const bool text = f.kind == FieldKind::Text || f.kind == FieldKind::Barcode;
        if (text ? f.text == nullptr : f.text != nullptr) return false;
    }
    return true;
}

template <class>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using Class = C;
    using Type = F;
};

// A text or barcode field stored in a QString member.
template <auto M>
constexpr auto TextField(const char* name, int offset, int length,
                         FieldKind kind = FieldKind::Text) {
    using C = typename MemberOf<decltype(M)>::Class;
    return FieldDesc<C>{name,
                        offset,
                        length,
                        kind,
                        0,
                        [](const C& r) { return Value(r.*M); },
                        [](C& r, const Value& v) { r.*M = v.toText(); },
                        nullptr,
                        [](const C& r) -> const QString& { return r.*M; }};
}

// A number stored in an integer or floating-point member.
template <auto M>
constexpr auto NumberField(const char* name, int offset, int length, FieldKind kind,
                           int decimals = 0) {
    using C = typename MemberOf<decltype(M)>::Class;
    using F = typename MemberOf<decltype(M)>::Type;
    return FieldDesc<C>{name,
                        offset,
                        length,
                        kind,
                        decimals,
                        [](const C& r) { return Value(r.*M); },
                        [](C& r, const Value& v) {
                            if constexpr (std::is_floating_point_v<F>)
                                r.*M = v.toNumber();
                            else
                                r.*M = F(std::llround(v.toNumber()));
                        },
                        [](const C& r) { return double(r.*M); },
                        nullptr};
}

// The flags byte, read and written through Para.
template <class C>
constexpr FieldDesc<C> ParaField(int offset) {
    return {"Para",
            offset,
            1,
            FieldKind::Unsigned,
            0,
            [](const C& r) { return Value(r.Para()); },
            [](C& r, const Value& v) { r.setPara(quint8(std::llround(v.toNumber()))); },
            [](const C& r) { return double(r.Para()); },
            nullptr};
}

constexpr auto U = FieldKind::Unsigned;
constexpr auto A = FieldKind::Amount;

// ---- layouts -------------------------------------------------------------------------

constexpr RecordLayout<TPLU, 10> kPluLayout = {
    "PLU.Execute Error, ",
    "PLU.UnExecute Error, ",
    PLURecordLength,
    {{
        NumberField<&TPLU::ID>("ID", 0, 2, U),
        TextField<&TPLU::BarCode>("BarCode", 2, 7, FieldKind::Barcode),
        TextField<&TPLU::Name>("Name", 9, 38),
        NumberField<&TPLU::Price>("Price", 47, 5, A, 2),
        NumberField<&TPLU::Stock>("Stock", 52, 5, A, 3),
        NumberField<&TPLU::DepID>("DepID", 57, 1, U),
        NumberField<&TPLU::TaxID>("TaxID", 58, 1, U),
        NumberField<&TPLU::GroupID>("GroupID", 59, 1, U),
        NumberField<&TPLU::PrintMode>("PrintMode", 60, 1, U),
        ParaField<TPLU>(61),
    }},
};
static_assert(Tiles(kPluLayout) && Packable(kPluLayout));

// The limit comes before the two prices in the record.
constexpr RecordLayout<TDepartment, 7> kDepartmentLayout = {
    "Department.Execute Error, ",
    "Department.UnExecute Error, ",
    DepartmentRecordLength,
    {{
        TextField<&TDepartment::Name>("Name", 0, 38),
        NumberField<&TDepartment::TaxID>("TaxID", 38, 1, U),
        NumberField<&TDepartment::LimitAmt>("LimitAmt", 39, 5, A, 2),
        NumberField<&TDepartment::Price>("Price", 44, 5, A, 2),
        NumberField<&TDepartment::Price2>("Price2", 49, 5, A, 2),
        NumberField<&TDepartment::PrintMode>("PrintMode", 54, 1, U),
        ParaField<TDepartment>(55),
    }},
};
static_assert(Tiles(kDepartmentLayout) && Packable(kDepartmentLayout));

constexpr RecordLayout<TGroup, 1> kGroupLayout = {
    "Group.Execute Error,",
    "Group.UnExecute Error,",
    GroupRecordLength,
    {{TextField<&TGroup::Name>("Name", 0, 38)}},
};
static_assert(Tiles(kGroupLayout) && Packable(kGroupLayout));

// The VAT number comes before the customer's name in the record.
constexpr RecordLayout<TCustomer, 10> kCustomerLayout = {
    "Customer.Execute Error, ",
    "Customer.UnExecute Error, ",
    CustomerRecordLength,
    {{
        NumberField<&TCustomer::CheckFlag>("CheckFlag", 0, 4, U),
        // The number travels; the object keeps it as text.
        {"CustomerID", 4, 2, U, 0, [](const TCustomer& r) { return Value(r.CustomerID); },
         [](TCustomer& r, const Value& v) { r.CustomerID = Value::numberText(v.toNumber()); },
         nullptr, nullptr},
        TextField<&TCustomer::VatNum>("VatNum", 6, 9),
        TextField<&TCustomer::CustomerName>("CustomerName", 15, 40),
        TextField<&TCustomer::CompanyName>("CompanyName", 55, 40),
        TextField<&TCustomer::ProfessionName>("ProfessionName", 95, 40),
        TextField<&TCustomer::Address>("Address", 135, 40),
        TextField<&TCustomer::Town>("Town", 175, 30),
        TextField<&TCustomer::TaxOffice>("TaxOffice", 205, 30),
        TextField<&TCustomer::Telephone>("Telephone", 235, 10),
    }},
};
static_assert(Tiles(kCustomerLayout) && Packable(kCustomerLayout));

// ---- packing -------------------------------------------------------------------------

// Empty when the configured length can hold the layout; otherwise why not.
QString LengthProblem(int configured, int layoutLength) {
    if (configured < layoutLength)
        return QStringLiteral("record length %1 is below the layout's %2 bytes")
            .arg(configured)
            .arg(layoutLength);
    if (configured > TransferBlockSize)
        return QStringLiteral("record length %1 is above %2 bytes")
            .arg(configured)
            .arg(TransferBlockSize);
    return QString();
}

QString Quoted(const Value& v) {
    return QLatin1Char('"') + v.toText() + QLatin1Char('"');
}

// 256 to the power n, for the field lengths of the layouts (at most 8 bytes).
double Power256(int n) {
    static constexpr double kPowers[] = {1.0,
                                         256.0,
                                         65536.0,
                                         16777216.0,
                                         4294967296.0,
                                         1099511627776.0,
                                         281474976710656.0,
                                         72057594037927936.0,
                                         18446744073709551616.0};
    return kPowers[qBound(0, n, 8)];
}

// Empty when the number fits the field (whole and in range for an unsigned one, readable back
// with the sign rule (AmountFits) for an amount); otherwise why not, the value shown as
// shown() gives it (built only then).
template <class Shown>
QString NumberProblem(FieldKind kind, double number, int length, int decimals, const Shown& shown) {
    if (!std::isfinite(number)) return shown() + QStringLiteral(" is not a number");
    if (kind == FieldKind::Amount)
        return AmountFits(number, length, decimals)
                   ? QString()
                   : Value::numberText(number) + QStringLiteral(" does not fit the field");
    if (number != std::floor(number)) return shown() + QStringLiteral(" is not a whole number");
    const double high = Power256(length) - 1;
    if (number < 0 || number > high)
        return QStringLiteral("%1 is outside 0 to %2")
            .arg(Value::numberText(number), Value::numberText(high));
    return QString();
}

QString CheckBarcode(const QString& text, int length) {
    if (!BarcodeFits(text, 2 * length))
        return QLatin1Char('"') + text +
               QStringLiteral("\" is not a barcode of up to %1 digits").arg(2 * length);
    return QString();
}

// Encodes a number field into its bytes at `at`; empty on success, else why not, the value
// shown as shown() gives it (built only then). A whole number that fits an unsigned field
// shorter than 8 bytes is its bytes, most significant first, as the codec writes it; written
// here directly because the pack of a full table spends a third of its time in the codec's
// general path for these fields (the golden records hold both to the same bytes).
template <class T, class Shown>
QString EncodeNumberField(const FieldDesc<T>& f, double number, uchar* at, const Shown& shown) {
    QString problem = NumberProblem(f.kind, number, f.length, f.decimals, shown);
    if (!problem.isEmpty()) return problem;
    if (f.kind == FieldKind::Unsigned && f.decimals == 0 && f.length < 8) {
        quint64 n = quint64(number);
        for (int i = f.length - 1; i >= 0; --i, n >>= 8) at[i] = uchar(n & 0xFF);
    } else if (!EncodeNumber(number, at, f.length, f.decimals)) {
        problem = Quoted(Value(number)) + QStringLiteral(" could not be encoded");
    }
    return problem;
}

// Encodes a text or barcode field into its bytes at `at`; empty on success, else why not.
QString EncodeTextField(FieldKind kind, const QString& text, uchar* at, int length) {
    if (kind == FieldKind::Text) {
        EncodeText(text, at, length);
        return QString();
    }
    if (text.isEmpty()) return QString();  // no barcode: the field stays zero
    QString problem = CheckBarcode(text, length);
    if (problem.isEmpty() && !EncodeBarcode(text, at, length))
        problem = Quoted(Value(text)) + QStringLiteral(" could not be encoded");
    return problem;
}

// Encodes one field into buffer, which holds the whole layout; empty on success, else why
// it failed. Numbers and texts go straight from their members, with no Value between.
template <class T>
QString EncodeField(const FieldDesc<T>& f, const T& record, QByteArray& buffer) {
    uchar* const at = reinterpret_cast<uchar*>(buffer.data()) + f.offset;
    if (f.number) {
        const double number = f.number(record);
        return EncodeNumberField(f, number, at, [number] { return Quoted(Value(number)); });
    }
    if (f.text) return EncodeTextField(f.kind, f.text(record), at, f.length);
    // A number the object keeps otherwise (a customer's number as text).
    const Value value = f.get(record);
    const auto shown = [&value] { return Quoted(value); };
    bool ok = false;
    const double number = value.toNumber(&ok);
    return ok ? EncodeNumberField(f, number, at, shown)
              : shown() + QStringLiteral(" is not a number");
}

void LogFailure(const char* prefix, const QString& message) {
    WriteLog(QLatin1String(prefix) + message, 0);
}

// Packs one record into buffer and appends it to the object's Memory. On failure nothing is
// appended and the reason is logged, naming the record by label (built only then).
template <class T, size_t N>
bool PackRecord(T& record, QByteArray& buffer, const RecordLayout<T, N>& layout,
                QString (*label)(const T&)) {
    try {
        const int length = record.DbLength();
        const QString lengthProblem = LengthProblem(length, layout.length);
        if (!lengthProblem.isEmpty()) {
            LogFailure(layout.executePrefix, label(record) + QStringLiteral(": ") + lengthProblem);
            return false;
        }
        // The buffer is reused from record to record: only its bytes are cleared.
        if (buffer.size() == length)
            buffer.fill('\0');
        else
            buffer = QByteArray(length, '\0');
        if (!record.IsAllFF()) {
            for (const FieldDesc<T>& f : layout.fields) {
                const QString problem = EncodeField(f, record, buffer);
                if (problem.isEmpty()) continue;
                LogFailure(layout.executePrefix,
                           QStringLiteral("%1, field %2: %3")
                               .arg(label(record), QLatin1String(f.name), problem));
                return false;
            }
        }
        return record.Post(length);
    } catch (const std::exception& e) {
        LogFailure(layout.executePrefix, QString::fromUtf8(e.what()));
        return false;
    }
}

bool IsAllZero(const QByteArray& Buffer, int length) {
    return std::all_of(Buffer.cbegin(), Buffer.cbegin() + length, [](char c) { return c == 0; });
}

// Parses the record at the start of Buffer. Every field is decoded before any is stored, so
// a failure leaves the object as it was. An empty slot stores nothing.
template <class T, size_t N>
bool ParseRecord(T& record, const QByteArray& Buffer, const RecordLayout<T, N>& layout) {
    try {
        const int length = record.DbLength();
        QString problem = LengthProblem(length, layout.length);
        if (problem.isEmpty() && Buffer.size() < length)
            problem = QStringLiteral("record of %1 bytes is shorter than its length of %2")
                          .arg(Buffer.size())
                          .arg(length);
        if (!problem.isEmpty()) {
            LogFailure(layout.unexecutePrefix, problem);
            return false;
        }
        // The pack writes a slot without a name as zero bytes: it reads back as the empty
        // slot it was, like the register's own 0xFF slots.
        if (record.CheckDataIsAllFF(Buffer) || IsAllZero(Buffer, length)) {
            record.setIsAllFF(true);
            return true;
        }
        const TccEncode& codec = Encoder();
        std::array<Value, N> values;
        for (size_t i = 0; i < N; ++i) {
            const FieldDesc<T>& f = layout.fields[i];
            const bool cardinal = f.kind == FieldKind::Unsigned;
            int pos = f.offset;
            bool ok = false;
            values[i] =
                codec.BufToData(DataType(f.kind), Buffer, pos, f.length, f.decimals, cardinal, &ok);
            if (!ok) {
                LogFailure(layout.unexecutePrefix,
                           QStringLiteral("field %1 could not be read").arg(QLatin1String(f.name)));
                return false;
            }
        }
        for (size_t i = 0; i < N; ++i) layout.fields[i].set(record, values[i]);
        return true;
    } catch (const std::exception& e) {
        LogFailure(layout.unexecutePrefix, QString::fromUtf8(e.what()));
        return false;
    }
}

template <class T>
std::unique_ptr<TDbClass> Make() {
    return std::make_unique<T>();
}

}  // namespace

// ---- barcodes -------------------------------------------------------------------------

bool BarcodeFits(const QString& text, int digits) {
    return IsAllDigits(text) && text.size() <= digits;
}

int PluBarcodeDigits() {
    for (const FieldDesc<TPLU>& f : kPluLayout.fields)
        if (f.kind == FieldKind::Barcode) return 2 * f.length;
    return 0;
}

// ---- TPLU ----------------------------------------------------------------------------

quint8 TPLU::Para() const {
    return quint8((FreePrice ? 0x01 : 0) | (InputQty ? 0x02 : 0) | (CloseRec ? 0x10 : 0));
}

void TPLU::setPara(quint8 value) {
    FreePrice = value & 0x01;
    InputQty = value & 0x02;
    CloseRec = value & 0x10;
}

bool TPLU::Execute() {
    return PackRecord(
        *this, FBuffer, kPluLayout,
        +[](const TPLU& r) { return QStringLiteral("PLU %1").arg(r.ID); });
}

bool TPLU::UnExecute(const QByteArray& Buffer) {
    return ParseRecord(*this, Buffer, kPluLayout);
}

// ---- TDepartment ---------------------------------------------------------------------

bool TDepartment::Execute() {
    return PackRecord(
        *this, FBuffer, kDepartmentLayout,
        +[](const TDepartment& r) { return QStringLiteral("Department %1").arg(r.ID); });
}

bool TDepartment::UnExecute(const QByteArray& Buffer) {
    return ParseRecord(*this, Buffer, kDepartmentLayout);
}

// ---- TGroup --------------------------------------------------------------------------

bool TGroup::Execute() {
    return PackRecord(
        *this, FBuffer, kGroupLayout,
        +[](const TGroup& r) { return QStringLiteral("Group %1").arg(r.ID); });
}

bool TGroup::UnExecute(const QByteArray& Buffer) {
    if (!ParseRecord(*this, Buffer, kGroupLayout)) return false;
    if (IsAllFF()) {
        ID = 0;
        Name.clear();
    }
    return true;
}

// ---- TCustomer -----------------------------------------------------------------------

bool TCustomer::Execute() {
    return PackRecord(
        *this, FBuffer, kCustomerLayout,
        +[](const TCustomer& r) { return QStringLiteral("Customer %1").arg(r.CustomerID); });
}

bool TCustomer::UnExecute(const QByteArray& Buffer) {
    return ParseRecord(*this, Buffer, kCustomerLayout);
}

void RegisterGridRecordClasses() {
    RegisterDbClass(QStringLiteral("TDepartment"), Make<TDepartment>);
    RegisterDbClass(QStringLiteral("TPLU"), Make<TPLU>);
    RegisterDbClass(QStringLiteral("TGroup"), Make<TGroup>);
    RegisterDbClass(QStringLiteral("TCustomer"), Make<TCustomer>);
}
