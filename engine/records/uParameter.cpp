/*
 * Packs and parses the register's parameter block through tables of field descriptors, one table
 * per sub-table, listed in block order. Each row ties a TParameterData member to its offset,
 * length, codec and entry stride, and a static_assert checks at compile time that every layout
 * fits its sub-table length. PackParameter zero-fills a record and writes each field present for
 * the current RS232 mode. ParseParameter reads each sub-table from its own offset, rejects values
 * that could not be packed again, and assigns the rest through the same locators. A name index
 * built from the same rows gives by-name access to fields for TParameterData and TParameter.
 */
#include "uParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <variant>

#include <QDate>
#include <QDateTime>
#include <QHash>

#include "DbClassRegistry.h"
#include "KelvorError.h"
#include "Logger.h"
#include "ccEncode.h"
#include "uUtils.h"

// The lengths of the parameter sub-tables in page-option order, the whole block included.
std::array<int, PageOptionCount> PageDataLength = ParameterPageLengths;

namespace {

// ---- field descriptors ----

// A typed field of TParameterData.
using FieldRef =
    std::variant<bool*, quint8*, quint16*, qint32*, quint32*, double*, QString*, Value*>;
using Locator = FieldRef (*)(TParameterData&, int entry);

// How a field's bytes are made.
enum class Codec : quint8 {
    Byte,        // one raw byte: the low byte written, read unsigned
    Bin,         // dtBIN sign and magnitude (amounts)
    BinU,        // dtBIN read unsigned (counts, identifiers, codes)
    Flags,       // dtBIN read unsigned, the value masked to the field's bytes
    ScaleWay,    // dtBIN read unsigned; 0 is written as 3, anything but 1 or 2 reads as 0
    Asc,         // dtASC
    Bool1,       // byte 1 or 0; read: set when 1
    BoolNZ,      // byte 1 or 0; read: set when not 0
    Bit,         // bit `entry` of a shared byte (the header check mask)
    Address,     // four bytes of a dotted address, read back with dtIP
    FreshCodes,  // nine code bytes
    BcdDate,     // three packed-BCD bytes
};

// Entry e of a field starts at Offset + e * Stride within the sub-table. For example, Clerks entry
// 2 has its name at 4 + 2 * 18 = 40.
struct FieldSpec {
    const char* Name;  // "[i]" stands for the entry number
    Locator Locate;
    int Offset;  // of entry 0 in the sub-table
    int Length;
    Codec Enc;
    int Decimals;
    int Count = 1;     // entries
    int Stride = 0;    // bytes from one entry to the next
    quint8 Modes = 0;  // RS232: bit m set when the field is stored in mode m; 0: always
};

// One row per field: the member names the field and finds it, so the two cannot disagree.
// A member with [i] is an array entry; the row then gives the entry count and stride.
// clang-format off
#define FIELD(member, ...)                                                                    \
    FieldSpec{#member,                                                                        \
              [](TParameterData& p, [[maybe_unused]] int i) -> FieldRef { return &p.member; }, \
              __VA_ARGS__}
// clang-format on

constexpr quint8 ModeBit(TRs232Mode m) {
    // The mode number selects a bit, so a Modes value can list several modes at once, as
    // kBaudModes does.
    return quint8(1u << m);
}

// The flag bytes run from offset 0 with stride 1 and GeneralFlag starts at 4. The layout check
// requires every byte to be used once, so it compiles only when SysFlagByteCount is 4.
constexpr FieldSpec kSystemFlags[] = {
    FIELD(SysFlags[i], 0, 1, Codec::Byte, 0, SysFlagByteCount, 1),
    FIELD(GeneralFlag, 4, 2, Codec::Flags, 0),
    FIELD(SaleQtyDesc, 6, 12, Codec::Asc, 0),
};

// The line texts fill 32-byte entries from 0, and every check bit lives in byte 256. Full coverage
// therefore requires HeadLineCount * 32 = 256, which is 8 lines, also the most a Bit field allows.
constexpr FieldSpec kHeadMsg[] = {
    FIELD(HeadMsgs[i].Data, 0, 32, Codec::Asc, 0, HeadLineCount, 32),
    FIELD(HeadMsgs[i].Check, 256, 1, Codec::Bit, 0, HeadLineCount, 0),
    FIELD(CusVatNum, 257, 9, Codec::Asc, 0),
};

// Each rate is two signed bytes with two decimals.
constexpr FieldSpec kTaxRates[] = {
    FIELD(TaxRates[i], 0, 2, Codec::Bin, 2, ParamTaxRateCount, 2),
};

// Line counts and print choices are counts and codes: read unsigned.
constexpr FieldSpec kTailMsgs[] = {
    FIELD(TailSpaceLines, 0, 1, Codec::BinU, 0),
    FIELD(TailMsgs[i].PrintType, 1, 1, Codec::BinU, 0, TailLineCount, 1),
    FIELD(TailMsgs[i].Data, 7, 48, Codec::Asc, 0, TailLineCount, 48),
};

// Four signed amounts of four bytes each, with two decimals.
constexpr FieldSpec kDiscounts[] = {
    FIELD(DisCounts.MPRate, 0, 4, Codec::Bin, 2),
    FIELD(DisCounts.PPRate, 4, 4, Codec::Bin, 2),
    FIELD(DisCounts.Discount, 8, 4, Codec::Bin, 2),
    FIELD(DisCounts.SurCharge, 12, 4, Codec::Bin, 2),
};

constexpr FieldSpec kTickets[] = {
    FIELD(Tickets.Mode, 0, 1, Codec::Byte, 0),
    FIELD(Tickets.Amount, 1, 4, Codec::Bin, 2),
};

constexpr FieldSpec kPrintSpeed[] = {
    FIELD(PrintSpeed, 0, 1, Codec::Byte, 0),
};

// The display switch is true only when its byte is exactly 1.
constexpr FieldSpec kAdvertMsg[] = {
    FIELD(Advert.Display, 0, 1, Codec::Bool1, 0),
    FIELD(Advert.Data, 1, 64, Codec::Asc, 0),
};

// A password is an identifier: read unsigned.
constexpr FieldSpec kClerks[] = {
    FIELD(Clerks[i].PassWord, 0, 4, Codec::BinU, 0, ClerkCount, 18),
    FIELD(Clerks[i].Name, 4, 14, Codec::Asc, 0, ClerkCount, 18),
};

// The enable byte counts as true for any non-zero value, unlike the Bool1 switches.
constexpr FieldSpec kReportServer[] = {
    FIELD(ReportServer.Enabled, 0, 1, Codec::BoolNZ, 0),
    FIELD(ReportServer.LastSendZ, 1, 2, Codec::BinU, 0),
    FIELD(ReportServer.URL, 3, 64, Codec::Asc, 0),
    FIELD(ReportServer.AESKey, 67, 64, Codec::Asc, 0),
};

// Each address is held as dotted text in the data and as four raw bytes in the record.
constexpr FieldSpec kEthernet[] = {
    FIELD(Ethernet.Manual, 0, 1, Codec::Bool1, 0),
    FIELD(Ethernet.IP, 1, 4, Codec::Address, 0),
    FIELD(Ethernet.NetMask, 5, 4, Codec::Address, 0),
    FIELD(Ethernet.GateWay, 9, 4, Codec::Address, 0),
    FIELD(Ethernet.PrimaryDNS, 13, 4, Codec::Address, 0),
    FIELD(Ethernet.SecondaryDNS, 17, 4, Codec::Address, 0),
};

// The three card ranges are entries of 140 bytes; the digit range follows them.
#define CARD(member, offset, length, codec, decimals) \
    FIELD(CardDigits[i].member, offset, length, codec, decimals, CardRangeCount, 140)
// The three ranges take bytes 0 to 419 (3 × 140), and the digit range bytes follow at 420 and 421.
constexpr FieldSpec kCardDigit[] = {
    CARD(StartNum, 0, 33, Codec::Asc, 0),      CARD(EndNum, 33, 33, Codec::Asc, 0),
    CARD(CardLine1, 66, 33, Codec::Asc, 0),    CARD(CardLine2, 99, 33, Codec::Asc, 0),
    CARD(DisOrMarkUp, 132, 1, Codec::Byte, 0), CARD(PerOrValue, 133, 1, Codec::Byte, 0),
    CARD(Value, 134, 4, Codec::Bin, 2),        CARD(Line1Flag, 138, 1, Codec::Byte, 0),
    CARD(Line2Flag, 139, 1, Codec::Byte, 0),   FIELD(DigitsFrom, 420, 1, Codec::Byte, 0),
    FIELD(DigitsTo, 421, 1, Codec::Byte, 0),
};
#undef CARD

constexpr FieldSpec kInvoice[] = {
    FIELD(Invoice.Serials, 0, 1, Codec::Asc, 0),
    FIELD(Invoice.PriceOption, 1, 1, Codec::BinU, 0),
    FIELD(Invoice.Desc, 2, 30, Codec::Asc, 0),
};

// The mode byte comes first: the fields after it are stored only for the modes that use them.
// Baud rates, switches, way types and line counts are not amounts: read unsigned.
#define RS232(member, offset, length, codec, modes) \
    FIELD(Rs232.member, offset, length, codec, 0, 1, 0, modes)
// Only these four modes store a baud rate. Any other mode stores just the mode byte.
constexpr quint8 kBaudModes =
    ModeBit(rmScanner) | ModeBit(rmScale) | ModeBit(rmCardReader) | ModeBit(rmExPrinter);
// Offsets 5 and 6 mean different fields in different modes. The layout check tests overlap mode by
// mode and requires full coverage only for the external-printer mode, whose command ends the
// 21-byte sub-table.
constexpr FieldSpec kRs232[] = {
    FIELD(Rs232.Mode, 0, 1, Codec::Byte, 0),
    RS232(BaudRate, 1, 4, Codec::BinU, kBaudModes),
    RS232(ScannerCheckSum, 5, 1, Codec::BinU, ModeBit(rmScanner)),
    RS232(ScannerQtyBarcode, 6, 1, Codec::BinU, ModeBit(rmScanner)),
    RS232(ScaleWayType, 5, 1, Codec::ScaleWay, ModeBit(rmScale)),
    RS232(ExPrinterSpaceLine, 5, 1, Codec::BinU, ModeBit(rmExPrinter)),
    RS232(ExPrinterCommand, 6, 15, Codec::Asc, ModeBit(rmExPrinter)),
};
#undef RS232

// Two lists of FreshCodeSlots bytes, at 0 and 9. Full coverage ties FreshCodeSlots to 9.
constexpr FieldSpec kFreshCode[] = {
    FIELD(WeightFreshCode, 0, FreshCodeSlots, Codec::FreshCodes, 0),
    FIELD(PriceFreshCode, 9, FreshCodeSlots, Codec::FreshCodes, 0),
};

constexpr FieldSpec kEmail[] = {
    FIELD(Email.Enabled, 0, 1, Codec::BoolNZ, 0), FIELD(Email.AddrFrom, 1, 32, Codec::Asc, 0),
    FIELD(Email.AddrTo, 33, 32, Codec::Asc, 0),   FIELD(Email.UserID, 65, 32, Codec::Asc, 0),
    FIELD(Email.Passwd, 97, 32, Codec::Asc, 0),   FIELD(Email.URL, 129, 64, Codec::Asc, 0),
    FIELD(Email.Port, 193, 2, Codec::BinU, 0),
};

// The display darkness is a level, not an amount: read unsigned.
constexpr FieldSpec kOther[] = {
    FIELD(Other.ServiceDate, 0, 3, Codec::BcdDate, 0),
    FIELD(Other.ReceiptLimit, 3, 5, Codec::Bin, 2),
    FIELD(Other.ECRID, 8, 2, Codec::BinU, 0),
    FIELD(Other.LCDDark, 10, 1, Codec::BinU, 0),
};

#undef FIELD

// Pairs a page with its field rows. kLayouts must hold one entry per parameter page, in page
// order, because LayoutOf indexes it by page number.
struct PageLayout {
    TPageOption Page;
    std::span<const FieldSpec> Fields;
};

// In block order.
constexpr PageLayout kLayouts[] = {
    {poSystemFlags, kSystemFlags},
    {poHeadMsg, kHeadMsg},
    {poTaxRates, kTaxRates},
    {poTailMsgs, kTailMsgs},
    {poDiscounts, kDiscounts},
    {poTickets, kTickets},
    {poPrintSpeed, kPrintSpeed},
    {poAdvertMsg, kAdvertMsg},
    {poClerks, kClerks},
    {poReportServer, kReportServer},
    {poEthernet, kEthernet},
    {poCardDigit, kCardDigit},
    {poInvoice, kInvoice},
    {poRs232, kRs232},
    {poFreshCode, kFreshCode},
    {poEmail, kEmail},
    {poOther, kOther},
};

// A mode outside 0 to 7 drops every modal field, so only the fields with Modes 0, such as the mode
// byte, are packed or read.
constexpr bool IsPresent(const FieldSpec& f, int mode) {
    return f.Modes == 0 || (mode >= 0 && mode < 8 && ((f.Modes >> mode) & 1));
}

// The check-mask bits of all entries share one byte.
constexpr int ByteEntries(const FieldSpec& f) {
    // Check bits share one byte, so they count that byte once instead of once per entry.
    return f.Enc == Codec::Bit ? 1 : f.Count;
}

// Every field inside the sub-table, no two fields sharing a byte in any RS232 mode, and, for
// every mode that stores all its fields (all but the short RS232 modes), every byte used.
constexpr bool LayoutIsSound(std::span<const FieldSpec> fields, int length) {
    // 512 is the size of the used array below, so no longer sub-table can be checked.
    if (length <= 0 || length > 512) return false;
    bool modal = false;
    for (const FieldSpec& f : fields) {
        modal = modal || f.Modes != 0;
        // A Bit field must fit in one byte: at most 8 entries, no stride and a length of 1.
        if (f.Enc == Codec::Bit && (f.Count > 8 || f.Stride != 0 || f.Length != 1)) return false;
    }
    for (int mode = 0; mode < 8; ++mode) {
        std::array<int, 512> used{};
        for (const FieldSpec& f : fields) {
            if (!IsPresent(f, mode)) continue;
            for (int e = 0; e < ByteEntries(f); ++e)
                for (int b = 0; b < f.Length; ++b) {
                    const int pos = f.Offset + e * f.Stride + b;
                    // A byte outside the sub-table, or a byte claimed twice in the same mode,
                    // fails the check and so stops compilation.
                    if (pos < 0 || pos >= length || ++used[size_t(pos)] > 1) return false;
                }
        }
        // Full coverage is demanded of tables without modal fields and, for RS232, only of the
        // external-printer mode. The other modes leave bytes unused.
        if (!modal || mode == rmExPrinter)
            for (int b = 0; b < length; ++b)
                if (used[size_t(b)] != 1) return false;
    }
    return true;
}

constexpr bool AllLayoutsSound() {
    int page = poSystemFlags;
    for (const PageLayout& l : kLayouts) {
        // The page counter starts at poSystemFlags and must match each entry in turn, which
        // guarantees the index arithmetic in LayoutOf.
        if (l.Page != page++) return false;  // block order
        if (!LayoutIsSound(l.Fields, ParameterPageLengths[size_t(l.Page)])) return false;
    }
    // Also checks that the last layout is poOther, so no parameter page lacks a row.
    return page == poOther + 1;
}
static_assert(AllLayoutsSound(), "a parameter sub-table layout does not match its length");

// Valid only for parameter pages. The index is the page's distance from poSystemFlags.
std::span<const FieldSpec> LayoutOf(TPageOption page) {
    return kLayouts[page - poSystemFlags].Fields;
}

// ---- values of typed fields ----

template <typename T>
constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Integer members are widened to qint64, so Value receives one integer type whatever the member's
// width.
Value Fetch(const FieldRef& ref) {
    return std::visit(
        [](auto* field) -> Value {
            using T = std::remove_pointer_t<decltype(field)>;
            if constexpr (kIsInteger<T>)
                return Value(qint64(*field));
            else
                return Value(*field);
        },
        ref);
}

// Rejects non-numbers, infinities, fractions and values outside lo to hi. For example, 2.5 fails,
// and 300 fails for a quint8 range of 0 to 255.
bool WholeNumber(const Value& v, double lo, double hi, qint64& out, QString& why) {
    bool ok = false;
    const double d = v.toNumber(&ok);
    if (!ok || !std::isfinite(d) || d != std::trunc(d) || d < lo || d > hi) {
        why = FormatText(QStringLiteral("\"%s\" is not a whole number from %s to %s"),
                         {v.toText(), Value::numberText(lo), Value::numberText(hi)});
        return false;
    }
    out = qint64(d);
    return true;
}

bool StoreDate(const Value& v, Value& field, QString& why) {
    // Null or blank text clears the date rather than failing.
    if (v.isNull() || (v.isText() && v.toText().trimmed().isEmpty())) {
        field = Value();
        return true;
    }
    bool ok = false;
    const QDateTime dt = v.toDateTime(&ok);
    if (!ok) {
        why = FormatText(QStringLiteral("\"%s\" is not a date"), {v.toText()});
        return false;
    }
    field = Value(dt);
    return true;
}

// Converts by the member's C++ type, not by the codec. Booleans accept anything through toBool,
// doubles must be finite, texts take the text form, and Value members hold dates.
bool Assign(const FieldRef& ref, const Value& v, QString& why) {
    return std::visit(
        [&](auto* field) -> bool {
            using T = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<T, bool>) {
                *field = v.toBool();
            } else if constexpr (kIsInteger<T>) {
                qint64 n = 0;
                // The limits come from the member type. A quint8 field refuses 256 here before any
                // codec sees it.
                if (!WholeNumber(v, double(std::numeric_limits<T>::min()),
                                 double(std::numeric_limits<T>::max()), n, why))
                    return false;
                *field = T(n);
            } else if constexpr (std::is_same_v<T, double>) {
                bool ok = false;
                const double d = v.toNumber(&ok);
                if (!ok || !std::isfinite(d)) {
                    why = FormatText(QStringLiteral("\"%s\" is not a number"), {v.toText()});
                    return false;
                }
                *field = d;
            } else if constexpr (std::is_same_v<T, QString>) {
                *field = v.toText();
            } else {
                return StoreDate(v, *field, why);
            }
            return true;
        },
        ref);
}

