#pragma once

#include <QDialog>

#include "IniConfig.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TPanel;
class TPopupComboBox;

// The communication settings: how the register is reached (USB, a serial line with its baud
// rate, or Ethernet with address and port). OK checks the input, writes the settings and
// closes; input that cannot reach a register is refused with a message and the dialog stays
// open. The settings in memory change only when the settings file took them.
class TfrmConnSetting : public QDialog {
    Q_OBJECT

public:
    explicit TfrmConnSetting(QWidget* parent = nullptr);
    // Saves the captions when the language data has none of this form.
    ~TfrmConnSetting() override;

    // Shows the dialog over the active window with the current settings; true when it closed
    // with OK (the settings were written).
    static bool ShowConnSetting(QWidget* parent = nullptr);

    // The settings into the controls; the inputs of the kinds not configured keep their
    // initial values.
    void LoadConnSetting();

    QRadioButton* rbUSB;
    QRadioButton* rbSerial;
    QRadioButton* rbEthernet;
    TPopupComboBox* cbbSerials;
    QLabel* lbBaudRate;
    QComboBox* cbbBaudRate;
    QLineEdit* meIPAddress;
    QLabel* lbPort;
    QSpinBox* cePort;
    TPanel* pnlBottom;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    static constexpr int InitialPort = 1123;

public Q_SLOTS:
    void btnOKClick();
    void rbSerialClick();
    void cbbSerialsPropertiesInitPopup();

private:
    void FormCreate();
    void LoadIni();
    void SaveIni();
    // The settings the input gives (values not shown are kept from current); false when a
    // value is refused: the message is shown and the focus moves to the control.
    bool ReadInput(const TConfigSnapshot& current, TConfigSnapshot& row);
    bool Refuse(QWidget* control, const QString& caption, const QString& message);
};

// The four numbers 0 to 255 of a dotted address as the register link takes them ("010"
// becomes "10"); empty when the text is not such an address.
QString NormalIPAddress(const QString& text);
