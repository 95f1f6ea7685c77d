/*
 * Builds the parameter page's tabs from a static table of control descriptions. ExpandControls()
 * turns that table, plus one check-box row per engine flag, into named items and numbers the
 * repeated rows. BuildParameterTabs() creates each control with MakeControl() and places it with
 * PlaceItem(), either in its tab's grid or in a group box made on first use. ReadControl() and
 * WriteControl() move values between a control and the engine's Value according to the
 * description's kind, and UsedByDevice() decides which RS232 controls apply to a mode. Items point
 * into the descriptions, so both are built once and kept.
 */
#include "ParameterControls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>

#include "ButtonEdit.h"
#include "CheckListCombo.h"
#include "InputValidators.h"
#include "NullableDateEdit.h"
#include "NumericEdit.h"
#include "RadioGroup.h"
#include "uLangStrings.h"
#include "uParameter.h"

namespace {

using K = TCtlKind;
using I = TItemSource;

// One bit per RS232 mode; UsedByDevice() tests a description's Rs232Modes mask with the same
// shift, so a mode must be below 32.
constexpr unsigned ModeBit(TRs232Mode mode) {
    return 1u << mode;
}
// The RS232 modes in which the baud-rate combo applies, gathered in one mask that the description
// uses.
constexpr unsigned kBaudModes =
    ModeBit(rmScanner) | ModeBit(rmScale) | ModeBit(rmCardReader) | ModeBit(rmExPrinter);
// Display formats with a positive and a negative section; the grouped one also groups thousands.
const char* const kAmount = "0.00;-0.00";
const char* const kGroupedAmount = ",0.00;-,0.00";

// The flag check boxes come from the engine's table of flag bits (ParameterFlags).
// clang-format off
const TParamControl kControls[] = {
    {.Name = "edtsaleQtyDesc", .Tab = poSystemFlags, .Kind = K::Text, .Caption = "saleQtyDesc",
     .Field = "SaleQtyDesc", .MaxLength = 13},

    {.Name = "edtHeadMsg%d", .Tab = poHeadMsg, .Kind = K::Text, .Caption = "HeadMsg%d",
     .Field = "HeadMsgs[%d].Data", .Count = HeadLineCount, .MaxLength = 32},
    {.Name = "chkHeadCheck%d", .Tab = poHeadMsg, .Kind = K::Check, .Caption = "HeadCheck",
     .Field = "HeadMsgs[%d].Check", .Count = HeadLineCount, .Flags = cfSameRow | cfNoLabel},
    {.Name = "cecusVatNum", .Tab = poHeadMsg, .Kind = K::VatNumber, .Caption = "cusVatNum",
     .Field = "CusVatNum", .MaxLength = 9},

    {.Name = "ceTaxRate%d", .Tab = poTaxRates, .Kind = K::Numeric, .Caption = "A,B,C,D",
     .Field = "TaxRates[%d]", .Count = 4, .Format = kAmount, .Decimals = 2},
    {.Name = "ceTaxRate5", .Tab = poTaxRates, .Kind = K::Numeric, .Caption = "E",
     .Flags = cfHidden | cfReadOnly, .Format = kAmount, .Decimals = 2},

    {.Name = "edtTailMsg%d", .Tab = poTailMsgs, .Kind = K::Text, .Caption = "TailMsg%d",
     .Field = "TailMsgs[%d].Data", .Count = TailLineCount, .MaxLength = 48},
    {.Name = "cbbtailDisType%d", .Tab = poTailMsgs, .Kind = K::Combo,
     .Caption = "tailDisType1,TailDisType2,TailDisType3,TailDisType4,TailDisType5,TailDisType6",
     .Field = "TailMsgs[%d].PrintType", .Count = TailLineCount, .Flags = cfSameRow,
     .Items = I::PrintChoices},
    {.Name = "cbbtailSpaceLine", .Tab = poTailMsgs, .Kind = K::Combo, .Caption = "tailSpaceLine",
     .Field = "TailSpaceLines", .Flags = cfByText, .Format = "0", .Min = 0, .Max = 20,
     .Items = I::Numbers},

    {.Name = "cemPRate", .Tab = poDiscounts, .Kind = K::Numeric, .Caption = "-%",
     .Field = "DisCounts.MPRate", .Format = kAmount},
    {.Name = "cepPRate", .Tab = poDiscounts, .Kind = K::Numeric, .Caption = "+%",
     .Field = "DisCounts.PPRate", .Format = kAmount},
    {.Name = "ceDiscount", .Tab = poDiscounts, .Kind = K::Numeric, .Caption = "-",
     .Field = "DisCounts.Discount", .MaxLength = 9, .Format = kAmount},
    {.Name = "ceSurcharge", .Tab = poDiscounts, .Kind = K::Numeric, .Caption = "+",
     .Field = "DisCounts.SurCharge", .MaxLength = 9, .Format = kAmount},

    {.Name = "ceTicketPrice", .Tab = poTickets, .Kind = K::Numeric, .Caption = "Price",
     .Field = "Tickets.Amount", .Format = kAmount},
    {.Name = "grpTicketPara", .Tab = poTickets, .Kind = K::RadioGroup, .Caption = "Para",
     .Field = "Tickets.Mode", .Flags = cfNoLabel, .Items = I::TicketModes, .CodeBase = 1},

    {.Name = "cbbPrintSpeed", .Tab = poPrintSpeed, .Kind = K::Combo, .Caption = "Print Speed",
     .Field = "PrintSpeed", .Flags = cfByText, .Format = "0", .Min = 1, .Max = 9,
     .Items = I::Numbers},

    {.Name = "edtAdvermsg", .Tab = poAdvertMsg, .Kind = K::Text, .Caption = "Advermsg",
     .Field = "Advert.Data", .MaxLength = 64},
    {.Name = "chkDisplay", .Tab = poAdvertMsg, .Kind = K::Check, .Caption = "Display",
     .Field = "Advert.Display", .Flags = cfNoLabel},

    {.Name = "lbClerkPassWord", .Tab = poClerks, .Kind = K::Label, .Caption = "PassWord",
     .Column = 1},
    {.Name = "edtClerk%d", .Tab = poClerks, .Kind = K::Text, .Caption = "Clerk%d",
     .Field = "Clerks[%d].Name", .Count = ClerkCount, .MaxLength = 14},
    {.Name = "cePassWord%d", .Tab = poClerks, .Kind = K::Digits, .Field = "Clerks[%d].PassWord",
     .Count = ClerkCount, .Flags = cfSameRow | cfNoLabel, .MaxLength = 6},

    {.Name = "cbServerEnabled", .Tab = poReportServer, .Kind = K::Check, .Caption = "Enabled",
     .Field = "ReportServer.Enabled", .Flags = cfNoLabel},
    {.Name = "ceLastSendZ", .Tab = poReportServer, .Kind = K::Numeric, .Caption = "Last Send Z",
     .Field = "ReportServer.LastSendZ", .Flags = cfDisabled, .Decimals = 0},
    {.Name = "edtServerURL", .Tab = poReportServer, .Kind = K::Text, .Caption = "Server URL",
     .Field = "ReportServer.URL", .Flags = cfDisabled},
    {.Name = "edtAESKey", .Tab = poReportServer, .Kind = K::Text, .Caption = "AES Key",
     .Field = "ReportServer.AESKey", .Flags = cfDisabled},

    {.Name = "rbDHCP", .Tab = poEthernet, .Kind = K::Radio, .Caption = "DHCP",
     .Field = "Ethernet.Manual", .Flags = cfNoLabel | cfChecked | cfInverted},
    {.Name = "rbManual", .Tab = poEthernet, .Kind = K::Radio, .Caption = "Manual",
     .Field = "Ethernet.Manual", .Flags = cfNoLabel | cfSameRow},
    {.Name = "meIP", .Tab = poEthernet, .Kind = K::Address, .Caption = "IP",
     .Field = "Ethernet.IP", .Group = "pnlIPAddress"},
    {.Name = "meNetMask", .Tab = poEthernet, .Kind = K::Address, .Caption = "Net mask",
     .Field = "Ethernet.NetMask", .Group = "pnlIPAddress"},
    {.Name = "meGateWay", .Tab = poEthernet, .Kind = K::Address, .Caption = "GateWay",
     .Field = "Ethernet.GateWay", .Group = "pnlIPAddress"},
    {.Name = "mePrimaryDNS", .Tab = poEthernet, .Kind = K::Address, .Caption = "Primary DNS",
     .Field = "Ethernet.PrimaryDNS", .Group = "pnlIPAddress"},
    {.Name = "meSecondaryDns", .Tab = poEthernet, .Kind = K::Address, .Caption = "Secondary Dns",
     .Field = "Ethernet.SecondaryDNS", .Group = "pnlIPAddress"},

    {.Name = "cbbDigitsFrom", .Tab = poCardDigit, .Kind = K::Combo, .Caption = "Digits From",
     .Field = "DigitsFrom", .Flags = cfByText, .Format = "0", .Min = 0, .Max = 32,
     .Items = I::Numbers, .NoChoice = 0},
    {.Name = "cbbDigitsTo", .Tab = poCardDigit, .Kind = K::Combo, .Caption = "To",
     .Field = "DigitsTo", .Flags = cfSameRow | cfByText, .Format = "0", .Min = 0, .Max = 32,
     .Items = I::Numbers, .NoChoice = 0},
    {.Name = "ceCardStartNum%d", .Tab = poCardDigit, .Kind = K::Text, .Caption = "StartNum",
     .Field = "CardDigits[%d].StartNum", .Count = CardRangeCount, .Group = "grpCardDigit%d",
     .MaxLength = 32, .Mask = "[0-9]{0,32}"},
    {.Name = "ceCardEndNum%d", .Tab = poCardDigit, .Kind = K::Text, .Caption = "EndNum",
     .Field = "CardDigits[%d].EndNum", .Count = CardRangeCount, .Group = "grpCardDigit%d",
     .Flags = cfSameRow, .MaxLength = 32, .Mask = "[0-9]{0,32}"},
    {.Name = "cbbLineFlag%d1", .Tab = poCardDigit, .Kind = K::Combo, .Caption = "Line1",
     .Field = "CardDigits[%d].Line1Flag", .Count = CardRangeCount, .Group = "grpCardDigit%d",
     .Items = I::PrintChoices, .CodeBase = 1},
    {.Name = "edtCardLine%d1", .Tab = poCardDigit, .Kind = K::Text,
     .Field = "CardDigits[%d].CardLine1", .Count = CardRangeCount, .Group = "grpCardDigit%d",
     .Flags = cfSameRow | cfNoLabel, .MaxLength = 32},
    {.Name = "cbbLineFlag%d2", .Tab = poCardDigit, .Kind = K::Combo, .Caption = "Line2",
     .Field = "CardDigits[%d].Line2Flag", .Count = CardRangeCount, .Group = "grpCardDigit%d",
     .Items = I::PrintChoices, .CodeBase = 1},
    {.Name = "edtCardLine%d2", .Tab = poCardDigit, .Kind = K::Text,
     .Field = "CardDigits[%d].CardLine2", .Count = CardRangeCount, .Group = "grpCardDigit%d",
     .Flags = cfSameRow | cfNoLabel, .MaxLength = 32},
    {.Name = "cbbDisOrMarkUpFlag%d", .Tab = poCardDigit, .Kind = K::Combo,
     .Caption = "DisOrMarkUpFlag", .Field = "CardDigits[%d].DisOrMarkUp", .Count = CardRangeCount,
     .Group = "grpCardDigit%d", .Items = I::DisOrMarkUp, .CodeBase = 1},
    {.Name = "cbbPerValue%d", .Tab = poCardDigit, .Kind = K::Combo, .Caption = "Per/Value",
     .Field = "CardDigits[%d].PerOrValue", .Count = CardRangeCount, .Group = "grpCardDigit%d",
     .Flags = cfSameRow, .Items = I::PerValue, .CodeBase = 1},
    {.Name = "cePerValue%d", .Tab = poCardDigit, .Kind = K::Numeric,
     .Field = "CardDigits[%d].Value", .Count = CardRangeCount, .Group = "grpCardDigit%d",
     .Flags = cfSameCell | cfNoLabel, .Format = kGroupedAmount},

    {.Name = "edtSerials", .Tab = poInvoice, .Kind = K::Text, .Caption = "Series",
     .Field = "Invoice.Serials"},
    {.Name = "cbbPriceOption", .Tab = poInvoice, .Kind = K::Combo, .Caption = "Price Option",
     .Field = "Invoice.PriceOption", .Flags = cfFirstItem, .Items = I::PriceOptions,
     .CodeBase = 1, .NoChoice = 1},
    {.Name = "edtInvoiceDescp", .Tab = poInvoice, .Kind = K::Text, .Caption = "Description",
     .Field = "Invoice.Desc"},

    {.Name = "cbbUseType", .Tab = poRs232, .Kind = K::Combo, .Caption = "Use Type",
     .Field = "Rs232.Mode", .Items = I::Devices},
    {.Name = "cbbBaudRate", .Tab = poRs232, .Kind = K::Combo, .Caption = "Baud Rate",
     .Field = "Rs232.BaudRate", .Flags = cfByText | cfAllModes, .Items = I::BaudRates,
     .NoChoice = 1200, .Rs232Modes = kBaudModes},
    {.Name = "ceWayType", .Tab = poRs232, .Kind = K::Numeric, .Caption = "Way Type",
     .Field = "Rs232.ScaleWayType", .MaxLength = 1, .Format = "0", .Decimals = 0, .Min = 0,
     .Max = 2, .Rs232Modes = ModeBit(rmScale)},
    {.Name = "cbCheckSum", .Tab = poRs232, .Kind = K::Check, .Caption = "Check Sum",
     .Field = "Rs232.ScannerCheckSum", .Flags = cfNoLabel, .Rs232Modes = ModeBit(rmScanner)},
    {.Name = "cbQtyBarcode", .Tab = poRs232, .Kind = K::Check, .Caption = "Qty Barcode",
     .Field = "Rs232.ScannerQtyBarcode", .Flags = cfNoLabel | cfSameRow,
     .Rs232Modes = ModeBit(rmScanner)},
    {.Name = "ceSpaceLines", .Tab = poRs232, .Kind = K::Numeric, .Caption = "Space Lines",
     .Field = "Rs232.ExPrinterSpaceLine", .MaxLength = 2, .Format = "0", .Decimals = 0,
     .Min = 1, .Max = 20, .Rs232Modes = ModeBit(rmExPrinter)},
    {.Name = "edtCommand", .Tab = poRs232, .Kind = K::Text, .Caption = "Command",
     .Field = "Rs232.ExPrinterCommand", .MaxLength = 14, .Rs232Modes = ModeBit(rmExPrinter)},
    {.Name = "lbCommandFmt", .Tab = poRs232, .Kind = K::Label, .Caption = "Format(00 00...)",
     .Flags = cfSameRow},

    {.Name = "ccbWeightFreshCode", .Tab = poFreshCode, .Kind = K::CheckList, .Caption = "Weight",
     .Field = "WeightFreshCode", .Items = I::FreshCodes},
    {.Name = "ccbPriceFreshCode", .Tab = poFreshCode, .Kind = K::CheckList, .Caption = "Price",
     .Field = "PriceFreshCode", .Items = I::FreshCodes},

    {.Name = "cbEmailEnabled", .Tab = poEmail, .Kind = K::Check, .Caption = "Enabled",
     .Field = "Email.Enabled", .Flags = cfNoLabel},
    {.Name = "edtEAddrFrom", .Tab = poEmail, .Kind = K::Text, .Caption = "Address From",
     .Field = "Email.AddrFrom", .Flags = cfDisabled, .MaxLength = 32},
    {.Name = "edtEAddrTo", .Tab = poEmail, .Kind = K::Text, .Caption = "Address To",
     .Field = "Email.AddrTo", .Flags = cfDisabled, .MaxLength = 32},
    {.Name = "edtEUserName", .Tab = poEmail, .Kind = K::Text, .Caption = "User Name",
     .Field = "Email.UserID", .Flags = cfDisabled, .MaxLength = 32},
    {.Name = "edtEPasswd", .Tab = poEmail, .Kind = K::Text, .Caption = "Pass Word",
     .Field = "Email.Passwd", .Flags = cfDisabled, .MaxLength = 32},
    {.Name = "edtEmailURL", .Tab = poEmail, .Kind = K::Text, .Caption = "URL",
     .Field = "Email.URL", .Flags = cfDisabled, .MaxLength = 64},
    {.Name = "ceEPort", .Tab = poEmail, .Kind = K::Numeric, .Caption = "Port",
     .Field = "Email.Port", .Flags = cfDisabled, .MaxLength = 6, .Decimals = 0},

    {.Name = "deServiceDate", .Tab = poOther, .Kind = K::Date, .Caption = "Service Date",
     .Field = "Other.ServiceDate"},
    {.Name = "ceRcptLimit", .Tab = poOther, .Kind = K::Numeric, .Caption = "Rcpt Limit",
     .Field = "Other.ReceiptLimit", .Format = kGroupedAmount},
    {.Name = "cbbEcrID", .Tab = poOther, .Kind = K::Combo, .Caption = "EcrID",
     .Field = "Other.ECRID", .Flags = cfByText, .Format = "00", .Min = 1, .Max = 99,
     .Items = I::Numbers, .NoChoice = 1},
    {.Name = "cbblcdDrak", .Tab = poOther, .Kind = K::Combo, .Caption = "lcdDrak",
     .Field = "Other.LCDDark", .Flags = cfByText, .Format = "0", .Min = 0, .Max = 9,
     .Items = I::Numbers, .NoChoice = 1},
};
// clang-format on

const QList<TParamTab> kTabs = {
    {poSystemFlags, "tsSysFlags", "SysFlags"},
    {poHeadMsg, "tsHeadMsg", "HeadMsg"},
    {poTaxRates, "tsTaxRate", "TaxRate"},
    {poTailMsgs, "tsTailMsg", "TailMsg"},
    {poDiscounts, "tsDisCount", "DisCount"},
    {poTickets, "tsTicket", "Ticket"},
    {poPrintSpeed, "tsPrintSpeed", "PrintSpeed"},
    {poAdvertMsg, "tsAdverMsg", "AdverMsg"},
    {poClerks, "tsClerk", "Clerk"},
    {poReportServer, "tsReportServer", "Report Server"},
    {poEthernet, "tsEthernet", "Ethernet"},
    {poCardDigit, "tsCardDigit", "CardDigit"},
    {poInvoice, "tsInvoiceParameter", "Invoice"},
    {poRs232, "tsRS232", "RS232"},
    {poFreshCode, "tsFreshBarCode", "Fresh BarCode"},
    {poEmail, "tsEmail", "Email"},
    {poOther, "tsOtherSet", "OtherSet"},
};

// Group boxes (titled) and panels that hold controls.
const QHash<QString, QString>& GroupCaptions() {
    // Keyed by the group pattern exactly as written in the descriptions, "%d" included. An empty
    // caption makes ContainerOf() build a plain framed panel instead of a titled group box.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("grpCardDigit%d"), QStringLiteral("CardDigit%d")},
        {QStringLiteral("pnlIPAddress"), QString()},
    };
    return captions;
}