// Reports the member's kind for the field list; Value members count as dates.
TParamKind KindOf(const FieldRef& ref) {
    return std::visit(
        [](auto* field) {
            using T = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<T, bool>)
                return TParamKind::Bool;
            else if constexpr (kIsInteger<T>)
                return TParamKind::Integer;
            else if constexpr (std::is_same_v<T, double>)
                return TParamKind::Number;
            else if constexpr (std::is_same_v<T, QString>)
                return TParamKind::Text;
            else
                return TParamKind::Date;
        },
        ref);
}

// Substitutes the entry number. For example, "Clerks[i].Name" with entry 3 becomes
// "Clerks[3].Name", and names without "[i]" stay unchanged.
QString EntryName(const FieldSpec& f, int entry) {
    QString name = QLatin1String(f.Name);
    return name.replace(QLatin1String("[i]"),
                        QLatin1Char('[') + QString::number(entry) + QLatin1Char(']'));
}

// ---- packing ----

quint8 LowByte(qint64 n) {
    return quint8(n & 0xFF);
}

bool EncodeBin(const Value& v, const FieldSpec& f, QByteArray& rec, int pos, QString& why) {
    int at = pos;
    // at is a copy, so the caller's pos is left unchanged whatever DataToBuf does with it.
    if (Encoder().DataToBuf(dtBIN, v, rec, at, f.Length, f.Decimals)) return true;
    why = FormatText(QStringLiteral("%s does not fit in %d bytes with %d decimals"),
                     {v.toText(), f.Length, f.Decimals});
    return false;
}

