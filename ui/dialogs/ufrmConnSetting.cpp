/*
 * Edits the connection setting in a modal dialog. ShowConnSetting builds the form, fills it from
 * the configuration snapshot and runs it. OK checks the input for the chosen kind (USB, serial or
 * Ethernet), copies it into the snapshot and stores it, closing only when storing succeeds. The
 * radio buttons enable only the fields of their kind. The title and the two labels are loaded by
 * key when the form is built and written back when it is destroyed.
 */
#include "ufrmConnSetting.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include "Captions.h"
#include "DialogParts.h"
#include "LinkSerial.h"
#include "Panel.h"
#include "PlatformLook.h"
#include "PopupComboBox.h"
#include "uLangStrings.h"
#include "uUtils.h"

namespace {

const QString FormName = QStringLiteral("frmConnSetting");
// The mask is four groups of one to three digits. The edit's validator uses it unanchored and
// NormalIPAddress anchored, and only NormalIPAddress checks the 0 to 255 range.
const QString AddressMask = QStringLiteral(R"((\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3}))");
// The baud box offers these texts, and ReadInput reads the chosen one as a number.
const char* const BaudRates[] = {"9600", "19200", "38400", "57600", "115200"};

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

}  // namespace

QString NormalIPAddress(const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^") + AddressMask + QStringLiteral("$"));
    const QRegularExpressionMatch match = whole.match(text.trimmed());
    if (!match.hasMatch()) return QString();
    QStringList parts;
    for (int i = 1; i <= 4; ++i) {
        const int part = match.captured(i).toInt();
        if (part > 255) return QString();
        // Each part is rewritten through its number, which drops leading zeros.
        parts << QString::number(part);
    }
    return parts.join(QLatin1Char('.'));
}

TfrmConnSetting::TfrmConnSetting(QWidget* parent) : QDialog(parent, FixedDialogFlags()) {
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("Communication setting"));
    setFont(PlatformFont(QStringLiteral("Tahoma"), 14));
    setFixedSize(580, 232);

    rbUSB = named(new QRadioButton(this), "rbUSB");
    rbSerial = named(new QRadioButton(this), "rbSerial");
    rbEthernet = named(new QRadioButton(this), "rbEthernet");
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* rb : {rbUSB, rbSerial, rbEthernet}) {
        kinds->addButton(rb);
        // toggled fires for the button turned off as well as the one turned on, so rbSerialClick
        // runs twice per change. Both runs read the current checks, so the result is the same.
        connect(rb, &QRadioButton::toggled, this, &TfrmConnSetting::rbSerialClick);
    }

    cbbSerials = named(new TPopupComboBox(this), "cbbSerials");
    cbbSerials->setEditable(true);
    // Typed port names are not added to the list; only cbbSerialsPropertiesInitPopup fills it.
    cbbSerials->setInsertPolicy(QComboBox::NoInsert);
    connect(cbbSerials, &TPopupComboBox::InitPopup, this,
            &TfrmConnSetting::cbbSerialsPropertiesInitPopup);
    lbBaudRate = named(new QLabel(QStringLiteral("Baud Rate"), this), "lbBaudRate");
    lbBaudRate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbbBaudRate = named(new QComboBox(this), "cbbBaudRate");
    for (const char* rate : BaudRates) cbbBaudRate->addItem(QLatin1String(rate));
    cbbBaudRate->setCurrentText(QStringLiteral("9600"));

    meIPAddress = named(new QLineEdit(this), "meIPAddress");
    // The validator only limits the shape of the text, and meIPAddress owns it.
    meIPAddress->setValidator(
        new QRegularExpressionValidator(QRegularExpression(AddressMask), meIPAddress));
    meIPAddress->setPlaceholderText(QStringLiteral("0.0.0.0"));
    lbPort = named(new QLabel(QStringLiteral("Port"), this), "lbPort");
    lbPort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cePort = named(new QSpinBox(this), "cePort");
    // The box allows 0, but ReadInput refuses any port below 1.
    cePort->setRange(0, 65535);
    cePort->setButtonSymbols(QAbstractSpinBox::NoButtons);
    cePort->setValue(InitialPort);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(24, 18, 24, 10);
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    grid->addWidget(rbUSB, 0, 0);
    grid->addWidget(rbSerial, 1, 0);
    grid->addWidget(cbbSerials, 1, 1);
    grid->addWidget(lbBaudRate, 1, 2);
    grid->addWidget(cbbBaudRate, 1, 3);
    grid->addWidget(rbEthernet, 2, 0);
    grid->addWidget(meIPAddress, 2, 1);
    grid->addWidget(lbPort, 2, 2);
    grid->addWidget(cePort, 2, 3);

    pnlBottom = MakeButtonPanel(this, &btnOK, &btnCancel);
    // MakeButtonPanel already wires Cancel to reject; OK is connected here.
    connect(btnOK, &QPushButton::clicked, this, &TfrmConnSetting::btnOKClick);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->addLayout(grid);
    form->addWidget(pnlBottom);
    // FormCreate must run after every widget exists, because LoadIni reaches the labels through
    // captionKeys.
    FormCreate();
}

