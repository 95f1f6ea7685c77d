/*
 * Builds the parameter page, moves values between its controls and the page's TParameter by
 * walking one control descriptor table, and tracks which sub-tables the operator changed. Each
 * change signal leads to MarkModified, which compares a sub-table's controls, as text, with a
 * snapshot taken when values were last loaded or saved. SetPageOption picks the sub-table that
 * packs, unpacks, uploads and downloads; WithPage switches it for one call and then restores it.
 * Header messages and tax rates are uploaded only when the register's bytes differ from the packed
 * block. Errors are shown as a status or message and return false rather than escaping, except
 * where a caller's status is meant to name them.
 */
#include "ufrmParameter.h"

#include <exception>
#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaMethod>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ButtonEdit.h"
#include "CheckListCombo.h"
#include "KelvorError.h"
#include "LangFile.h"
#include "Logger.h"
#include "PageNames.h"
#include "NumericEdit.h"
#include "ParameterControls.h"
#include "RadioGroup.h"
#include "uDeviceTransfer.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uParameter.h"
#include "uUtils.h"

namespace {

// Caption key of ticket item i+1 in the language section: item 0 is stored as "TicketPara1".
const QString TicketParaKey = QStringLiteral("TicketPara%1");
const QString HeadEditName = QStringLiteral("edtHeadMsg%1");

// The item texts in order; callers join them with commas to store them as one caption.
QStringList ComboItems(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
    return items;
}

// Takes part unless hidden on purpose (a page not shown yet hides nothing).
bool TakesPart(const QWidget* control) {
    // A child of a page never shown is hidden only implicitly and still takes part; only hide() or
    // setVisible(false) sets WA_WState_ExplicitShowHide together with the hidden state and leaves
    // the control out.
    return control &&
           !(control->isHidden() && control->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// The codes are applied to the new items before the old index returns; an index past the new list,
// e.g. 4 when 3 items remain, leaves no choice (-1).
void SetComboItems(QComboBox* combo, const QStringList& items, const TParamControl& desc) {
    const int index = combo->currentIndex();
    combo->clear();
    combo->addItems(items);
    ApplyItemCodes(combo, desc);
    combo->setCurrentIndex(index < combo->count() ? index : -1);
}

// The signals by which a control tells that the operator changed it, most specific first
// (typing, choosing, clicking); a control connects the first it has.
const char* const OperatorChangeSignals[] = {"checkedChanged()",      "textEdited(QString)",
                                             "activated(int)",        "clicked(bool)",
                                             "itemIndexChanged(int)", "dateChanged(QDate)"};

}  // namespace

TfrmParameter::TfrmParameter(QWidget* parent)
    : TfrmBase(MainPageName(poAllData), parent), pcPara(new QStackedWidget(this)) {
    setWindowTitle(QStringLiteral("Parameter"));
    pcPara->setObjectName(QStringLiteral("pcPara"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pcPara);
    // Must run before any Control() lookup, since every control is found by name under pcPara.
    BuildParameterTabs(pcPara);

    auto* useType = qobject_cast<QComboBox*>(Control(QStringLiteral("cbbUseType")));
    connect(useType, &QComboBox::currentIndexChanged, this,
            &TfrmParameter::cbbUseTypePropertiesChange);
    connect(qobject_cast<QCheckBox*>(Control(QStringLiteral("cbEmailEnabled"))),
            &QCheckBox::toggled, this, &TfrmParameter::cbEmailEnabledPropertiesChange);
    connect(qobject_cast<QCheckBox*>(Control(QStringLiteral("cbServerEnabled"))),
            &QCheckBox::toggled, this, &TfrmParameter::cbServerEnabledPropertiesChange);
    // Both buttons lead to rbDHCPClick, so switching either way updates the address controls.
    for (const char* name : {"rbDHCP", "rbManual"})
        connect(qobject_cast<QRadioButton*>(Control(QLatin1String(name))), &QRadioButton::toggled,
                this, &TfrmParameter::rbDHCPClick);
    connect(qobject_cast<TButtonEdit*>(Control(QStringLiteral("cecusVatNum"))),
            &TButtonEdit::buttonClicked, this, &TfrmParameter::cecusVatNumPropertiesButtonClick);
    // The form's fresh-produce choices: weight 29, price 21; 26, 27 and 29 weigh nothing.
    auto* weight = qobject_cast<TCheckListCombo*>(Control(QStringLiteral("ccbWeightFreshCode")));
    // Items 5, 6 and 8 of the weight list are disabled; setCheckedText then gives each list the
    // default choice that TakeFreshCodes later reads.
    for (int disabled : {5, 6, 8}) weight->setItemEnabled(disabled, false);
    weight->setCheckedText(QStringLiteral("29"));
    qobject_cast<TCheckListCombo*>(Control(QStringLiteral("ccbPriceFreshCode")))
        ->setCheckedText(QStringLiteral("21"));
    // The enabled states follow the device chosen before any data is loaded.
    cbbUseTypePropertiesChange();
    // Connected after the defaults above are set, so setting them marks nothing modified.
    WatchOperatorChanges();
}

void TfrmParameter::WatchOperatorChanges() {
    // The slot is taken as a QMetaMethod because the signals are found by name at run time, and
    // connect needs both ends as meta methods.
    const QMetaMethod mark =
        staticMetaObject.method(staticMetaObject.indexOfSlot("MarkModified()"));
    for (const TParamControlItem& item : ParameterControls()) {
        QWidget* control = Control(item.Name);
        if (!control) continue;
        const QMetaObject* meta = control->metaObject();
        // One connection per control, through the first signal it has from the list; a control
        // with none of them never marks the page.
        for (const char* signal : OperatorChangeSignals) {
            const int index = meta->indexOfSignal(signal);
            if (index < 0) continue;
            connect(control, meta->method(index), this, mark);
            break;
        }
    }
}

void TfrmParameter::MarkModified() {
    const QObject* control = sender();
    const TParamControlItem* item = control ? FindParameterControl(control->objectName()) : nullptr;
    // A sender that is not in the descriptor table, or a direct call, marks the whole page; with
    // no sub-table recorded, SetModified makes it marked whole.
    if (!item) {
        SetModified(true);
        return;
    }
    const int table = int(item->Desc->Tab);
    // Recomputed on every change: typing a value and then typing the loaded one back removes the
    // sub-table again.
    if (tableDiffers(item->Desc->Tab))
        m_changedTables.insert(table);
    else
        m_changedTables.remove(table);
    // An empty set goes through the override, which clears the state and takes every control's
    // value as the new loaded value.
    SetModified(!m_changedTables.isEmpty());
}

namespace {

// A control's value as text, to compare with the one it had.
QString ControlState(const TParamControlItem& item, const QWidget* control) {
    // Flags are read straight from the check box, so they compare as "1" or "0".
    if (item.Desc->Kind == TCtlKind::Flag)
        return static_cast<const QCheckBox*>(control)->isChecked() ? QStringLiteral("1")
                                                                   : QStringLiteral("0");
    const Value value = ReadControl(control, item);
    // "<null>" keeps "no value" apart from empty text.
    return value.isNull() ? QStringLiteral("<null>") : value.toText();
}

}  // namespace

// Only that sub-table's entries are replaced; the snapshots of the others stay.
void TfrmParameter::takeLoadedValues(TPageOption table) {
    for (const TParamControlItem& item : ParameterControls())
        if (QWidget* control = Control(item.Name);
            control && (table == poAllData || item.Desc->Tab == table))
            m_loadedValues.insert(item.Name, ControlState(item, control));
}

// A control never snapshotted compares with an empty string, so any non-empty state counts as a
// difference.
bool TfrmParameter::tableDiffers(TPageOption table) const {
    for (const TParamControlItem& item : ParameterControls())
        if (const QWidget* control = Control(item.Name); control && item.Desc->Tab == table)
            if (m_loadedValues.value(item.Name) != ControlState(item, control)) return true;
    return false;
}

void TfrmParameter::compareChangedTables() {
    // Iterates over a copy because tables are removed from the set inside the loop.
    for (const int table : QSet<int>(m_changedTables))
        if (!tableDiffers(TPageOption(table))) m_changedTables.remove(table);
    // Marked from outside without a sub-table of its own: stays marked.
    if (m_changedTables.isEmpty() && Modified() && !m_markedWhole) TfrmBase::SetModified(false);
}

void TfrmParameter::SetModified(bool value) {
    TfrmBase::SetModified(value);
    // Marked whole only when set true with no changed sub-table recorded, i.e. not through a
    // control that compares.
    m_markedWhole = value && m_changedTables.isEmpty();
    if (value) return;
    // Unmodified means every sub-table is as loaded: the current values become the new baseline.
    m_changedTables.clear();
    takeLoadedValues(poAllData);
}

bool TfrmParameter::TableModified(TPageOption table) const {
    if (!Modified()) return false;
    // A page marked whole reports every sub-table as changed.
    return table == poAllData || m_markedWhole || m_changedTables.contains(int(table));
}

TParameter& TfrmParameter::Parameter() const {
    // Unchecked downcast: the table object of this page must be a TParameter.
    return static_cast<TParameter&>(Table());
}

QWidget* TfrmParameter::Control(const QString& name) const {
    // Searches pcPara's children recursively and returns the first widget with that name.
    return pcPara->findChild<QWidget*>(name);
}

// ---- creation and captions ----

void TfrmParameter::FormCreate() {
    // The base runs first; then the lists are rebuilt, the defaults loaded and shown.
    TfrmBase::FormCreate();
    // These lists come from the language strings, whatever the captions gave them.
    ResetItems(int(TItemSource::Devices));
    ResetItems(int(TItemSource::PrintChoices));
    Parameter().LoadDefaults();
    // ParameterToControls restores the modified state on exit, so showing the defaults counts as
    // no change.
    ParameterToControls();
}

// Only Combo controls whose descriptor takes items from that source are rebuilt.
void TfrmParameter::ResetItems(int source) {
    for (const TParamControlItem& item : ParameterControls()) {
        if (int(item.Desc->Items) != source) continue;
        if (auto* combo = qobject_cast<QComboBox*>(Control(item.Name));
            combo && item.Desc->Kind == TCtlKind::Combo)
            SetComboItems(combo, ControlItems(*item.Desc), *item.Desc);
    }
}

void TfrmParameter::LoadIni() {
    TfrmBase::LoadIni();
    const QString section = SectionName();
    for (const TParamControlItem& item : ParameterControls()) {
        if (item.Desc->Kind != TCtlKind::Combo) continue;
        auto* combo = qobject_cast<QComboBox*>(Control(item.Name));
        const QString current = ComboItems(combo).join(QLatin1Char(','));
        // The current items are the default, so a missing key changes nothing; the list is rebuilt
        // only when the text differs.
        const QString items = LoadCaption(section, item.Name, current);
        if (items != current) SetComboItems(combo, items.split(QLatin1Char(',')), *item.Desc);
    }
    auto* ticket = qobject_cast<TRadioGroup*>(Control(QStringLiteral("grpTicketPara")));
    for (int i = 0; i < ticket->count(); ++i)
        ticket->setItemCaption(
            i, LoadCaption(section, TicketParaKey.arg(i + 1), ticket->itemCaption(i)));
    // These two lists are rebuilt from their source after the captions are loaded, so a caption
    // entry for them does not stay.
    ResetItems(int(TItemSource::DisOrMarkUp));
    ResetItems(int(TItemSource::PerValue));
    for (QWidget* tab : Tabs())
        tab->setWindowTitle(LoadCaption(section, tab->objectName(), tab->windowTitle()));
}

QList<QWidget*> TfrmParameter::Tabs() const {
    QList<QWidget*> tabs;
    for (int i = 0; i < pcPara->count(); ++i) tabs << pcPara->widget(i);
    return tabs;
}

// Writes the same keys that LoadIni reads: combo items comma-joined, ticket captions 1-based, and
// tab titles under the tab's object name.
void TfrmParameter::DoSaveIni() {
    const QString section = SectionName();
    for (const TParamControlItem& item : ParameterControls())
        if (item.Desc->Kind == TCtlKind::Combo)
            SaveCaption(
                section, item.Name,
                ComboItems(qobject_cast<QComboBox*>(Control(item.Name))).join(QLatin1Char(',')));
    const auto* ticket = qobject_cast<TRadioGroup*>(Control(QStringLiteral("grpTicketPara")));
    for (int i = 0; i < ticket->count(); ++i)
        SaveCaption(section, TicketParaKey.arg(i + 1), ticket->itemCaption(i));
    for (const QWidget* tab : Tabs()) SaveCaption(section, tab->objectName(), tab->windowTitle());
}

// ---- the sub-table in use ----

void TfrmParameter::SetPageOption(TPageOption value) {
    FPageOption = value;
    // The whole block has no entry of its own in the tree: its messages name the page.
    SetTitle(value == poAllData ? windowTitle() : GetPageTitle(value));
    // PageDataLength is indexed by the option's value; a sub-table's total equals its block
    // length, while the whole block takes the table object's full length.
    FDataLen = PageDataLength[size_t(value)];
    FDataTotalLen = value == poAllData ? Table().DbLength() : FDataLen;
    Parameter().Page = value;
    // An option that IsParameterPage rejects keeps the commands already set.
    if (IsParameterPage(value)) {
        const TParamCommandPair commands = ParameterCommands(value);
        SetCommand(0, commands.UpLoad);
        SetCommand(1, commands.DownLoad);
    }
}

TMachineType TfrmParameter::MachineTyppe() const {
    return Table().MachineType();
}

void TfrmParameter::SetMachineTyppe(TMachineType value) {
    Table().setMachineType(value);
}

void TfrmParameter::ChangeTabPage() {
    // A page with no tab entry leaves the current tab shown.
    if (const TParamTab* tab = ParameterTab(Parameter().Page))
        pcPara->setCurrentWidget(Control(QLatin1String(tab->Name)));
}

bool TfrmParameter::WithPage(TPageOption page, bool unpack) {
    const TPageOption saved = FPageOption;
    // PackData and UnPackData read FPageOption through the overrides, so the option must be
    // switched before the call; it is restored on both the normal and the exception path, and the
    // exception is rethrown.
    SetPageOption(page);
    bool ok = false;
    try {
        ok = unpack ? UnPackData() : PackData();
    } catch (...) {
        SetPageOption(saved);
        throw;
    }
    SetPageOption(saved);
    return ok;
}

bool TfrmParameter::PackAllData() {
    return WithPage(poAllData, false);
}

bool TfrmParameter::UnPackAllData() {
    return WithPage(poAllData, true);
}

int TfrmParameter::GetPackSize() const {
    return FDataLen;
}

int TfrmParameter::GetDataSize() const {
    // A sub-table reports its own block length; only the whole block asks the base.
    return FPageOption == poAllData ? TfrmBase::GetDataSize() : FDataTotalLen;
}

qint64 TfrmParameter::DownLoadLimit() const {
    return DownloadByteLimit(FPageOption, FDataLen, 1);
}

// ---- pack and unpack ----

bool TfrmParameter::DoPackData() {
    // A refused control value stops the pack before the base writes any bytes.
    if (!ControlsToParameter()) return false;
    return TfrmBase::DoPackData();
}

bool TfrmParameter::DoUnPackData() {
    if (!TfrmBase::DoUnPackData()) {
        // The status then names the table and the field the register's bytes do not suit.
        if (const QString why = Parameter().LastError(); !why.isEmpty()) throw KelvorError(why);
        return false;
    }
    if (!ParameterToControls(FPageOption)) return false;
    // The sub-table that came in is as loaded; the others keep their changes.
    takeLoadedValues(FPageOption);
    compareChangedTables();
    return true;
}

int TfrmParameter::ChosenDevice() const {
    const auto* useType = qobject_cast<const QComboBox*>(Control(QStringLiteral("cbbUseType")));
    // The item's data, not its index, is the device mode.
    return useType->currentIndex() < 0 ? -1 : useType->currentData().toInt();
}

void TfrmParameter::ForEachControl(const ControlVisit& visit) const {
    for (const TParamControlItem& item : ParameterControls())
        if (QWidget* control = Control(item.Name); TakesPart(control)) visit(item, control);
}

bool TfrmParameter::ControlsToParameter() {
    TParameter& p = Parameter();
    try {
        ForEachControl([&](const TParamControlItem& item, QWidget* control) {
            const TParamControl& d = *item.Desc;
            if (d.Kind == TCtlKind::Flag) {
                // Only the bits that have a check box change.
                p.SetFlagBit(*FindParameterFlag(item.Name),
                             static_cast<QCheckBox*>(control)->isChecked());
                return;
            }
            // Check lists, such as the fresh-produce codes, are written by TakeFreshCodes instead.
            if (item.Field.isEmpty() || d.Kind == TCtlKind::CheckList) return;
            // A control used by other devices only is skipped unless its descriptor has
            // cfAllModes.
            if (!(d.Flags & cfAllModes) && !UsedByDevice(d, ChosenDevice())) return;
            const Value value = ReadControl(control, item);
            // A Date control writes even a null value; other null values mean nothing was chosen
            // and leave the field as it is.
            if (value.isNull() && d.Kind != TCtlKind::Date) return;  // nothing chosen
            QString error;
            // The first field that fails ends the walk; the fields written before it keep their
            // new values.
            if (!p.SetFieldValue(item.Field, value, &error)) throw KelvorError(error);
        });
        // Keeps the range in order: From 8 and To 3 become 3 and 8.
        if (p.DigitsFrom > p.DigitsTo) std::swap(p.DigitsFrom, p.DigitsTo);
        return TakeFreshCodes(p.Page == poFreshCode || p.Page == poAllData);
    } catch (...) {
        ShowError(ErrorText(std::current_exception()));
        return false;
    }
}

bool TfrmParameter::RefuseFreshCodes(const QString& label, const QString& text,
                                     const QString& focus) {
    // The message starts with the label's caption; the name is kept for FocusRefused. The result
    // is always false.
    ShowInformation(Control(label)->property("text").toString() + QLatin1Char(' ') + text);
    m_refusedControl = focus;
    // The list is on its own tab: show that first, then the list can take the focus.
    pcPara->setCurrentWidget(Control(QLatin1String(ParameterTab(poFreshCode)->Name)));
    // A disabled list cannot take the focus, so it is skipped.
    if (QWidget* list = Control(focus); list && list->isEnabled()) list->setFocus();
    return false;
}

bool TfrmParameter::TakeFreshCodes(bool check) {
    const QString weightName = QStringLiteral("ccbWeightFreshCode");
    const QString priceName = QStringLiteral("ccbPriceFreshCode");
    const auto* weight = qobject_cast<TCheckListCombo*>(Control(weightName));
    const auto* price = qobject_cast<TCheckListCombo*>(Control(priceName));
    if (check) {
        if (weight->checkedText().isEmpty())
            return RefuseFreshCodes(QStringLiteral("lbWeightFreshCode"), Data_InputEmpty,
                                    weightName);
        if (price->checkedText().isEmpty())
            return RefuseFreshCodes(QStringLiteral("lbPriceFreshCode"), Data_InputEmpty, priceName);
        // The same index checked in both lists is refused: with 29 checked for weight and for
        // price, the weight list is focused.
        for (int i = 0; i < weight->count(); ++i)
            if (weight->isChecked(i) && price->isChecked(i))
                return RefuseFreshCodes(QStringLiteral("lbPriceFreshCode"), Value_EXISTS_STRING,
                                        weightName);
    }
    // Written whether or not checked, so a sub-table that does not check them still takes the
    // lists' choices.
    Parameter().WeightFreshCode = weight->checkedText();
    Parameter().PriceFreshCode = price->checkedText();
    return true;
}

bool TfrmParameter::ParameterToControls(TPageOption table) {
    const TParameter& p = Parameter();
    // Filling the controls is no change by the operator.
    const bool modified = Modified();
    // Restores the earlier state on any exit. Restoring false clears the changed sub-tables and
    // retakes every control's loaded value; restoring true with none recorded marks the page
    // whole.
    const auto keepModified = qScopeGuard([this, modified] { SetModified(modified); });
    try {
        ForEachControl([&](const TParamControlItem& item, QWidget* control) {
            const TParamControl& d = *item.Desc;
            // The other sub-tables' controls keep what the operator typed.
            if (table != poAllData && d.Tab != table) return;
            if (d.Kind == TCtlKind::Flag) {
                static_cast<QCheckBox*>(control)->setChecked(
                    p.FlagBit(*FindParameterFlag(item.Name)));
                return;
            }
            // Controls not used by the device mode stored in the table keep what they show.
            if (item.Field.isEmpty() || !UsedByDevice(d, p.Rs232.Mode)) return;
            bool found = false;
            const Value value = p.FieldValue(item.Field, &found);
            // A descriptor naming a field the table does not have stops the walk; the controls
            // filled before it keep their new values.
            if (!found) throw KelvorError(item.Field + QStringLiteral(": no such parameter field"));
            WriteControl(control, item, value);
        });
        // The enabled states then follow the values just filled in.
        cbbUseTypePropertiesChange();
        rbDHCPClick();
        cbServerEnabledPropertiesChange();
        cbEmailEnabledPropertiesChange();
        return true;
    } catch (...) {
        ShowError(ErrorText(std::current_exception()));
        return false;
    }
}

// ---- handlers ----

void TfrmParameter::cbbUseTypePropertiesChange() {
    const int mode = ChosenDevice();
    for (const TParamControlItem& item : ParameterControls()) {
        // Controls with no RS232 modes in their descriptor are never changed here.
        if (item.Desc->Rs232Modes == 0) continue;
        const bool on = UsedByDevice(*item.Desc, mode);
        // Their label, when named and present, follows the control's enabled state.
        Control(item.Name)->setEnabled(on);
        if (!item.LabelName.isEmpty())
            if (QWidget* label = Control(item.LabelName)) label->setEnabled(on);
    }
}

void TfrmParameter::EnableSwitchedControls(TPageOption tab, bool on) {
    for (const TParamControlItem& item : ParameterControls())
        if (item.Desc->Tab == tab && (item.Desc->Flags & cfDisabled))
            Control(item.Name)->setEnabled(on);
}

void TfrmParameter::cbEmailEnabledPropertiesChange() {
    EnableSwitchedControls(
        poEmail, qobject_cast<QCheckBox*>(Control(QStringLiteral("cbEmailEnabled")))->isChecked());
}

void TfrmParameter::cbServerEnabledPropertiesChange() {
    EnableSwitchedControls(
        poReportServer,
        qobject_cast<QCheckBox*>(Control(QStringLiteral("cbServerEnabled")))->isChecked());
}

void TfrmParameter::rbDHCPClick() {
    const bool manual =
        qobject_cast<QRadioButton*>(Control(QStringLiteral("rbManual")))->isChecked();
    for (const TParamControlItem& item : ParameterControls())
        if (item.Desc->Kind == TCtlKind::Address) Control(item.Name)->setEnabled(manual);
}

void TfrmParameter::cecusVatNumPropertiesButtonClick() {
    QString code;
    // Fills code with a random check code, which becomes the VAT number field's text.
    RandomCheckCode(code);
    qobject_cast<QLineEdit*>(Control(QStringLiteral("cecusVatNum")))->setText(code);
}

// ---- actions ----

bool TfrmParameter::DoAction(int code) {
    switch (code) {
        case acSaveData:
            return SaveEditing();
        case acRefreshData:
            return RefreshFromFile();
        case acUpLoadData:
            // Header messages and tax rates go through the compare-then-send path; other
            // sub-tables use the base upload.
            if (FPageOption == poHeadMsg || FPageOption == poTaxRates) return UpLoadWhenChanged();
            return TfrmBase::DoAction(code);
        case acCheckBefoeUpLoad:
            return CheckBeforeUpLoad();
        default:
            return TfrmBase::DoAction(code);
    }
}

bool TfrmParameter::SaveEditing() {
    try {
        // The other editors hold their value as it is typed; a number is written out.
        QWidget* focused = focusWidget();
        // A numeric editor with the focus writes its value out before the save reads the controls.
        if (auto* numeric = qobject_cast<TNumericEdit*>(focused)) numeric->post();
        return TfrmBase::DoAction(acSaveData);
    } catch (const std::exception&) {
        return false;
    }
}

bool TfrmParameter::RefreshFromFile() {
    TParameter& p = Parameter();
    const TPageOption saved = p.Page;
    // The file holds the whole block, so the page is switched for the read and restored after it,
    // even when reading throws a std::exception.
    p.Page = poAllData;
    bool ok = false;
    try {
        // No globals means no file name: the refresh fails.
        ok = gGlobal && p.UnExecuteFile(gGlobal->FileNames.ParameterFile) && ParameterToControls();
    } catch (const std::exception&) {
        ok = false;
    }
    p.Page = saved;
    // Only a successful refresh rechecks the changed sub-tables against the new values.
    if (ok) compareChangedTables();
    return ok;
}

QString TfrmParameter::QuotedTitle() const {
    // The title in quotes with a space on each side, ready to sit between two status words.
    return QStringLiteral(" \"%1\" ").arg(Title());
}

bool TfrmParameter::HeaderIsBlank() const {
    for (int line = 1; line <= HeadLineCount; ++line) {
        const auto* edit = qobject_cast<const QLineEdit*>(Control(HeadEditName.arg(line)));
        // A line with no edit counts as blank.
        if (edit && !edit->text().isEmpty()) return false;
    }
    return true;
}

bool TfrmParameter::CheckBeforeUpLoad() {
    // Only the header page is checked; any other page passes.
    if (FPageOption != poHeadMsg || !HeaderIsBlank()) return true;
    m_refusedControl = HeadEditName.arg(1);
    return Fail(UPLOAD_STRING + QuotedTitle() + QLatin1Char(' ') + ERROR_STRING +
                QStringLiteral("\r\n") + SHeadEmpty);
}

void TfrmParameter::FocusRefused() {
    QWidget* control = m_refusedControl.isEmpty() ? nullptr : Control(m_refusedControl);
    // Cleared first, so a later call does not focus the same control again.
    m_refusedControl.clear();
    if (!control) return;
    // The control's tab first: then it can take the focus.
    for (QWidget* tab = control->parentWidget(); tab; tab = tab->parentWidget())
        if (tab->parentWidget() == pcPara) pcPara->setCurrentWidget(tab);
    if (control->isEnabled()) control->setFocus(Qt::OtherFocusReason);
}

bool TfrmParameter::UpLoadWhenChanged() {
    const QString status = UPLOAD_STRING + QuotedTitle();
    const QString errorStatus = status + QLatin1Char(' ') + ERROR_STRING;
    try {
        if (!CheckBeforeUpLoad()) return false;
        // The block must be packed first, so it can be compared with the register's copy and sent.
        if (!PackData()) return false;
        // The register's copy, read into a stream of its own: a read-back that fails has shown
        // its cause, and nothing is sent.
        QByteArray registerCopy;
        // Command 1 is the download command set by SetPageOption and command 0 the upload one.
        if (!ReceiveTableFromDevice(registerCopy, status, Command(1), DownLoadTimeOut,
                                    DownLoadLimit()))
            return false;
        // Equal bytes: nothing is sent and the upload counts as done.
        if (registerCopy == Memory()) return true;
        return SendTableToDevice(Memory(), status, Command(0), GetPackSize());
    } catch (...) {
        // Any exception is logged and shown as the error status, and the upload fails.
        const QString message = ErrorText(std::current_exception());
        WriteLog(QStringLiteral("UpLoad Error,") + message, 0);
        return Fail(errorStatus + QLatin1Char(',') + message);
    }
}