// Amounts keep their sign in the top bit; a negative one leaves the first byte to the sign
// (AmountFits, the rule the grid records follow too).
bool PackSigned(const Value& v, const FieldSpec& f, QByteArray& rec, int pos, QString& why) {
    bool ok = false;
    const double d = v.toNumber(&ok);
    // The AmountFits check runs before encoding, so a negative amount whose magnitude needs the
    // sign byte is refused with a message instead of being written.
    if (!ok || !AmountFits(d, f.Length, f.Decimals)) {
        why = FormatText(QStringLiteral("%s does not fit in %d bytes with %d decimals"),
                         {v.toText(), f.Length, f.Decimals});
        return false;
    }
    return EncodeBin(v, f, rec, pos, why);
}

bool PackUnsigned(const Value& v, const FieldSpec& f, QByteArray& rec, int pos, QString& why) {
    qint64 n = 0;
    // The largest unsigned value the bytes hold: 255 for one byte, 65535 for two, 4294967295 for
    // four.
    const double top = std::ldexp(1.0, 8 * f.Length) - 1;
    if (!WholeNumber(v, 0, top, n, why)) return false;
    // ParseOne maps the stored 3 back to 0, so 0 survives a round trip.
    if (f.Enc == Codec::ScaleWay && n == 0) n = 3;  // the register's "none"
    return EncodeBin(Value(n), f, rec, pos, why);
}