// The RS232 devices in list order and the mode each stands for.
constexpr int kDeviceModes[] = {rmDisplayer, rmCardReader, rmScale, rmScanner, rmExPrinter};

// Replaces every "%d" with the number, so ("edtClerk%d", 3) gives "edtClerk3". A pattern without
// "%d" comes back unchanged.
QString Numbered(const char* pattern, int number) {
    QString text = QString::fromLatin1(pattern);
    return text.replace(QLatin1String("%d"), QString::number(number));
}

// "%d" numbered, or the number's entry of a comma list.
QString NumberedCaption(const char* pattern, int number) {
    // A comma list applies only to a numbered item whose pattern has no "%d". For example,
    // "A,B,C,D" with number 2 gives "B", and a number past the list's end gives empty text. Number
    // 0 goes through Numbered().
    const QString text = QString::fromUtf8(pattern);
    if (number > 0 && !text.contains(QLatin1String("%d")) && text.contains(QLatin1Char(',')))
        return text.section(QLatin1Char(','), number - 1, number - 1);
    return Numbered(pattern, number);
}

// "edtClerk1" -> "lbClerk1".
QString LabelNameOf(const QString& name) {
    // Prefixes are tried in order, so "cbb" must come before "cb": "cbbUseType" gives "lbUseType"
    // only because "cbb" is tested first. A name with no known prefix keeps all of it, so "foo"
    // gives "lbfoo".
    static const char* const prefixes[] = {"edt", "cbb", "ccb", "chk", "grp",
                                           "ce",  "me",  "de",  "cb",  "rb"};
    for (const char* prefix : prefixes)
        if (name.startsWith(QLatin1String(prefix)))
            return QStringLiteral("lb") + name.mid(int(qstrlen(prefix)));
    return QStringLiteral("lb") + name;
}

