#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "Value.h"
#include "ccsType.h"

class QStackedWidget;
class QWidget;
struct TParameterData;

// The parameter page's controls as one table: each row names a control (or a numbered run of
// them), its kind, caption, settings and the parameter field it carries. The page is built
// from it, and the two copy routines walk it (ParameterToControls, ControlsToParameter).

enum class TCtlKind {
    Label,       // a caption of its own
    Text,        // single-line text; Mask, when given, restricts what is typed
    Digits,      // a number kept as typed digits (passwords): leading zeros stay while edited
    VatNumber,   // digits with an ellipsis button that draws a check code
    Numeric,     // TNumericEdit: display format, decimals, range
    Address,     // a dotted address, 0 to 255 per part
    Date,        // TNullableDateEdit
    Combo,       // drop-down list; its items carry the field's codes
    Check,       // check box: a Boolean, or a byte that is 1 when checked
    Flag,        // check box of one flag bit (ParameterFlags)
    Radio,       // radio button: a Boolean
    RadioGroup,  // TRadioGroup: code = CodeBase + position
    CheckList,   // TCheckListCombo of fresh-produce codes
};

// Where a list's items come from.
enum class TItemSource {
    None,
    Numbers,       // Min to Max, each written in Format ("00" gives 01 .. 99)
    PrintChoices,  // NO_PRINT_STRING, PRINT_STRING, DOUBLE_HIGH_STRING
    Devices,       // the five RS232 devices
    DisOrMarkUp,   // DisOrMarkUpFlag_Items
    PerValue,      // PerValueFlag_Items
    BaudRates,
    PriceOptions,
    TicketModes,
    FreshCodes,  // 21 to 29
};

enum TCtlFlag : unsigned {
    cfSameRow = 1u << 0,    // beside the previous control, not below it
    cfNoLabel = 1u << 1,    // no caption label of its own
    cfDisabled = 1u << 2,   // disabled in the form (a handler enables it)
    cfHidden = 1u << 3,     // not shown, and so never copied
    cfReadOnly = 1u << 4,   //
    cfChecked = 1u << 5,    // checked in the form
    cfByText = 1u << 6,     // list items carry the number their text reads as
    cfFirstItem = 1u << 7,  // a stored code no item has shows the first item
    cfInverted = 1u << 8,   // radio button showing the field's negation
    cfAllModes = 1u << 9,   // copied whatever RS232 device is chosen; its modes only enable it
    cfSameCell = 1u << 10,  // in the previous control's cell, after it
};

// The value a list gives when nothing is chosen: the field keeps what it had.
inline constexpr int KeepField = -0x7FFFFFFF;

struct TParamControl {
    const char* Name;  // object name; "%d" is the control's number, 1 to Count
    TPageOption Tab;
    TCtlKind Kind;
    const char* Caption = "";     // the label's, or the control's own; "%d" numbered, or a
                                  // comma list with one caption per number
    const char* Field = nullptr;  // TParameterData field; "%d" is the number minus 1
    int Count = 1;                // numbered controls; consecutive rows of one count repeat
                                  // together, number by number
    const char* Group = nullptr;  // group box or panel holding it; "%d" numbered
    unsigned Flags = 0;           // TCtlFlag
    int MaxLength = 0;            // characters (0: the field's byte length)
    const char* Format = "";      // numeric display format, or item number format
    int Decimals = -1;            // -1: from the format
    double Min = 1, Max = 0;      // numeric range or item numbers; Min > Max: from the field
    const char* Mask = nullptr;   // pattern of the whole text
    TItemSource Items = TItemSource::None;
    int CodeBase = 0;          // code of the first item (the codes follow the positions)
    int NoChoice = KeepField;  // the code when nothing is chosen or the text is no number
    unsigned Rs232Modes = 0;   // enabled and copied only for these RS232 devices (bit per
                               // mode; 0: not a device setting)
    int Column = -1;           // grid column (pairs of label and control); -1: next
};

// One control of the page, its numbers filled in.
struct TParamControlItem {
    const TParamControl* Desc = nullptr;
    int Number = 0;  // 1.. for numbered controls, 0 otherwise
    QString Name;
    QString Caption;
    QString Field;  // empty: no field
    QString Group;
    QString LabelName;  // empty: no label
};

// A tab of the page control.
struct TParamTab {
    TPageOption Page;
    const char* Name;
    const char* Caption;
};

const QList<TParamTab>& ParameterTabs();
// The tab of a sub-table, null for anything else.
const TParamTab* ParameterTab(TPageOption page);
// Every control in table order, numbered runs expanded number by number.
const QList<TParamControlItem>& ParameterControls();
const TParamControlItem* FindParameterControl(const QString& name);

// The items a list shows before the language file changes them.
QStringList ControlItems(const TParamControl& desc);
// Puts each item's code into its data: the number of its text (cfByText, NoChoice when it is
// none), the device code, or CodeBase plus the position.
void ApplyItemCodes(QWidget* combo, const TParamControl& desc);

// Makes the seventeen tabs and their controls on the page control, in TPageOption order.
void BuildParameterTabs(QStackedWidget* pages);

// The control's value for its field; null when the control gives none (nothing chosen) and
// the field keeps its value.
Value ReadControl(const QWidget* control, const TParamControlItem& item);
// Shows a field's value.
void WriteControl(QWidget* control, const TParamControlItem& item, const Value& value);
// True when the control belongs to the RS232 device of that mode (-1: none chosen), or is no
// device setting.
bool UsedByDevice(const TParamControl& desc, int mode);