bool PackFlags(const Value& v, const FieldSpec& f, QByteArray& rec, int pos, QString& why) {
    qint64 n = 0;
    // Both signed and unsigned 32-bit ranges are accepted, so a negative GeneralFlag packs. The
    // mask then keeps only the field's bytes; for example, -1 with a length of 2 stores 0xFFFF.
    if (!WholeNumber(v, std::numeric_limits<qint32>::min(), std::numeric_limits<quint32>::max(), n,
                     why))
        return false;
    const quint64 mask = (quint64(1) << (8 * f.Length)) - 1;
    return EncodeBin(Value(qint64(quint64(n) & mask)), f, rec, pos, why);
}

bool PackAddress(const Value& v, QByteArray& rec, int pos, QString& why) {
    std::array<quint8, 4> bytes{};
    // Empty text gives four zero bytes.
    if (!ParseAddress(v.toText(), bytes, &why)) return false;
    for (int k = 0; k < 4; ++k) rec[pos + k] = char(bytes[size_t(k)]);
    return true;
}

bool PackFreshCodes(const Value& v, QByteArray& rec, int pos, QString& why) {
    QList<int> codes;
    if (!ParseFreshCodes(v.toText(), codes, &why)) return false;
    // Unused slots are filled with spaces by FreshCodeBytes.
    rec.replace(pos, FreshCodeSlots, FreshCodeBytes(codes));
    return true;
}