TfrmConnSetting::~TfrmConnSetting() {
    // Saving in the destructor writes the captions, but only into language data that lacks this
    // form's section; an existing section is left alone.
    SaveIni();
}

void TfrmConnSetting::FormCreate() {
    rbUSB->setText(SConnUSB);
    rbEthernet->setText(SConnEthernet);
    rbSerial->setText(SConnSerial);
    // LoadIni may replace the title and the two labels. The radio and button texts are not keyed
    // and keep the strings set here.
    LoadIni();
    btnOK->setText(Save_STRING);
    btnCancel->setText(Cancel_String);
}

namespace {

QList<TCaptionKey> captionKeys(TfrmConnSetting* form) {
    // The title uses the key "Caption", and each label a key named like the label.
    return {{"Caption", form, "windowTitle"},
            {"lbBaudRate", form->lbBaudRate, "text"},
            {"lbPort", form->lbPort, "text"}};
}

}  // namespace

void TfrmConnSetting::LoadIni() {
    LoadCaptionKeys(FormName, captionKeys(this));
}

void TfrmConnSetting::SaveIni() {
    SaveCaptionKeys(FormName, captionKeys(this));
}

bool TfrmConnSetting::ShowConnSetting(QWidget* parent) {
    // The dialog lives on the stack, so its destructor, and with it SaveIni, runs as soon as exec
    // returns.
    TfrmConnSetting dialog(parent ? parent : QApplication::activeWindow());
    dialog.LoadConnSetting();
    return dialog.exec() == QDialog::Accepted;
}

void TfrmConnSetting::LoadConnSetting() {
    // All four inputs start disabled; rbSerialClick at the end enables those of the checked kind.
    for (QWidget* input : {static_cast<QWidget*>(cbbSerials), static_cast<QWidget*>(cbbBaudRate),
                           static_cast<QWidget*>(meIPAddress), static_cast<QWidget*>(cePort)})
        input->setEnabled(false);
    const TConfigSnapshot settings = gIniConfig ? gIniConfig->Snapshot() : TConfigSnapshot();
    switch (settings.ConnMode) {
        case cmSerial:
            rbSerial->setChecked(true);
            // For serial, RemoteHost holds the port name and RemotePort the baud rate. For
            // Ethernet they hold the address and the port.
            cbbSerials->setEditText(settings.RemoteHost);
            // A rate the list does not offer leaves no rate chosen: OK then asks for one.
            cbbBaudRate->setCurrentIndex(
                cbbBaudRate->findText(QString::number(settings.RemotePort)));
            break;
        case cmEthernet:
            rbEthernet->setChecked(true);
            meIPAddress->setText(settings.RemoteHost);
            cePort->setValue(settings.RemotePort);
            break;
        case cmHID:
            rbUSB->setChecked(true);
            // A mode not listed here leaves no button checked, and OK then treats the input as
            // Ethernet.
            break;
    }
    // This is also called directly, because no toggled signal arrives when no button gets checked.
    rbSerialClick();
}

