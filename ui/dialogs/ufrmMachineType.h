#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QDialog>

#include "ccsType.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QRadioButton;
class TPanel;

// The register model the data set is for. OK stores the choice in the settings; a caller may
// first have the model's data opened (SetOpenModel), and the choice is stored only when that
// worked. Cancel and the close box change nothing.
class TfrmMachineType : public QDialog {
    Q_OBJECT

public:
    // Opens the data of a model; false when it could not (it has said why).
    using TOpenModel = std::function<bool(TMachineType)>;

    explicit TfrmMachineType(QWidget* parent = nullptr);
    // Saves the captions when the language data has none of this form.
    ~TfrmMachineType() override;

    // Shows the dialog over the active window, with the model preselected (none: the
    // configured one); true when a model was chosen and stored.
    static bool ShowMachineType(const TOpenModel& openModel = {}, QWidget* parent = nullptr,
                                std::optional<TMachineType> preselect = std::nullopt);

    void SetOpenModel(TOpenModel openModel) { m_openModel = std::move(openModel); }
    // The model of the checked item (any other index is the first model).
    TMachineType SelectedMachineType() const;
    void SetSelectedMachineType(TMachineType type);

    QGroupBox* rgMachineType;
    QButtonGroup* MachineItems;
    std::array<QRadioButton*, 4> Items{};
    TPanel* pnlBottom;
    QPushButton* btnOK;
    QPushButton* btnCancel;

public Q_SLOTS:
    void btnOKClick();

private:
    void FormCreate();
    void LoadIni();
    void SaveIni();

    TOpenModel m_openModel;
};