bool PackOne(const FieldSpec& f, int entry, const Value& v, QByteArray& rec, int pos,
             QString& why) {
    switch (f.Enc) {
        case Codec::Byte: {
            qint64 n = 0;
            // A wide range is accepted but only the low byte is stored. For example, 300 is
            // written as 44 and read back as 44.
            if (!WholeNumber(v, std::numeric_limits<qint32>::min(),
                             std::numeric_limits<quint32>::max(), n, why))
                return false;
            rec[pos] = char(LowByte(n));
            return true;
        }
        case Codec::Bin:
            return PackSigned(v, f, rec, pos, why);
        case Codec::BinU:
        case Codec::ScaleWay:
            return PackUnsigned(v, f, rec, pos, why);
        case Codec::Flags:
            return PackFlags(v, f, rec, pos, why);
        case Codec::Asc: {
            int at = pos;
            if (Encoder().DataToBuf(dtASC, Value(v.toText()), rec, at, f.Length, 0)) return true;
            why = QStringLiteral("the text cannot be encoded");
            return false;
        }
        case Codec::Bool1:
        case Codec::BoolNZ:
            // Bool1 and BoolNZ write alike; they differ only when read.
            rec[pos] = char(IfThen(v.toBool(), 1, 0));
            return true;
        case Codec::Bit:
            // The bit is only ever set, never cleared, so this relies on the record being
            // zero-filled before packing.
            if (v.toBool()) rec[pos] = char(quint8(rec.at(pos)) | (1u << entry));
            return true;
        case Codec::Address:
            return PackAddress(v, rec, pos, why);
        case Codec::FreshCodes:
            return PackFreshCodes(v, rec, pos, why);
        case Codec::BcdDate: {
            const auto bytes = ServiceDateBytes(v);
            for (int k = 0; k < 3; ++k) rec[pos + k] = char(bytes[size_t(k)]);
            return true;
        }
    }
    // Reached only for a codec value outside the enumeration.
    return false;
}

// Writes one sub-table into rec from byte `base` on; rec is zero-filled and long enough.
bool PackPage(const TParameterData& data, TPageOption page, QByteArray& rec, int base,
              QString& error) {
    auto& mutableData = const_cast<TParameterData&>(data);  // the locators only read here
    for (const FieldSpec& f : LayoutOf(page)) {
        // Fields absent in the current mode keep the zero bytes of the fresh record.
        if (!IsPresent(f, data.Rs232.Mode)) continue;
        for (int e = 0; e < f.Count; ++e) {
            QString why;
            const Value v = Fetch(f.Locate(mutableData, e));
            if (!PackOne(f, e, v, rec, base + f.Offset + e * f.Stride, why)) {
                error = EntryName(f, e) + QStringLiteral(": ") + why;
                return false;
            }
        }
    }
    return true;
}

// ---- parsing ----