void TfrmConnSetting::rbSerialClick() {
    const bool serial = rbSerial->isChecked();
    // Serial wins over Ethernet; with the exclusive group, at most one is checked anyway.
    const bool ethernet = !serial && rbEthernet->isChecked();
    cbbSerials->setEnabled(serial);
    cbbBaudRate->setEnabled(serial);
    meIPAddress->setEnabled(ethernet);
    cePort->setEnabled(ethernet);
}

void TfrmConnSetting::cbbSerialsPropertiesInitPopup() {
    // Refilling the list must not change what the box shows.
    const QString typed = cbbSerials->currentText();
    cbbSerials->clear();
    cbbSerials->addItems(SerialPortNames());
    // A typed text not in the list selects index -1. clear and setCurrentIndex can change the edit
    // text, so setEditText restores what was typed.
    cbbSerials->setCurrentIndex(cbbSerials->findText(typed));
    cbbSerials->setEditText(typed);
}

// The result is always false, so a check can return it as its refusal. Focus moves only to a
// control that can take it.
bool TfrmConnSetting::Refuse(QWidget* control, const QString& caption, const QString& message) {
    ShowWarning(FormatText(QStringLiteral("%s %s"), {Value(caption), Value(message)}));
    if (control->isEnabled() && control->isVisible()) control->setFocus();
    return false;
}

bool TfrmConnSetting::ReadInput(const TConfigSnapshot& current, TConfigSnapshot& row) {
    // The row starts as a copy of the current setting, so fields outside the connection keep their
    // values.
    row = current;
    if (rbUSB->isChecked()) {
        row.ConnMode = cmHID;
        // For USB the host and port come from RegisterUsbHost and RegisterUsbVendorId, not from
        // the form.
        row.RemoteHost = RegisterUsbHost();
        row.RemotePort = RegisterUsbVendorId;
        return true;
    }
    if (rbSerial->isChecked()) {
        const QString port = cbbSerials->currentText().trimmed();
        // The port name is checked before the rate, and only the first missing one is reported.
        if (port.isEmpty()) return Refuse(cbbSerials, rbSerial->text(), Data_InputEmpty);
        if (cbbBaudRate->currentText().isEmpty())
            return Refuse(cbbBaudRate, lbBaudRate->text(), Data_InputEmpty);
        row.ConnMode = cmSerial;
        row.RemoteHost = port;
        row.RemotePort = cbbBaudRate->currentText().toInt();
        return true;
    }
    // Ethernet, also when no kind is chosen.
    if (meIPAddress->text().trimmed().isEmpty())
        return Refuse(meIPAddress, rbEthernet->text(), Data_InputEmpty);
    const QString address = NormalIPAddress(meIPAddress->text());
    if (address.isEmpty())
        return Refuse(
            meIPAddress, rbEthernet->text(),
            Data_InputError + QStringLiteral("\nAn address is four numbers from 0 to 255, such as "
                                             "192.168.1.20."));
    // Port 0 passes the spin box but is refused here.
    if (cePort->value() < 1)
        return Refuse(cePort, lbPort->text(),
                      Data_InputError + QStringLiteral("\nThe port is a number from 1 to 65535."));
    row.ConnMode = cmEthernet;
    row.RemoteHost = address;
    row.RemotePort = cePort->value();
    return true;
}

void TfrmConnSetting::btnOKClick() {
    // Without configuration data OK does nothing and the dialog stays open.
    if (!gIniConfig) return;
    TConfigSnapshot row;
    if (!ReadInput(gIniConfig->Snapshot(), row)) return;
    QString error;
    // When storing fails, the error is shown and the dialog stays open, so the operator can
    // correct the input.
    if (!gIniConfig->StoreConfig(row, &error)) {
        ShowError(error);
        return;
    }
    accept();
}