// These kinds show their caption on the widget itself, so no separate label is made for them.
bool HasOwnCaption(TCtlKind kind) {
    return kind == K::Label || kind == K::Check || kind == K::Flag || kind == K::Radio ||
           kind == K::RadioGroup;
}

// A single item has number 0. Its name and field are built as number 1 and index 0, and a "%d" in
// its caption becomes 0. For number 3, "edtClerk%d" becomes "edtClerk3" and "Clerks[%d].Name"
// becomes "Clerks[2].Name", since field indexes are zero-based.
TParamControlItem MakeItem(const TParamControl& d, int number) {
    TParamControlItem item;
    // Points into kControls or into ExpandControls()' static flag rows, both of which outlive the
    // item.
    item.Desc = &d;
    item.Number = number;
    const int n = number > 0 ? number : 1;
    item.Name = Numbered(d.Name, n);
    item.Caption = NumberedCaption(d.Caption, number);
    if (d.Field) item.Field = Numbered(d.Field, n - 1);
    if (d.Group) item.Group = QString::fromLatin1(d.Group);
    // Only a kind without its own caption and not marked cfNoLabel gets a label name; PlaceItem()
    // makes the label when the name is set.
    if (!HasOwnCaption(d.Kind) && !(d.Flags & cfNoLabel)) item.LabelName = LabelNameOf(item.Name);
    return item;
}