bool ParseOne(const FieldSpec& f, int entry, const QByteArray& rec, int pos, Value& v) {
    // The first byte is read once for the one-byte codecs. pos is always inside rec because
    // SubTable returns the full sub-table length.
    const quint8 byte = quint8(rec.at(pos));
    bool ok = true;
    int at = pos;
    switch (f.Enc) {
        case Codec::Byte:
            v = Value(int(byte));
            break;
        case Codec::Bin:
            v = Encoder().BufToData(dtBIN, rec, at, f.Length, f.Decimals, false, &ok);
            break;
        case Codec::BinU:
        case Codec::Flags:
            v = Encoder().BufToData(dtBIN, rec, at, f.Length, f.Decimals, true, &ok);
            break;
        case Codec::ScaleWay:
            // Any byte other than 1 or 2, including the stored 3, reads as 0.
            v = Value(byte == 1 || byte == 2 ? int(byte) : 0);  // the register's 3 means none
            break;
        case Codec::Asc:
            v = Encoder().BufToData(dtASC, rec, at, f.Length, 0, false, &ok);
            break;
        case Codec::Bool1:
            v = Value(byte == 1);
            break;
        case Codec::BoolNZ:
            v = Value(byte != 0);
            break;
        case Codec::Bit:
            // Each entry takes its own bit of the shared byte, with entry 0 as the lowest bit.
            v = Value(((byte >> entry) & 1) != 0);
            break;
        case Codec::Address:
            v = Encoder().BufToData(dtIP, rec, at, 4, 0, false, &ok);
            break;
        case Codec::FreshCodes:
            // Only the field's own bytes are passed, so reading stops at the field's end.
            v = Value(FreshCodesFromBytes(rec.mid(pos, f.Length)));
            break;
        case Codec::BcdDate:
            v = ServiceDateFromBytes({byte, quint8(rec.at(pos + 1)), quint8(rec.at(pos + 2))});
            break;
    }
    return ok;
}

// A signed amount that packing would refuse (its magnitude reaching into the sign byte of a
// negative one) is no value of the table.
bool Packable(const FieldSpec& f, const Value& v, QString& why) {
    // Only signed amounts are checked. Every other codec reads back only what it can write again.
    if (f.Enc != Codec::Bin || AmountFits(v.toNumber(), f.Length, f.Decimals)) return true;
    why = FormatText(QStringLiteral("the register holds %s, which does not fit in %d bytes with "
                                    "%d decimals"),
                     {v.toText(), f.Length, f.Decimals});
    return false;
}

// Reads one sub-table from rec, which holds exactly its bytes.
bool ParsePage(TParameterData& data, TPageOption page, const QByteArray& rec, QString& error) {
    for (const FieldSpec& f : LayoutOf(page)) {
        if (!IsPresent(f, data.Rs232.Mode)) continue;  // the mode byte is read before these
        for (int e = 0; e < f.Count; ++e) {
            QString why;
            Value v;
            // The position formula matches PackPage, so each field is read from where it was
            // written.
            if (!ParseOne(f, e, rec, f.Offset + e * f.Stride, v)) {
                why = QStringLiteral("the bytes cannot be decoded");
            } else if (!Packable(f, v, why)) {
                // Read in, such an amount could never be packed again, and the page and its
                // data file with it (an unwritten table's FF bytes give one).
            } else if (Assign(f.Locate(data, e), v, why)) {
                continue;
            }
            error = EntryName(f, e) + QStringLiteral(": ") + why;
            return false;
        }
    }
    return true;
}

// The sub-table's bytes from `start`, zero where the buffer has none.
QByteArray SubTable(const QByteArray& buffer, int start, int length) {
    // For example, a 100-byte buffer with start 90 and length 21 copies 10 bytes and leaves 11
    // zeros. A start beyond the buffer yields all zeros.
    QByteArray rec(length, '\0');
    if (start < buffer.size()) {
        const int have = int(std::min<qsizetype>(length, buffer.size() - start));
        std::memcpy(rec.data(), buffer.constData() + start, size_t(have));
    }
    return rec;
}

// These two are read only when the buffer reaches them.
bool SkippedWhenAbsent(TPageOption page) {
    // Every other sub-table is read even past the buffer's end, as zeros.
    return page == poInvoice || page == poFreshCode;
}

// ---- names ----

struct NamedField {
    // Points into the constexpr tables, which live for the whole program.
    const FieldSpec* Spec;
    int Entry;
};

struct FieldIndex {
    QList<TParamFieldInfo> Infos;
    QHash<QString, NamedField> ByName;
};

const FieldIndex& Index() {
    // Built once, on the first call, from the same rows that packing uses, so the names and
    // offsets always match the layout. probe serves only to learn each member's type.
    static const FieldIndex index = [] {
        FieldIndex idx;
        TParameterData probe;
        for (const PageLayout& l : kLayouts)
            for (const FieldSpec& f : l.Fields)
                for (int e = 0; e < f.Count; ++e) {
                    const QString name = EntryName(f, e);
                    // This offset is relative to the sub-table, not to the whole block.
                    const int offset = f.Offset + e * f.Stride;
                    idx.Infos.append(
                        {name, l.Page, offset, f.Length, KindOf(f.Locate(probe, e)), f.Decimals});
                    idx.ByName.insert(name, {&f, e});
                }
        return idx;
    }();
    return index;
}

}  // namespace

// ---- free helpers ----

const TParamFlag* FindParameterFlag(const QString& checkBox) {
    // Linear search by check-box name. Returns nullptr when no flag matches.
    for (const TParamFlag& flag : ParameterFlags)
        if (checkBox == QLatin1String(flag.CheckBox)) return &flag;
    return nullptr;
}

