#pragma once

#include <array>

#include <QByteArray>
#include <QList>
#include <QString>

#include "Value.h"
#include "ccsType.h"
#include "uDbClass.h"

// The register's seventeen parameter tables. Each goes to and from the register as one
// fixed-length record (a sub-table); laid end to end they form the whole parameter block
// that the parameter file, the whole-data file and the SD-card file hold.

// Byte length of each sub-table by page option: 0 from poNULL to poLogo, the whole block for
// poAllData. The block has the same layout for every machine type.
inline constexpr std::array<int, PageOptionCount> ParameterPageLengths = {
    0,
    0,
    0,
    0,
    0,
    0,  // poNULL .. poLogo: not parameter tables
    18,
    266,
    10,
    295,
    16,
    5,
    1,
    65,
    288,
    131,  // poSystemFlags .. poReportServer
    21,
    422,
    32,
    21,
    18,
    195,
    11,                    // poEthernet .. poOther
    ParameterBlockLength,  // poAllData
};

constexpr bool IsParameterPage(TPageOption page) {
    return page >= poSystemFlags && page <= poOther;
}

// Where a sub-table starts inside the whole block (0 for anything but a sub-table).
constexpr int ParameterPageOffset(TPageOption page) {
    if (!IsParameterPage(page)) return 0;
    int offset = 0;
    for (int p = poSystemFlags; p < page; ++p) offset += ParameterPageLengths[size_t(p)];
    return offset;
}

constexpr int SumOfParameterPages() {
    int sum = 0;
    for (int p = poSystemFlags; p <= poOther; ++p) sum += ParameterPageLengths[size_t(p)];
    return sum;
}

static_assert(ParameterPageLengths[poSystemFlags] == 18 && ParameterPageLengths[poHeadMsg] == 266 &&
              ParameterPageLengths[poTaxRates] == 10 && ParameterPageLengths[poTailMsgs] == 295 &&
              ParameterPageLengths[poDiscounts] == 16 && ParameterPageLengths[poTickets] == 5 &&
              ParameterPageLengths[poPrintSpeed] == 1 && ParameterPageLengths[poAdvertMsg] == 65 &&
              ParameterPageLengths[poClerks] == 288 &&
              ParameterPageLengths[poReportServer] == 131 &&
              ParameterPageLengths[poEthernet] == 21 && ParameterPageLengths[poCardDigit] == 422 &&
              ParameterPageLengths[poInvoice] == 32 && ParameterPageLengths[poRs232] == 21 &&
              ParameterPageLengths[poFreshCode] == 18 && ParameterPageLengths[poEmail] == 195 &&
              ParameterPageLengths[poOther] == 11);
static_assert(SumOfParameterPages() == ParameterBlockLength && ParameterBlockLength == 1815);
static_assert(ParameterPageLengths[poAllData] == SumOfParameterPages());
static_assert(ParameterPageOffset(poHeadMsg) == 18 && ParameterPageOffset(poClerks) == 676 &&
              ParameterPageOffset(poInvoice) == 1538 && ParameterPageOffset(poFreshCode) == 1591 &&
              ParameterPageOffset(poOther) == 1804);

// Upload and download command of a sub-table; both 0 for anything else (the whole block has
// no command: it only goes to files and SD cards).
struct TParamCommandPair {
    quint16 UpLoad = 0;
    quint16 DownLoad = 0;
};

constexpr TParamCommandPair ParameterCommands(TPageOption page) {
    // The register numbers its tables; uploads are 0xA000 plus the number, downloads 0x6000.
    constexpr std::array<quint16, poOther - poSystemFlags + 1> kTableNumber = {
        0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x13,  // poSystemFlags .. poClerks
        0x16, 0x17, 0x18, 0x1D, 0x1C, 0x21, 0x20, 0x14,        // poReportServer .. poOther
    };
    if (!IsParameterPage(page)) return {};
    const quint16 n = kTableNumber[size_t(page - poSystemFlags)];
    return {quint16(0xA000 | n), quint16(0x6000 | n)};
}

// The device on the register's RS232 port (the byte stored in TRS232::Mode).
enum TRs232Mode : quint8 {
    rmScanner = 0,
    rmScale = 1,
    rmDisplayer = 2,
    rmCardReader = 3,
    rmExPrinter = 4,
};

inline constexpr int SysFlagByteCount = 4;
inline constexpr int HeadLineCount = 8;
inline constexpr int ParamTaxRateCount = 5;
inline constexpr int TailLineCount = 6;
inline constexpr int ClerkCount = 16;
inline constexpr int CardRangeCount = 3;
// Fresh-produce barcode prefixes: 21 to 29, at most nine per list.
inline constexpr int FreshCodeSlots = 9;

struct THeader {
    QString Data;
    bool Check = false;  // the line's "HeadCheck" mark
};

struct TTail {
    QString Data;
    quint8 PrintType = 0;  // 0 no print, 1 print, 2 double height
};

struct TDisCounts {
    double MPRate = 0;     // "-%"
    double PPRate = 0;     // "+%"
    double Discount = 0;   // "-"
    double SurCharge = 0;  // "+"
};