// Flag rows come first, then kControls in order. Consecutive rows with the same Count above 1 and
// the same Tab form a run that is emitted interleaved by number. The head-message rows, for
// example, give edtHeadMsg1, chkHeadCheck1, edtHeadMsg2, chkHeadCheck2 and so on, so each number's
// controls meet on one layout row.
QList<TParamControlItem> ExpandControls() {
    // Filled only while empty, so its rows are never appended twice and never move, and the Desc
    // pointers of earlier items stay valid.
    static QList<TParamControl> flags;  // rows for the flag check boxes, kept for the items
    if (flags.isEmpty())
        for (const TParamFlag& f : ParameterFlags)
            flags.append({.Name = f.CheckBox,
                          .Tab = poSystemFlags,
                          .Kind = K::Flag,
                          .Caption = f.Caption,
                          .Flags = cfNoLabel});
    QList<TParamControlItem> items;
    for (const TParamControl& d : flags) items.append(MakeItem(d, 0));
    const int count = int(std::size(kControls));
    // i advances by one row or by a whole run.
    for (int i = 0; i < count;) {
        const TParamControl& d = kControls[i];
        if (d.Count <= 1) {
            items.append(MakeItem(d, 0));
            ++i;
            continue;
        }
        // A run of rows with the same count and tab repeats number by number.
        int end = i + 1;
        while (end < count && kControls[end].Count == d.Count && kControls[end].Tab == d.Tab) ++end;
        // For a run of rows i to end-1 with Count 4, this adds 4 × (end - i) items, starting with
        // all of number 1's rows.
        for (int n = 1; n <= d.Count; ++n)
            for (int k = i; k < end; ++k) items.append(MakeItem(kControls[k], n));
        i = end;
    }
    return items;
}