bool ParseAddress(const QString& text, std::array<quint8, 4>& bytes, QString* error) {
    // The bytes are cleared first, so a failure or empty text leaves 0.0.0.0.
    bytes = {};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return true;
    const QStringList parts = trimmed.split(QLatin1Char('.'));
    bool good = parts.size() == 4;
    for (int k = 0; good && k < 4; ++k) {
        const QString part = parts.at(k).trimmed();
        const int n = part.toInt(&good);
        good = good && !part.isEmpty() && part.size() <= 3 && IsAllDigits(part) && n <= 255;
        if (good) bytes[size_t(k)] = quint8(n);
    }
    if (good) return true;
    bytes = {};
    if (error)
        *error = FormatText(
            QStringLiteral("\"%s\" is not an address of four numbers from 0 to 255"), {text});
    return false;
}

bool ParseFreshCodes(const QString& list, QList<int>& codes, QString* error) {
    codes.clear();
    // Empty items are skipped, so "21,,29" gives two codes. Duplicates are kept.
    for (const QString& item : list.split(QLatin1Char(','))) {
        const QString code = item.trimmed();
        if (code.isEmpty()) continue;
        const bool good = code.size() == 2 && code.at(0) == QLatin1Char('2') &&
                          code.at(1) >= QLatin1Char('1') && code.at(1) <= QLatin1Char('9');
        QString why;
        if (!good)
            why = FormatText(QStringLiteral("\"%s\" is not a fresh-produce code from 21 to 29"),
                             {code});
        else if (codes.size() == FreshCodeSlots)
            why = FormatText(QStringLiteral("more than %d codes"), {FreshCodeSlots});
        if (!why.isEmpty()) {
            codes.clear();
            if (error) *error = why;
            return false;
        }
        // The second digit is added to 20, so "23" becomes 23.
        codes.append(code.at(1).unicode() - '0' + 20);
    }
    return true;
}

QByteArray FreshCodeBytes(const QList<int>& codes) {
    QByteArray bytes(FreshCodeSlots, ' ');
    for (int k = 0; k < FreshCodeSlots && k < codes.size(); ++k)
        bytes[k] = char('0' + codes.at(k) % 10);
    return bytes;
}

QString FreshCodesFromBytes(const QByteArray& bytes) {
    int at = 0;
    const QString text =
        Encoder().BufToData(dtASC, bytes, at, FreshCodeSlots, 0).toText().trimmed();
    QStringList codes;
    for (const QChar c : text)
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) codes.append(QStringLiteral("2") + c);
    return codes.join(QLatin1Char(','));
}

std::array<quint8, 3> ServiceDateBytes(const Value& date) {
    // An empty date edit gives a date before year 1: stored like no date.
    if (date.isNull()) return {0, 0, 0};
    const QDate d = date.toDateTime().date();
    // Invalid dates and dates before year 1 are stored as three zero bytes.
    if (!d.isValid() || d.year() < 1) return {0, 0, 0};
    // The year is stored as its offset from 2000.
    return {IntToBCDByte(d.year() - 2000), IntToBCDByte(d.month()), IntToBCDByte(d.day())};
}

Value ServiceDateFromBytes(const std::array<quint8, 3>& bytes) {
    // Each byte is read as two digits; a byte that is not two decimal digits counts as 0.
    auto digits = [](quint8 b) {
        bool ok = false;
        // The byte is printed as two hexadecimal digits and read as decimal. For example, 0x25
        // reads as 25, while 0x2A gives "2a", which fails and counts as 0.
        const int n = QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toInt(&ok, 10);
        return ok ? n : 0;
    };
    const int year = 2000 + digits(bytes[0]);
    const int month = digits(bytes[1]);
    const int day = digits(bytes[2]);
    // Three zero bytes give year 2000, month 0, which is invalid and returns null, so no date
    // survives a round trip.
    if (!QDate::isValid(year, month, day)) return Value();
    return Value(QDateTime(QDate(year, month, day), QTime(0, 0)));
}

int ParameterRecordLength(TPageOption page, int tableSize) {
    if (IsParameterPage(page)) return ParameterPageLengths[size_t(page)];
    // The whole block is at least ParameterBlockLength bytes, or longer when the table is larger.
    // The extra bytes stay zero.
    if (page == poAllData) return std::max(tableSize, ParameterBlockLength);
    return 0;
}

bool PackParameter(const TParameterData& data, TPageOption page, int tableSize, QByteArray& record,
                   QString* error) {
    // Pages that are neither a parameter page nor all data get an empty record and succeed with
    // nothing written.
    record = QByteArray(ParameterRecordLength(page, tableSize), '\0');
    QString why;
    bool good = true;
    if (IsParameterPage(page)) {
        good = PackPage(data, page, record, 0, why);
    } else if (page == poAllData) {
        for (const PageLayout& l : kLayouts)
            if (!(good = PackPage(data, l.Page, record, ParameterPageOffset(l.Page), why))) break;
    }
    if (!good && error) *error = why;
    return good;
}

bool ParseParameter(TParameterData& data, TPageOption page, const QByteArray& buffer,
                    QString* error) {
    QString why;
    for (const PageLayout& l : kLayouts) {
        if (page != poAllData && page != l.Page) continue;
        // Every sub-table is read at its own place, so a short one never shifts the next.
        const int start = page == poAllData ? ParameterPageOffset(l.Page) : 0;
        // Invoice and fresh-code data are left as they were when the buffer ends before them.
        // Other sub-tables are parsed from zeros.
        if (SkippedWhenAbsent(l.Page) && start >= buffer.size()) continue;
        const QByteArray rec = SubTable(buffer, start, ParameterPageLengths[size_t(l.Page)]);
        if (!ParsePage(data, l.Page, rec, why)) {
            if (error) *error = why;
            return false;
        }
    }
    return true;
}

