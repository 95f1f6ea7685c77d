/*
 * Builds the dialog that picks the register model: four radio buttons in a button group whose ids
 * are the item indexes, above an OK/Cancel panel. The constructor lays the widgets out, then
 * FormCreate checks the configured model and loads the captions kept under the form's name; the
 * destructor hands the same key list back to SaveCaptionKeys. ShowMachineType runs a stack-made
 * dialog modally, with an optional preselection. On OK the caller's callback opens the chosen
 * model's data first, and only then is the settings snapshot stored with the new model.
 */
#include "ufrmMachineType.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Captions.h"
#include "DialogParts.h"
#include "IniConfig.h"
#include "Panel.h"
#include "PlatformLook.h"
#include "uLangStrings.h"
#include "uUtils.h"

namespace {

const QString FormName = QStringLiteral("frmMachineType");
// Item i stands for the model of ordinal i.
const std::array<const char*, 4> ItemKeys = {"MachineItem0", "MachineItem1", "MachineItem2",
                                             "MachineItem3"};
// The button texts in the same order as ItemKeys; LoadIni may replace them with the language
// data's captions.
const std::array<const char*, 4> ItemTexts = {"MRX1", "MRX2", "MRX3", "MRX5"};

// Each entry pairs a language key with a widget and the Qt property it fills, so that LoadIni and
// SaveIni walk the same keys.
QList<TCaptionKey> captionKeys(TfrmMachineType* form) {
    QList<TCaptionKey> keys = {{"Caption", form, "windowTitle"},
                               {"rgMachineType", form->rgMachineType, "title"}};
    for (size_t i = 0; i < ItemKeys.size(); ++i) keys.append({ItemKeys[i], form->Items[i], "text"});
    return keys;
}

}  // namespace

TfrmMachineType::TfrmMachineType(QWidget* parent) : QDialog(parent, FixedDialogFlags(true)) {
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Machine Type"));
    setFont(PlatformFont(QStringLiteral("Tahoma"), 14));
    setFixedSize(580, 266);

    rgMachineType = new QGroupBox(QStringLiteral("Machine Type"), this);
    rgMachineType->setObjectName(QStringLiteral("rgMachineType"));
    MachineItems = new QButtonGroup(this);
    auto* items = new QVBoxLayout(rgMachineType);
    items->setContentsMargins(24, 12, 24, 12);
    for (size_t i = 0; i < Items.size(); ++i) {
        Items[i] = new QRadioButton(QLatin1String(ItemTexts[i]), rgMachineType);
        Items[i]->setObjectName(QLatin1String(ItemKeys[i]));
        // The id is the index, so checkedId later gives the index back and button(int(type)) finds
        // the item for a model.
        MachineItems->addButton(Items[i], int(i));
        items->addWidget(Items[i]);
    }

    pnlBottom = MakeButtonPanel(this, &btnOK, &btnCancel);
    connect(btnOK, &QPushButton::clicked, this, &TfrmMachineType::btnOKClick);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(24, 12, 24, 8);
    top->addWidget(rgMachineType);
    form->addLayout(top);
    form->addWidget(pnlBottom);
    FormCreate();
}

TfrmMachineType::~TfrmMachineType() {
    SaveIni();
}

void TfrmMachineType::FormCreate() {
    // A type with no button checks nothing; SelectedMachineType then reads the first model.
    SetSelectedMachineType(ConfiguredMachineType());
    LoadIni();
    btnOK->setText(Save_STRING);
    btnCancel->setText(Cancel_String);
}

void TfrmMachineType::LoadIni() {
    LoadCaptionKeys(FormName, captionKeys(this));
}

void TfrmMachineType::SaveIni() {
    SaveCaptionKeys(FormName, captionKeys(this));
}

bool TfrmMachineType::ShowMachineType(const TOpenModel& openModel, QWidget* parent,
                                      std::optional<TMachineType> preselect) {
    TfrmMachineType dialog(parent ? parent : QApplication::activeWindow());
    dialog.SetOpenModel(openModel);
    if (preselect) dialog.SetSelectedMachineType(*preselect);
    return dialog.exec() == QDialog::Accepted;
}

TMachineType TfrmMachineType::SelectedMachineType() const {
    // checkedId is -1 when no item is checked, which falls to the default.
    switch (MachineItems->checkedId()) {
        case 1:
            return mtMRX2;
        case 2:
            return mtMRX3;
        case 3:
            return mtMRX5;
        default:
            return mtMRX1;
    }
}

void TfrmMachineType::SetSelectedMachineType(TMachineType type) {
    if (QAbstractButton* item = MachineItems->button(int(type))) item->setChecked(true);
}

void TfrmMachineType::btnOKClick() {
    // Without a settings object OK does nothing and the dialog stays open.
    if (!gIniConfig) return;
    const TMachineType type = SelectedMachineType();
    // The model's data first: a model whose data cannot be opened is not stored.
    if (m_openModel && !m_openModel(type)) return;
    // A copy of all current settings, so that only the model changes in what is stored.
    TConfigSnapshot row = gIniConfig->Snapshot();
    row.MachineType = type;
    QString error;
    if (!gIniConfig->StoreConfig(row, &error)) {
        ShowError(error);
        // The new model's data is open now: memory follows it, and the file is written again
        // when the program ends.
        if (!m_openModel) return;
        gIniConfig->SetMachineType(type);
    }
    // Reached when the store worked, or when it failed but the callback had already opened the new
    // model.
    accept();
}