// The field's description, null for none.
const TParamFieldInfo* FieldInfo(const QString& field) {
    // Linear search by exact name over the engine's field table; names are as Numbered() builds
    // them, such as "Clerks[2].Name".
    for (const TParamFieldInfo& f : TParameterData::Fields())
        if (f.Name == field) return &f;
    return nullptr;
}

// The characters an edit takes: the form's limit; a text never more than its field stores.
int TextLimit(const TParamControlItem& item) {
    // Non-text kinds use MaxLength as given, where 0 means MakeControl() sets no limit. Text takes
    // the smaller of the form's limit and the field's stored length, or whichever of the two is
    // positive. A limit of 32 with a 20-byte field gives 20, and a limit of 0 with a 20-byte field
    // also gives 20.
    const int limit = item.Desc->MaxLength;
    if (item.Desc->Kind == K::Address) return 15;  // 255.255.255.255
    if (item.Desc->Kind != K::Text) return limit;
    const TParamFieldInfo* f = FieldInfo(item.Field);
    const int stored = f ? f->Length : 0;
    if (limit > 0 && stored > 0) return std::min(limit, stored);
    return limit > 0 ? limit : stored;
}

// What the field can hold (AmountFits): a positive amount leaves the top bit to the sign, a
// negative one the first byte; whole numbers are unsigned.
void FieldRange(const TParamControlItem& item, double& lo, double& hi) {
    // When the description gives Min <= Max, those are the range. Otherwise the range comes from
    // the field's stored size, and with no field description lo and hi stay as given, lo > hi
    // meaning no range. A 4-byte number with 2 decimals gives hi = (2^31 - 1)/100 = 21474836.47
    // and lo = -(2^24 - 1)/100 = -167772.15. A 2-byte field of any other kind gives 0 to 65535.
    const TParamControl& d = *item.Desc;
    lo = d.Min;
    hi = d.Max;
    if (lo <= hi) return;
    const TParamFieldInfo* f = FieldInfo(item.Field);
    if (!f) return;
    if (f->Kind == TParamKind::Number) {
        const double scale = std::pow(10.0, f->Decimals);
        hi = (std::ldexp(1.0, 8 * f->Length - 1) - 1) / scale;
        lo = -(std::ldexp(1.0, 8 * (f->Length - 1)) - 1) / scale;
    } else {
        lo = 0;
        hi = std::ldexp(1.0, 8 * f->Length) - 1;
    }
}

// Room for that many digits in the control's font, frame included; long texts scroll.
int EditWidth(const QWidget* control, int chars) {
    // The width of a '0' times the count, plus 16, clamped to between 70 and 420. With 8-pixel
    // digits, 12 chars give 112, while 60 chars would give 496 and are cut to 420.
    const int digit = control->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    return std::clamp(digit * chars + 16, 70, 420);
}