TParameterData DefaultParameterData() {
    TParameterData d;
    // Defaults that differ from the members' initial values. The rest pack as zero.
    d.PrintSpeed = 1;
    d.Tickets.Mode = 1;
    for (TCardDigit& card : d.CardDigits) {
        card.Line1Flag = card.Line2Flag = 1;
        card.DisOrMarkUp = card.PerOrValue = 1;
    }
    for (QString* address : {&d.Ethernet.IP, &d.Ethernet.NetMask, &d.Ethernet.GateWay,
                             &d.Ethernet.PrimaryDNS, &d.Ethernet.SecondaryDNS})
        *address = QStringLiteral("0.0.0.0");
    d.Invoice.PriceOption = 1;
    d.Rs232.BaudRate = 1200;  // what the page stores when no rate is chosen
    d.WeightFreshCode = QStringLiteral("29");
    d.PriceFreshCode = QStringLiteral("21");
    d.Other.ECRID = 1;
    return d;
}

QByteArray DefaultParameterBlock(int length) {
    QByteArray block;
    QString error;
    // Packs the defaults as a whole block sized by length. A failure throws instead of returning a
    // partial block.
    if (!PackParameter(DefaultParameterData(), poAllData, length, block, &error))
        throw KelvorError(QStringLiteral("Default parameter block: ") +
                          error);  // never: fixed data
    return block;
}

// ---- TParameterData ----

const QList<TParamFieldInfo>& TParameterData::Fields() {
    return Index().Infos;
}

bool TParameterData::HasField(const QString& name) {
    return Index().ByName.contains(name);
}

Value TParameterData::FieldValue(const QString& name, bool* found) const {
    const auto it = Index().ByName.constFind(name);
    // found is set before the lookup result is used, so callers can tell a missing field from a
    // null value.
    if (found) *found = it != Index().ByName.cend();
    if (it == Index().ByName.cend()) return Value();
    return Fetch(it->Spec->Locate(const_cast<TParameterData&>(*this), it->Entry));
}

bool TParameterData::SetFieldValue(const QString& name, const Value& value, QString* error) {
    const auto it = Index().ByName.constFind(name);
    QString why;
    // The error carries the field name as a prefix in both failure cases. On failure the member is
    // not assigned.
    if (it == Index().ByName.cend())
        why = FormatText(QStringLiteral("%s: no such parameter field"), {name});
    else if (!Assign(it->Spec->Locate(*this, it->Entry), value, why))
        why = name + QStringLiteral(": ") + why;
    if (!why.isEmpty() && error) *error = why;
    return why.isEmpty();
}

bool TParameterData::FlagBit(const TParamFlag& flag) const {
    const quint32 bits =
        flag.SysFlagByte < 0 ? quint32(GeneralFlag) : SysFlags[size_t(flag.SysFlagByte)];
    return ((bits >> flag.Bit) & 1) != 0;
}

void TParameterData::SetFlagBit(const TParamFlag& flag, bool on) {
    const quint32 mask = 1u << flag.Bit;
    if (flag.SysFlagByte < 0) {
        // GeneralFlag is handled as unsigned while the bit is set or cleared, so the top bit can
        // be changed too.
        GeneralFlag = qint32(on ? quint32(GeneralFlag) | mask : quint32(GeneralFlag) & ~mask);
    } else {
        quint8& byte = SysFlags[size_t(flag.SysFlagByte)];
        byte = quint8(on ? byte | mask : byte & ~mask);
    }
}

// ---- TParameter ----

int TParameter::RecordLength() const {
    // Depends on Page and on the table's length from DbLength.
    return ParameterRecordLength(Page, DbLength());
}

void TParameter::LoadDefaults() {
    // Only the TParameterData part is replaced; TParameter's own members, such as Page, keep their
    // values.
    static_cast<TParameterData&>(*this) = DefaultParameterData();
}

bool TParameter::Execute() {
    QString error;
    try {
        // Packs into FBuffer and posts its size. A packing failure or an exception falls through
        // to the log.
        if (PackParameter(*this, Page, DbLength(), FBuffer, &error))
            return Post(int(FBuffer.size()));
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    WriteLog(QStringLiteral("Paramter Execute Error,") + error, 0);
    return false;
}

bool TParameter::UnExecute(const QByteArray& Buffer) {
    m_lastError.clear();
    QString error;
    try {
        // Read into a copy: a table refused halfway leaves every field as it was.
        TParameterData read = *this;
        if (ParseParameter(read, Page, Buffer, &error)) {
            // The parsed copy is moved in only after every requested sub-table has been read.
            static_cast<TParameterData&>(*this) = std::move(read);
            return true;
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // The reason is kept in m_lastError as well as logged. It is cleared on entry, so it describes
    // only the last call.
    m_lastError = error;
    WriteLog(QStringLiteral("Paramter UnExecute Error,") + error, 0);
    return false;
}

void RegisterParameterClass() {
    // Registers a factory so that the registry can create TParameter by its class name.
    RegisterDbClass(QStringLiteral("TParameter"),
                    []() -> std::unique_ptr<TDbClass> { return std::make_unique<TParameter>(); });
}
