#pragma once

#include <functional>

#include <QHash>
#include <QSet>
#include <QString>

#include "ccsType.h"
#include "ufrmBase.h"

class QStackedWidget;
class TParameter;
struct TParamControlItem;

// The data page of the register's seventeen parameter tables. Its page control pcPara holds
// one tab per sub-table with its tab strip hidden: the main window's navigation decides which
// tab shows (ChangeTabPage). The values live in the controls and in the page's TParameter;
// PageOption chooses the sub-table that uploads, downloads, packs and unpacks, with its block
// length and command pair. The controls come from one descriptor table (ParameterControls.h)
// that ParameterToControls and ControlsToParameter walk. Main thread only.
class TfrmParameter : public TfrmBase {
    Q_OBJECT

public:
    explicit TfrmParameter(QWidget* parent = nullptr);

    TPageOption PageOption() const { return FPageOption; }
    // Title, block length, total length, the table object's page and, for a sub-table, its
    // upload and download commands.
    void SetPageOption(TPageOption value);
    TMachineType MachineTyppe() const;
    void SetMachineTyppe(TMachineType value);

    // Shows the tab of the table object's page; any other page leaves the tab as it is.
    void ChangeTabPage();
    // Pack or unpack the whole block around the public PackData / UnPackData; PageOption is
    // restored afterwards.
    bool PackAllData();
    bool UnPackAllData();

    int GetPackSize() const override;
    int GetDataSize() const override;

    // Each sub-table keeps its own changed state: the operator's changes that make its
    // controls differ from what was last loaded or saved (false: every sub-table as loaded).
    void SetModified(bool value) override;
    // A sub-table the operator changed (every one when the page was marked from outside);
    // poAllData: any.
    bool TableModified(TPageOption table) const override;

    // Every control into the fields. The fresh-produce codes are checked when the table object
    // packs them (their own sub-table or the whole block); a refusal is shown, its tab made
    // current and its list focused, and gives false.
    bool ControlsToParameter();
    // Every field (of one sub-table; poAllData: all) into the controls, then the enabled
    // states follow the boxes.
    bool ParameterToControls(TPageOption table = poAllData);

    TParameter& Parameter() const;
    QStackedWidget* Pages() const { return pcPara; }
    // A control of the page by its object name (null when there is none).
    QWidget* Control(const QString& name) const;
    // The tabs of the sub-tables, in order (their captions come from the language file).
    QList<QWidget*> Tabs() const;

    // The form's handlers.
    void cbbUseTypePropertiesChange();
    void cbEmailEnabledPropertiesChange();
    void cbServerEnabledPropertiesChange();
    void rbDHCPClick();
    void cecusVatNumPropertiesButtonClick();

    // The control the last refusal named, on its tab.
    void FocusRefused() override;

protected:
    void FormCreate() override;
    bool DoAction(int code) override;
    bool DoPackData() override;
    bool DoUnPackData() override;
    qint64 DownLoadLimit() const override;
    void LoadIni() override;
    void DoSaveIni() override;

private Q_SLOTS:
    // A control was changed by the operator: the page's data is modified.
    void MarkModified();

private:
    // Connects every control's change by the operator to MarkModified.
    void WatchOperatorChanges();
    using ControlVisit = std::function<void(const TParamControlItem&, QWidget*)>;
    // Every control of the table that takes part: it exists and is not hidden on purpose.
    void ForEachControl(const ControlVisit& visit) const;
    bool SaveEditing();
    bool RefreshFromFile();
    // Header messages and tax rates: sent only when the register holds other bytes.
    bool UpLoadWhenChanged();
    bool HeaderIsBlank() const;
    // The checks before an upload of the table shown: the header message is not blank.
    bool CheckBeforeUpLoad();
    bool TakeFreshCodes(bool check);
    bool RefuseFreshCodes(const QString& label, const QString& text, const QString& focus);
    // The mode of the chosen RS232 device, -1 when none is chosen.
    int ChosenDevice() const;
    // Enables the tab's controls that the form disables.
    void EnableSwitchedControls(TPageOption tab, bool on);
    // Replaces the items of the lists filled from a source, keeping the choice.
    void ResetItems(int source);
    QString QuotedTitle() const;
    bool WithPage(TPageOption page, bool unpack);
    // The controls' values of the sub-table (poAllData: all) as loaded or saved.
    void takeLoadedValues(TPageOption table);
    bool tableDiffers(TPageOption table) const;
    // The changed sub-tables compared again, after the controls were filled.
    void compareChangedTables();

    // Control name -> its value as last loaded or saved.
    QHash<QString, QString> m_loadedValues;
    QSet<int> m_changedTables;
    // Marked changed from outside, not by a control: every sub-table counts as changed.
    bool m_markedWhole = false;

    int FDataLen = 0;
    int FDataTotalLen = 0;
    TPageOption FPageOption = poNULL;
    QStackedWidget* pcPara = nullptr;
    QString m_refusedControl;  // the control a refusal named, empty for none
};