// Creates the widget for the description's kind with parent set, so the parent owns it. Its object
// name and its enabled, hidden and read-only state are applied afterwards by BuildParameterTabs().
QWidget* MakeControl(const TParamControlItem& item, QWidget* parent) {
    const TParamControl& d = *item.Desc;
    switch (d.Kind) {
        case K::Label:
            return new QLabel(item.Caption, parent);
        case K::Text:
        case K::Digits:
        case K::Address:
        case K::VatNumber: {
            QLineEdit* edit =
                d.Kind == K::VatNumber ? new TButtonEdit(parent) : new QLineEdit(parent);
            const int limit = TextLimit(item);
            if (limit > 0) edit->setMaxLength(limit);
            // Validators are chosen in this order: a digits validator capped at the text limit for
            // Digits and VatNumber, the address validator, the description's Mask as a pattern,
            // and HexBytesValidator for the control named edtCommand only.
            if (d.Kind == K::Digits || d.Kind == K::VatNumber)
                edit->setValidator(DigitsValidator(limit, edit));
            else if (d.Kind == K::Address)
                edit->setValidator(new TAddressValidator(edit));
            else if (d.Mask)
                edit->setValidator(PatternValidator(QString::fromLatin1(d.Mask), edit));
            else if (item.Name == QLatin1String("edtCommand"))
                edit->setValidator(HexBytesValidator(edit));
            if (d.Kind == K::Address) edit->setText(QStringLiteral("0.0.0.0"));
            // The ellipsis button takes the room of about three digits.
            const int room = std::max(limit, 6) + (d.Kind == K::VatNumber ? 4 : 0);
            // Sized for at least 6 digits, and a VAT edit adds 4 for its button. A 9-digit VAT
            // edit, for example, is sized for 13.
            edit->setFixedWidth(EditWidth(edit, room));
            return edit;
        }
        case K::Numeric: {
            auto* edit = new TNumericEdit(parent);
            double lo = 0, hi = 0;
            // When FieldRange finds no range (lo > hi), the bounds are passed as they stand and
            // the edit starts at 0. Otherwise it starts at 0 clamped into the range, which is 1
            // for Space Lines (1 to 20).
            FieldRange(item, lo, hi);
            edit->setup(QString::fromLatin1(d.Format), d.Decimals, lo, hi, d.MaxLength);
            edit->setValue(lo <= hi ? std::clamp(0.0, lo, hi) : 0.0);
            edit->setFixedWidth(EditWidth(edit, 12));
            return edit;
        }
        case K::Date:
            return new TNullableDateEdit(parent);
        case K::Combo: {
            auto* combo = new QComboBox(parent);
            // Each item's data holds its code, set by ApplyItemCodes(); ReadControl() and
            // WriteControl() work with that code, not with the index.
            combo->addItems(ControlItems(d));
            ApplyItemCodes(combo, d);
            combo->setMinimumWidth(EditWidth(combo, 12));
            return combo;
        }
        case K::Check:
        case K::Flag: {
            auto* box = new QCheckBox(item.Caption, parent);
            // Starts from cfChecked until WriteControl() gives it a value.
            box->setChecked(d.Flags & cfChecked);
            return box;
        }
        case K::Radio: {
            auto* button = new QRadioButton(item.Caption, parent);
            button->setChecked(d.Flags & cfChecked);
            return button;
        }
        case K::RadioGroup: {
            // The caption becomes the group's title, and the items become its buttons in
            // ControlItems() order, which sets the codes through CodeBase.
            auto* group = new TRadioGroup(parent);
            group->setTitle(item.Caption);
            group->setItems(ControlItems(d));
            return group;
        }
        case K::CheckList: {
            auto* list = new TCheckListCombo(parent);
            list->setItems(ControlItems(d));
            list->setMinimumWidth(EditWidth(list, 26));
            return list;
        }
    }
    return nullptr;
}

// Lays the controls of one container out in rows of (label, control) pairs.
struct GridCursor {
    // The layout this cursor places controls into.
    QGridLayout* grid = nullptr;
    // The current layout row; it starts at -1 so that the first item goes to row 0.
    int row = -1;
    // The logical column; each takes two grid columns, the label at 2c and the control's cell at
    // 2c + 1.
    int column = 0;
    // The last control cell made, so that a cfSameCell item can join it.
    QHBoxLayout* lastCell = nullptr;
};

// Spacing is fixed; group boxes and frames also get inner margins, while tabs keep the layout's
// default margins.
QGridLayout* NewGrid(QWidget* owner) {
    auto* grid = new QGridLayout(owner);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(3);
    if (qobject_cast<QGroupBox*>(owner) || qobject_cast<QFrame*>(owner))
        grid->setContentsMargins(8, 4, 8, 4);
    return grid;
}

// The group box or panel of an item, made on first use below the tab's controls.
QWidget* ContainerOf(const TParamControlItem& item, QWidget* tab, GridCursor& tabCursor,
                     QHash<QString, GridCursor>& cursors) {
    // A group's name is numbered like its item, so grpCardDigit%d for item 2 is grpCardDigit2, and
    // a single item uses 1. The box is looked up by object name among the tab's children, so each
    // numbered group is made once and later items reuse it.
    if (item.Group.isEmpty()) return tab;
    const QString name = Numbered(item.Desc->Group, item.Number > 0 ? item.Number : 1);
    if (auto* existing = tab->findChild<QWidget*>(name)) return existing;
    QWidget* box = nullptr;
    const QString caption = GroupCaptions().value(item.Group);
    if (caption.isEmpty()) {
        auto* frame = new QFrame(tab);
        frame->setFrameShape(QFrame::StyledPanel);
        box = frame;
    } else {
        // The title is numbered with item.Number itself, so "CardDigit%d" for item 2 gives
        // "CardDigit2".
        box = new QGroupBox(Numbered(caption.toLatin1().constData(), item.Number), tab);
    }
    box->setObjectName(name);
    // The box takes the tab's next row and spans every column, so it appears below the controls
    // placed so far.
    tabCursor.row++;
    tabCursor.grid->addWidget(box, tabCursor.row, 0, 1, -1);
    // A fresh cursor keyed by the numbered name; BuildParameterTabs() finds it again through the
    // box's object name.
    cursors.insert(name, GridCursor{NewGrid(box), -1, 0, nullptr});
    return box;
}