struct TTickets {
    quint8 Mode = 0;  // 1 "Deable", 2 "Fixed", 3 "Free"
    double Amount = 0;
};

struct TAdvert {
    bool Display = false;
    QString Data;
};

struct TClerk {
    quint32 PassWord = 0;  // up to six digits
    QString Name;
};

struct TReportServer {
    bool Enabled = false;
    quint16 LastSendZ = 0;
    QString URL;
    QString AESKey;
};

// Addresses in dotted form; an empty text stands for 0.0.0.0.
struct TEthernet {
    bool Manual = false;  // fixed address; false: DHCP
    QString IP;
    QString NetMask;
    QString GateWay;
    QString PrimaryDNS;
    QString SecondaryDNS;
};

struct TCardDigit {
    QString StartNum;  // up to 32 digits
    QString EndNum;
    qint32 Line1Flag = 0;  // 1 no print, 2 print, 3 double height
    QString CardLine1;
    qint32 Line2Flag = 0;
    QString CardLine2;
    qint32 DisOrMarkUp = 0;  // 1 "Sub-", 2 "Sub+", 3 "Item-", 4 "Item+"
    qint32 PerOrValue = 0;   // 1 "Percent", 2 "Amount"
    double Value = 0;
};

struct TInvoice {
    QString Serials;         // only its first character is stored
    quint8 PriceOption = 0;  // 1 "No Tax Price", 2 "Tax Price"
    QString Desc;
};

struct TRS232 {
    quint8 Mode = 0;  // TRs232Mode; the fields below are stored only for the modes using them
    quint32 BaudRate = 0;
    quint8 ScannerCheckSum = 0;
    quint8 ScannerQtyBarcode = 0;
    quint8 ScaleWayType = 0;  // 0 to 2
    quint8 ExPrinterSpaceLine = 0;
    QString ExPrinterCommand;  // hexadecimal byte pairs separated by blanks
};

struct TEmail {
    bool Enabled = false;
    QString AddrFrom;
    QString AddrTo;
    QString UserID;
    QString Passwd;
    QString URL;
    qint32 Port = 0;
};

struct TOther {
    ::Value ServiceDate;  // a date, or null when no service date is set
    double ReceiptLimit = 0;
    quint16 ECRID = 0;   // register number 1 to 99
    quint8 LCDDark = 0;  // 0 to 9
};

// What a named field holds, for the controls that edit it.
enum class TParamKind { Bool, Integer, Number, Text, Date };

struct TParamFieldInfo {
    QString Name;      // e.g. "SaleQtyDesc", "HeadMsgs[7].Check", "Rs232.BaudRate"
    TPageOption Page;  // the sub-table that holds it
    int Offset;        // in the sub-table
    int Length;        // bytes
    TParamKind Kind;
    int Decimals;
};

// A flag bit that the parameter page shows as a check box. SysFlagByte is 0 to 3 for a bit
// of SysFlags and -1 for a bit of GeneralFlag.
struct TParamFlag {
    const char* CheckBox;
    int SysFlagByte;
    int Bit;
    const char* Caption;  // the check box's default caption
};

inline constexpr std::array<TParamFlag, 18> ParameterFlags = {{
    {"Flag05", 0, 5, "USEQTYBARCODE"},
    {"Flag32", 3, 2, "CUSTNUMBER_Mandatory"},
    {"Flag33", 3, 3, "RegSaleDisplay6Lines"},
    {"Flag34", 3, 4, "RestauRan"},
    {"Flag40", -1, 0, "USEMONTHDEPREP"},
    {"Flag41", -1, 1, "NOT PRINT VAT"},
    {"Flag42", -1, 2, "MUSTINPUTPLUQTY"},
    {"Flag43", -1, 3, "INPUT_DEFAULT_NODOT"},
    {"Flag44", -1, 4, "CLERK_AUTO_LOGOUT"},
    {"Flag45", -1, 5, "PRINTSALEQTY_COUNT"},
    {"Flag46", -1, 6, "DISABLEKEYTONE"},
    {"Flag48", -1, 8, "GENERAL_FLAG_128"},
    {"Flag49", -1, 9, "GENERAL_FLAG_256"},
    {"Flag410", -1, 10, "ZREP_AUTOCONFIRM"},
    {"Flag411", -1, 11, "INSTANTCOMMENT_CLEAR"},
    {"Flag412", -1, 12, "PrintEach6Lines"},
    {"Flag413", -1, 13, "PRINTTER SIZE_2INCH"},
    {"Flag414", -1, 14, "CUT PAPER"},
}};

// Null for a name that is not a flag check box.
const TParamFlag* FindParameterFlag(const QString& checkBox);