// A cfSameCell item joins the previous control's cell, ahead of that cell's trailing stretch. A
// cfSameRow item moves one logical column to the right, unless it is the grid's first item. Any
// other item starts a new row at column 0. A description's Column >= 0 then overrides the column,
// as lbClerkPassWord does with 1.
void PlaceItem(const TParamControlItem& item, QWidget* control, GridCursor& at) {
    const TParamControl& d = *item.Desc;
    if ((d.Flags & cfSameCell) && at.lastCell) {
        at.lastCell->insertWidget(at.lastCell->count() - 1, control);
        return;
    }
    if (!(d.Flags & cfSameRow) || at.row < 0) {
        at.row++;
        at.column = 0;
    } else {
        at.column++;
    }
    if (d.Column >= 0) at.column = d.Column;
    if (!item.LabelName.isEmpty()) {
        // The label is parented like the control and named from LabelName, and the buddy link lets
        // its shortcut focus the control. A hidden control's label is hidden too.
        auto* label = new QLabel(item.Caption, control->parentWidget());
        label->setObjectName(item.LabelName);
        label->setBuddy(control);
        if (d.Flags & cfHidden) label->hide();
        at.grid->addWidget(label, at.row, 2 * at.column);
    }
    // Each control gets its own horizontal cell with a trailing stretch; this keeps the control at
    // its own width and leaves room for cfSameCell additions.
    at.lastCell = new QHBoxLayout;
    at.lastCell->setSpacing(6);
    at.lastCell->addWidget(control);
    at.lastCell->addStretch();
    at.grid->addLayout(at.lastCell, at.row, 2 * at.column + 1);
}

// An empty row and column past the last ones take all the spare space, keeping the controls packed
// at the top left.
void FinishGrid(QGridLayout* grid) {
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(grid->columnCount(), 1);
}

// Splits at each comma without trimming, so any spaces stay in the items.
QStringList SplitItems(const QString& list) {
    return list.split(QLatin1Char(','));
}

}  // namespace

const QList<TParamTab>& ParameterTabs() {
    return kTabs;
}

// Null for an option that is not a parameter tab.
const TParamTab* ParameterTab(TPageOption page) {
    for (const TParamTab& tab : kTabs)
        if (tab.Page == page) return &tab;
    return nullptr;
}

// Built on the first call and kept for the program's life; BuildParameterTabs() and
// FindParameterControl() both work on these same items.
const QList<TParamControlItem>& ParameterControls() {
    static const QList<TParamControlItem> items = ExpandControls();
    return items;
}

// Linear search by exact object name; null when no item has it.
const TParamControlItem* FindParameterControl(const QString& name) {
    for (const TParamControlItem& item : ParameterControls())
        if (item.Name == name) return &item;
    return nullptr;
}

// Numbers runs from Min to Max inclusive, each value formatted with Format, so Min 0 to Max 20
// gives 21 items. The other sources are fixed lists, and their order decides the codes
// ApplyItemCodes() gives.
QStringList ControlItems(const TParamControl& d) {
    switch (d.Items) {
        case I::None:
            return {};
        case I::Numbers: {
            QStringList out;
            for (int n = int(d.Min); n <= int(d.Max); ++n)
                out.append(FormatNumber(QString::fromLatin1(d.Format), n));
            return out;
        }
        case I::PrintChoices:
            return {NO_PRINT_STRING, PRINT_STRING, DOUBLE_HIGH_STRING};
        case I::Devices:
            return {SDisplayer, SCardReader, SScale, SScanner, SExPrinter};
        case I::DisOrMarkUp:
            return SplitItems(DisOrMarkUpFlag_Items);
        case I::PerValue:
            return SplitItems(PerValueFlag_Items);
        case I::BaudRates:
            return SplitItems(
                QStringLiteral("1200,2400,4800,9600,19200,38400,57600,115200,230400"));
        case I::PriceOptions:
            return {QStringLiteral("No Tax Price"), QStringLiteral("Tax Price")};
        case I::TicketModes:
            return {QStringLiteral("Deable"), QStringLiteral("Fixed"), QStringLiteral("Free")};
        case I::FreshCodes:
            return SplitItems(QStringLiteral("21,22,23,24,25,26,27,28,29"));
    }
    return {};
}

// By default an item's code is CodeBase plus its index. cfByText reads the item's text as the
// number instead, falling back to NoChoice when it is not one, so baud "9600" has code 9600. The
// device list maps each index to its RS232 mode. Widgets that are not combos are left alone.
void ApplyItemCodes(QWidget* widget, const TParamControl& d) {
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (!combo) return;
    for (int i = 0; i < combo->count(); ++i) {
        int code = d.CodeBase + i;
        if (d.Flags & cfByText) {
            bool ok = false;
            code = combo->itemText(i).trimmed().toInt(&ok);
            if (!ok) code = d.NoChoice;
        } else if (d.Items == I::Devices) {
            // Item data of KeepField makes ReadControl() return a null Value for that item.
            code = i < int(std::size(kDeviceModes)) ? kDeviceModes[i] : KeepField;
        }
        combo->setItemData(i, code);
    }
}

// First one page per tab, in kTabs order, so the stacked index follows that order. Then each item,
// in list order, is created in its tab or group and placed, so the item order decides the layout.
// The stretch goes onto each grid only after every item is placed.
void BuildParameterTabs(QStackedWidget* pages) {
    QHash<TPageOption, GridCursor> tabCursors;
    QHash<TPageOption, QWidget*> tabs;
    QHash<QString, GridCursor> groupCursors;
    for (const TParamTab& t : kTabs) {
        auto* tab = new QWidget(pages);
        tab->setObjectName(QString::fromLatin1(t.Name));
        tab->setWindowTitle(QString::fromLatin1(t.Caption));
        pages->addWidget(tab);
        tabs.insert(t.Page, tab);
        tabCursors.insert(t.Page, GridCursor{NewGrid(tab), -1, 0, nullptr});
    }
    for (const TParamControlItem& item : ParameterControls()) {
        // Every Tab used by a control must appear in kTabs, since both the widget and the cursor
        // are looked up by it.
        QWidget* tab = tabs.value(item.Desc->Tab);
        GridCursor& tabCursor = tabCursors[item.Desc->Tab];
        QWidget* owner = ContainerOf(item, tab, tabCursor, groupCursors);
        QWidget* control = MakeControl(item, owner);
        control->setObjectName(item.Name);
        const unsigned flags = item.Desc->Flags;
        if (flags & cfDisabled) control->setEnabled(false);
        if (flags & cfHidden) control->hide();
        // Only line edits take the read-only state, and it is set even when false.
        if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setReadOnly(flags & cfReadOnly);
        // A group's cursor is found by the container's object name, which ContainerOf() set.
        PlaceItem(item, control, owner == tab ? tabCursor : groupCursors[owner->objectName()]);
    }
    for (GridCursor& c : tabCursors) FinishGrid(c.grid);
    for (GridCursor& c : groupCursors) FinishGrid(c.grid);
}

// Reads according to the description's kind; control must be the widget MakeControl() made for
// this item, since the casts assume its type. Label and Flag give a null Value.
Value ReadControl(const QWidget* control, const TParamControlItem& item) {
    const TParamControl& d = *item.Desc;
    switch (d.Kind) {
        case K::Label:
        case K::Flag:
            return {};
        case K::Text:
        case K::Address:
        case K::VatNumber:
            return Value(static_cast<const QLineEdit*>(control)->text());
        case K::Digits: {
            const QString digits = static_cast<const QLineEdit*>(control)->text().trimmed();
            // Empty text reads as 0; otherwise toLongLong, which gives 0 for text it cannot parse.
            return Value(digits.isEmpty() ? qint64(0) : digits.toLongLong());
        }
        case K::Numeric: {
            const double v = static_cast<const TNumericEdit*>(control)->value();
            const TParamFieldInfo* f = FieldInfo(item.Field);
            // Whole-number fields take the value truncated toward zero.
            return Value(f && f->Kind == TParamKind::Integer ? std::trunc(v) : v);
        }
        case K::Date:
            return static_cast<const TNullableDateEdit*>(control)->value();
        case K::Combo: {
            const auto* combo = static_cast<const QComboBox*>(control);
            // No selection reads as NoChoice, otherwise as the selected item's code from
            // ApplyItemCodes().
            const int code = combo->currentIndex() < 0 ? d.NoChoice : combo->currentData().toInt();
            return code == KeepField ? Value() : Value(code);
        }
        case K::Check:
            return Value(static_cast<const QCheckBox*>(control)->isChecked());
        case K::Radio:
            // cfInverted flips the answer, so rbDHCP checked reads Ethernet.Manual as false.
            return Value(static_cast<const QRadioButton*>(control)->isChecked() !=
                         bool(d.Flags & cfInverted));
        case K::RadioGroup: {
            const int index = static_cast<const TRadioGroup*>(control)->itemIndex();
            // The index plus CodeBase, so the second ticket mode with CodeBase 1 reads 2; no
            // selection reads null.
            return index < 0 ? Value() : Value(d.CodeBase + index);
        }
        case K::CheckList:
            return Value(static_cast<const TCheckListCombo*>(control)->checkedText());
    }
    return {};
}

// The reverse of ReadControl(), using the same kinds and codes; Label and Flag are left untouched.
void WriteControl(QWidget* control, const TParamControlItem& item, const Value& value) {
    const TParamControl& d = *item.Desc;
    switch (d.Kind) {
        case K::Label:
        case K::Flag:
            return;
        case K::Text:
        case K::Address:
        case K::VatNumber:
            static_cast<QLineEdit*>(control)->setText(value.toText());
            return;
        case K::Digits:
            // The number is truncated toward zero to a 64-bit whole number before it is shown.
            static_cast<QLineEdit*>(control)->setText(QString::number(qint64(value.toNumber())));
            return;
        case K::Numeric:
            static_cast<TNumericEdit*>(control)->setValue(value.toNumber());
            return;
        case K::Date:
            static_cast<TNullableDateEdit*>(control)->setValue(value);
            return;
        case K::Combo: {
            auto* combo = static_cast<QComboBox*>(control);
            // Looks for the item whose code equals the value truncated to int. With no match, the
            // device combo is left as it was, a cfFirstItem combo falls back to its first item,
            // and any other combo is cleared to index -1.
            int index = combo->findData(int(value.toNumber()));
            if (index < 0 && d.Items == I::Devices) return;  // an unknown device: as it was
            if (index < 0 && (d.Flags & cfFirstItem) && combo->count() > 0) index = 0;
            combo->setCurrentIndex(index);
            return;
        }
        case K::Check:
            // A byte switch is on only at 1.
            static_cast<QCheckBox*>(control)->setChecked(value.isNumber() ? value.toNumber() == 1
                                                                          : value.toBool());
            return;
        case K::Radio:
            // Same inversion as ReadControl(), so Ethernet.Manual true leaves rbDHCP unchecked.
            static_cast<QRadioButton*>(control)->setChecked(value.toBool() !=
                                                            bool(d.Flags & cfInverted));
            return;
        case K::RadioGroup:
            // Subtracts CodeBase, the inverse of ReadControl(), so value 2 with CodeBase 1 selects
            // index 1.
            static_cast<TRadioGroup*>(control)->setItemIndex(int(value.toNumber()) - d.CodeBase);
            return;
        case K::CheckList:
            // The text is passed as it stands; TCheckListCombo decides which items it checks.
            static_cast<TCheckListCombo*>(control)->setCheckedText(value.toText());
            return;
    }
}

// A description with no mode mask applies to every device; otherwise the mode's bit must be set. A
// mode outside 0 to 31 is refused before any shift. With only the scale bit set, rmScale is used
// and rmScanner is not.
bool UsedByDevice(const TParamControl& desc, int mode) {
    if (desc.Rs232Modes == 0) return true;
    return mode >= 0 && mode < 32 && ((desc.Rs232Modes >> mode) & 1u) != 0;
}