// Every parameter value, in typed fields. Packing and parsing walk one descriptor table per
// sub-table; the same tables give each field a stable name for access by name.
struct TParameterData {
    std::array<quint8, SysFlagByteCount> SysFlags{};
    qint32 GeneralFlag = 0;  // bits 0 to 15 are stored
    QString SaleQtyDesc;
    QString CusVatNum;  // nine digits
    std::array<THeader, HeadLineCount> HeadMsgs{};
    std::array<double, ParamTaxRateCount> TaxRates{};  // rates A to E
    quint8 TailSpaceLines = 0;
    std::array<TTail, TailLineCount> TailMsgs{};
    TDisCounts DisCounts;
    TTickets Tickets;
    quint8 PrintSpeed = 0;  // 1 to 9
    TAdvert Advert;
    std::array<TClerk, ClerkCount> Clerks{};
    TReportServer ReportServer;
    TEthernet Ethernet;
    quint8 DigitsFrom = 0;  // card digit range, 0 to 32
    quint8 DigitsTo = 0;
    std::array<TCardDigit, CardRangeCount> CardDigits{};
    TInvoice Invoice;
    TRS232 Rs232;
    TEmail Email;
    TOther Other;
    QString WeightFreshCode;  // comma-separated prefixes, e.g. "21,25,28"
    QString PriceFreshCode;

    // Every named field in block order.
    static const QList<TParamFieldInfo>& Fields();
    static bool HasField(const QString& name);
    // Null with *found false for an unknown name.
    ::Value FieldValue(const QString& name, bool* found = nullptr) const;
    // False, leaving the field as it was, for an unknown name or a value the field cannot
    // hold (not a number, not a whole number in the field's range, not a date).
    bool SetFieldValue(const QString& name, const ::Value& value, QString* error = nullptr);

    bool FlagBit(const TParamFlag& flag) const;
    void SetFlagBit(const TParamFlag& flag, bool on);
};

// The fields of a fresh data set, exactly as DefaultParameterBlock() reads back: zero and
// empty everywhere, except where a zero is no choice of the parameter page (print speed 1,
// register number 1, ticket mode 1, price option 1, card choices 1, baud rate 1200 as the page
// stores an unchosen rate, addresses 0.0.0.0, and weight code 29 and price code 21 as the page
// starts, since it refuses an empty list). The RS232 port is 0, the scanner.
TParameterData DefaultParameterData();
// The default fields packed as the whole block, zero-padded to max(length, 1815) bytes.
QByteArray DefaultParameterBlock(int length = ParameterBlockLength);

// Length of the record packed for a page: the sub-table's length, for poAllData the larger of
// the configured table size and the block's 1815 bytes, 0 for the pages that are not
// parameter tables.
int ParameterRecordLength(TPageOption page, int tableSize);
// Packs a page into a fresh zero-filled record of ParameterRecordLength bytes. False, with a
// text naming the field in *error, when a field cannot be encoded.
bool PackParameter(const TParameterData& data, TPageOption page, int tableSize, QByteArray& record,
                   QString* error = nullptr);
// Parses a page from the start of buffer. Bytes beyond the buffer's end read as 0, except that
// the invoice and fresh-code sub-tables are left as they were when the buffer ends before
// them; every sub-table of the block is read at its own offset all the same.
bool ParseParameter(TParameterData& data, TPageOption page, const QByteArray& buffer,
                    QString* error = nullptr);

// "192.168.1.100" -> C0 A8 01 64; an empty or blank text gives 0.0.0.0. False with a reason
// unless the text is four dot-separated numbers from 0 to 255.
bool ParseAddress(const QString& text, std::array<quint8, 4>& bytes, QString* error = nullptr);
// "21, 25,28" -> 21, 25, 28. Blanks around codes and empty items are ignored. False with a
// reason for a code other than 21 to 29 or more than nine codes.
bool ParseFreshCodes(const QString& list, QList<int>& codes, QString* error = nullptr);
// The nine stored bytes of a code list: the second digit of each code, then blanks.
QByteArray FreshCodeBytes(const QList<int>& codes);
// The list a stored field reads as: each digit 1 to 9 gives the code 2 and that digit.
QString FreshCodesFromBytes(const QByteArray& bytes);
// Three packed-BCD bytes: year minus 2000 (0 outside 0..99), month, day; all 0 for a null or
// invalid date.
std::array<quint8, 3> ServiceDateBytes(const ::Value& date);
// The date those bytes name, or null when they do not form a valid date.
::Value ServiceDateFromBytes(const std::array<quint8, 3>& bytes);

// The table class of the parameter tables: Page chooses the sub-table that Execute packs
// (appending it to Memory) and UnExecute parses; poAllData is the whole block.
class TParameter : public TDbClass, public TParameterData {
public:
    QString ClassName() const override { return QStringLiteral("TParameter"); }
    TPageOption TablePage() const override { return poAllData; }

    // False after a logged failure, Memory untouched. The pages that are not parameter
    // tables give an empty record and true.
    bool Execute() override;
    // False after a logged failure, every field as it was; LastError() then names the field
    // and says why.
    bool UnExecute(const QByteArray& Buffer) override;
    QString LastError() const { return m_lastError; }

    // Length of the record Execute packs for the current Page.
    int RecordLength() const;
    // Puts every field back to DefaultParameterData().
    void LoadDefaults();

    TPageOption Page = poNULL;

private:
    QString m_lastError;
};
