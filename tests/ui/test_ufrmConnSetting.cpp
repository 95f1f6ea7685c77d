/*
 * Checks TfrmConnSetting, the dialog that chooses how the program reaches the device: USB, a
 * serial port and rate, or a network address and port. SettingsTest supplies a settings file
 * written by useSettings and the settings object loaded from it, and ScriptedPrompts answers
 * message boxes. Each test loads the stored settings with LoadConnSetting, changes inputs, presses
 * OK or Cancel, and compares the dialog, the prompts, the settings in memory and the file. Other
 * tests cover the serial port drop-down, captions read from and saved to the language file, and
 * the free function NormalIPAddress.
 */
#include "ufrmConnSetting.h"

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "IniConfig.h"
#include "LangFile.h"
#include "LinkSerial.h"
#include "PopupComboBox.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "uLangStrings.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Every message must be expected.
class ConnSettingTest : public uitest::SettingsTest {
protected:
    ScriptedPrompts prompts;
};

TEST_F(ConnSettingTest, StoredSettingsChooseTheKindAndFillOnlyItsInputs) {
    const struct {
        const char* what;
        const char* ini;
        const char* checked;
        bool serialOn, ethernetOn;
        const char* port;
        const char* baud;
        const char* address;
        int tcpPort;
    } cases[] = {
        {"serial", "ConnMode=0\nRemoteHost=/dev/ttyUSB1\nRemotePort=19200\n", "rbSerial", true,
         false, "/dev/ttyUSB1", "19200", "", 1123},
        {"ethernet", "ConnMode=1\nRemoteHost=10.1.2.3\nRemotePort=4001\n", "rbEthernet", false,
         true, "", "9600", "10.1.2.3", 4001},
        {"usb", "ConnMode=2\n", "rbUSB", false, false, "", "9600", "", 1123},
        {"serial at a rate the list lacks", "ConnMode=0\nRemoteHost=ttyS0\nRemotePort=4800\n",
         "rbSerial", true, false, "ttyS0", "", "", 1123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useSettings(c.ini);
        TfrmConnSetting dialog;
        dialog.LoadConnSetting();
        for (QRadioButton* rb : {dialog.rbUSB, dialog.rbSerial, dialog.rbEthernet})
            EXPECT_EQ(rb->isChecked(), rb->objectName() == QLatin1String(c.checked))
                << rb->objectName().toStdString();
        // Only the inputs of the checked kind are enabled.
        EXPECT_EQ(dialog.cbbSerials->isEnabled(), c.serialOn);
        EXPECT_EQ(dialog.cbbBaudRate->isEnabled(), c.serialOn);
        EXPECT_EQ(dialog.meIPAddress->isEnabled(), c.ethernetOn);
        EXPECT_EQ(dialog.cePort->isEnabled(), c.ethernetOn);
        EXPECT_EQ(dialog.cbbSerials->currentText(), QLatin1String(c.port));
        EXPECT_EQ(dialog.cbbBaudRate->currentText(), QLatin1String(c.baud));
        EXPECT_EQ(dialog.meIPAddress->text(), QLatin1String(c.address));
        EXPECT_EQ(dialog.cePort->value(), c.tcpPort);
    }
}

TEST_F(ConnSettingTest, ChoosingAKindEnablesOnlyItsInputs) {
    useSettings("ConnMode=2\n");
    TfrmConnSetting dialog;
    dialog.LoadConnSetting();
    // Starting from USB, each click enables only the inputs of that kind. Going back to USB
    // disables all four.
    dialog.rbSerial->click();
    EXPECT_TRUE(dialog.cbbSerials->isEnabled());
    EXPECT_FALSE(dialog.meIPAddress->isEnabled());
    dialog.rbEthernet->click();
    EXPECT_FALSE(dialog.cbbBaudRate->isEnabled());
    EXPECT_TRUE(dialog.cePort->isEnabled());
    dialog.rbUSB->click();
    for (QWidget* w :
         {static_cast<QWidget*>(dialog.cbbSerials), static_cast<QWidget*>(dialog.cbbBaudRate),
          static_cast<QWidget*>(dialog.meIPAddress), static_cast<QWidget*>(dialog.cePort)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

// What OK does with each input: the settings it writes, or the message and the control that
// takes the focus while the dialog stays open and nothing is written.
TEST_F(ConnSettingTest, OkChecksTheInputAndWritesTheSettingsOfTheChosenKind) {
    using Fill = std::function<void(TfrmConnSetting&)>;
    // message is empty for accepted input, and focus names the control that should hold the focus
    // after a refusal. mode, host and port are what memory holds afterwards. Refused rows keep the
    // values loaded from the stored file, and the USB row writes those same values.
    const struct {
        const char* what;
        Fill fill;
        const char* message;  // empty: accepted
        const char* focus;
        TConnMode mode;
        const char* host;
        int port;
    } cases[] = {
        {"usb ignores the other inputs",
         [](TfrmConnSetting& d) {
             // USB is accepted despite a bad address and an empty port name, because only the
             // chosen kind's inputs are checked.
             d.rbUSB->click();
             d.meIPAddress->setText(QStringLiteral("999.1.1.1"));
             d.cbbSerials->setEditText(QString());
         },
         "", "", cmHID, "22352", 1155},
        {"serial port and rate",
         [](TfrmConnSetting& d) {
             d.rbSerial->click();
             d.cbbSerials->setEditText(QStringLiteral("/dev/ttyUSB0"));
             d.cbbBaudRate->setCurrentText(QStringLiteral("115200"));
         },
         "", "", cmSerial, "/dev/ttyUSB0", 115200},
        {"serial without a port",
         [](TfrmConnSetting& d) {
             d.rbSerial->click();
             // A port name of spaces only counts as empty.
             d.cbbSerials->setEditText(QStringLiteral("  "));
         },
         "Serial Data input Empty!", "cbbSerials", cmHID, "22352", 1155},
        {"serial without a rate",
         [](TfrmConnSetting& d) {
             d.rbSerial->click();
             d.cbbSerials->setEditText(QStringLiteral("ttyS0"));
             d.cbbBaudRate->setCurrentIndex(-1);
         },
         "Baud Rate Data input Empty!", "cbbBaudRate", cmHID, "22352", 1155},
        {"ethernet, leading zeros dropped",
         [](TfrmConnSetting& d) {
             d.rbEthernet->click();
             // Leading zeros are dropped before the address is stored.
             d.meIPAddress->setText(QStringLiteral("192.168.001.020"));
             d.cePort->setValue(65535);
         },
         "", "", cmEthernet, "192.168.1.20", 65535},
        {"ethernet without an address", [](TfrmConnSetting& d) { d.rbEthernet->click(); },
         "Ethernet Data input Empty!", "meIPAddress", cmHID, "22352", 1155},
        {"ethernet, a part above 255",
         [](TfrmConnSetting& d) {
             d.rbEthernet->click();
             d.meIPAddress->setText(QStringLiteral("192.168.1.256"));
         },
         "Ethernet Data input error!", "meIPAddress", cmHID, "22352", 1155},
        {"ethernet, three parts",
         [](TfrmConnSetting& d) {
             d.rbEthernet->click();
             d.meIPAddress->setText(QStringLiteral("10.0.0"));
         },
         "Ethernet Data input error!", "meIPAddress", cmHID, "22352", 1155},
        {"ethernet, port 0",
         [](TfrmConnSetting& d) {
             d.rbEthernet->click();
             d.meIPAddress->setText(QStringLiteral("10.0.0.1"));
             // Port 0 is refused, while 65535 was accepted above.
             d.cePort->setValue(0);
         },
         "Port Data input error!", "cePort", cmHID, "22352", 1155},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        useSettings("ConnMode=2\nMachineType=3\n");
        // Every row starts from the same file, and its bytes are kept so that refused rows can be
        // checked for leaving the file unchanged.
        const QByteArray before = readFile(file());
        TfrmConnSetting dialog;
        dialog.LoadConnSetting();
        uitest::ShowAndWait(&dialog);
        c.fill(dialog);
        const bool refused = *c.message != 0;
        // The warning is announced before OK is pressed, so that ScriptedPrompts accepts it.
        if (refused) prompts.expectWarning();
        // btnOKClick is called directly: accepted input sets Accepted, and refused input leaves
        // the result at Rejected with the dialog still open.
        dialog.btnOKClick();
        EXPECT_EQ(dialog.result(), refused ? QDialog::Rejected : QDialog::Accepted);
        if (refused) {
            ASSERT_FALSE(prompts.asked.isEmpty());
            EXPECT_TRUE(prompts.asked.last().startsWith(QStringLiteral("warning: ") +
                                                        QLatin1String(c.message)))
                << prompts.asked.last().toStdString();
            ASSERT_TRUE(dialog.focusWidget());
            EXPECT_EQ(dialog.focusWidget()->objectName(), QLatin1String(c.focus));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(readFile(file()), before);
        }
        EXPECT_EQ(settings->ConnMode(), c.mode);
        EXPECT_EQ(settings->RemoteHost(), QLatin1String(c.host));
        EXPECT_EQ(settings->RemotePort(), c.port);
        // What memory holds is what the file holds.
        TIniConfig reread(file());
        EXPECT_EQ(reread.ConnMode(), refused ? cmHID : c.mode);
        EXPECT_EQ(reread.RemoteHost(), QLatin1String(c.host));
        EXPECT_EQ(reread.RemotePort(), c.port);
        EXPECT_EQ(reread.MachineType(), mtMRX5);
        dialog.hide();
    }
}

TEST_F(ConnSettingTest, FailedSettingsWriteKeepsMemoryAndFileAsTheyWere) {
    useSettings("ConnMode=0\nRemoteHost=ttyS1\nRemotePort=9600\n");
    const QByteArray before = readFile(file());
    // A read-only file makes the write fail; the dialog must report it and change neither memory
    // nor file.
    QFile::setPermissions(file(), QFile::ReadOwner);
    TfrmConnSetting dialog;
    dialog.LoadConnSetting();
    dialog.rbEthernet->click();
    dialog.meIPAddress->setText(QStringLiteral("10.0.0.9"));
    prompts.expectError();
    dialog.btnOKClick();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.asked.last(),
              QStringLiteral("error: Unable to write to %1: the file is read-only").arg(file()));
    // Memory keeps the old serial values, not the ethernet choice that failed to save.
    EXPECT_EQ(settings->ConnMode(), cmSerial);
    EXPECT_EQ(settings->RemoteHost(), QStringLiteral("ttyS1"));
    EXPECT_EQ(settings->RemotePort(), 9600);
    EXPECT_EQ(readFile(file()), before);
    // Write permission is restored so that the settings file can be written and removed
    // afterwards.
    QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(ConnSettingTest, PortListIsTheMachinesLinesRebuiltAtEachDropDown) {
    useSettings("ConnMode=0\nRemoteHost=myline\nRemotePort=9600\n");
    TfrmConnSetting dialog;
    dialog.LoadConnSetting();
    // A stale entry is added by hand and a line name is typed that may not be in the machine's
    // list.
    dialog.cbbSerials->addItem(QStringLiteral("stale"));
    dialog.cbbSerials->setEditText(QStringLiteral("myline"));
    for (int round = 0; round < 2; ++round) {
        // Each drop-down replaces the list with exactly SerialPortNames(). Two rounds show that
        // the list is rebuilt, not appended to.
        dialog.cbbSerialsPropertiesInitPopup();
        QStringList listed;
        for (int i = 0; i < dialog.cbbSerials->count(); ++i)
            listed << dialog.cbbSerials->itemText(i);
        EXPECT_EQ(listed, SerialPortNames());
        // A name typed by hand stays, listed or not.
        EXPECT_EQ(dialog.cbbSerials->currentText(), QStringLiteral("myline"));
    }
}

TEST_F(ConnSettingTest, ShowReturnsTrueOnlyForOk) {
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        useSettings("ConnMode=1\nRemoteHost=10.0.0.1\nRemotePort=1123\n");
        const QByteArray before = readFile(file());
        // ShowConnSetting runs the dialog modally, so the checks run from a zero-delay timer that
        // fires inside its event loop and finds the dialog as the active modal widget.
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<TfrmConnSetting*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            EXPECT_TRUE(d->rbEthernet->isChecked());
            d->cePort->setValue(2000);
            (ok ? d->btnOK : d->btnCancel)->click();
        });
        EXPECT_EQ(TfrmConnSetting::ShowConnSetting(), ok);
        // Only OK writes port 2000; Cancel keeps 1123 in memory and leaves the file unchanged.
        EXPECT_EQ(settings->RemotePort(), ok ? 2000 : 1123);
        if (!ok) {
            EXPECT_EQ(readFile(file()), before);
        }
    }
}

TEST_F(ConnSettingTest, CaptionsComeFromTheLanguageFileAndAreSavedWhenItHasNone) {
    useSettings("");
    lang.LoadFromData(QStringLiteral("[frmConnSetting]\nCaption=Ρυθμίσεις επικοινωνίας\n"
                                     "lbBaudRate=Ταχύτητα\nlbPort=Θύρα\n"
                                     "[Other]\nSConnSerial=Σειριακή\nSave_STRING=Αποθήκευση\n")
                          .toUtf8());
    // Texts under [Other] reach the dialog only through LoadLanguageStrings; the section texts are
    // read by the dialog itself.
    LoadLanguageStrings();
    {
        TfrmConnSetting dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ρυθμίσεις επικοινωνίας"));
        EXPECT_EQ(dialog.lbBaudRate->text(), QStringLiteral("Ταχύτητα"));
        EXPECT_EQ(dialog.lbPort->text(), QStringLiteral("Θύρα"));
        EXPECT_EQ(dialog.rbSerial->text(), QStringLiteral("Σειριακή"));
        // rbUSB keeps "USB", and Cancel keeps "Cancel" because this file gives no Cancel_String.
        EXPECT_EQ(dialog.rbUSB->text(), QStringLiteral("USB"));
        EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("Αποθήκευση"));
        EXPECT_EQ(dialog.btnCancel->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(dialog.size(), QSize(580, 232));
        // The label is changed before the dialog is destroyed at the end of the block. Because the
        // section already exists, nothing is saved and the file keeps "Θύρα".
        dialog.lbPort->setText(QStringLiteral("changed"));
    }
    EXPECT_EQ(lang.ReadString(QStringLiteral("frmConnSetting"), QStringLiteral("lbPort"), {}),
              QStringLiteral("Θύρα"));  // the section exists: nothing saved

    TLangFile empty;
    gLangIni = &empty;
    { TfrmConnSetting dialog; }
    const QString s = QStringLiteral("frmConnSetting");
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("Caption"), {}),
              QStringLiteral("Communication setting"));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("lbBaudRate"), {}), QStringLiteral("Baud Rate"));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("lbPort"), {}), QStringLiteral("Port"));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("rbUSB"), QStringLiteral("none")),
              QStringLiteral("none"));
}

TEST(ConnSettingAddress, DottedAddressesAreFourNumbersUpTo255) {
    const struct {
        const char* text;
        const char* normal;
    } cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"010.000.001.255", "10.0.1.255"},
        {" 1.2.3.4 ", "1.2.3.4"},
        {"1.2.3.256", ""},
        {"1.2.3", ""},
        {"1.2.3.4.5", ""},
        {"a.b.c.d", ""},
        {"1234.1.1.1", ""},
        {"", ""},
    };
    // NormalIPAddress trims spaces, drops leading zeros and needs exactly four numeric parts, each
    // at most 255. Any other text gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(NormalIPAddress(QLatin1String(c.text)), QLatin1String(c.normal)) << c.text;
}

TEST_F(ConnSettingTest, Rendering) {
    useSettings("ConnMode=1\nRemoteHost=192.168.1.20\nRemotePort=1123\n");
    lang.LoadFromData(QStringLiteral("[frmConnSetting]\nCaption=Ρυθμίσεις επικοινωνίας\n"
                                     "lbBaudRate=Ταχύτητα\nlbPort=Θύρα\n"
                                     "[Other]\nSConnSerial=Σειριακή\nSConnEthernet=Δίκτυο\n"
                                     "Save_STRING=Αποθήκευση\nCancel_String=Άκυρο\n")
                          .toUtf8());
    LoadLanguageStrings();
    TfrmConnSetting dialog;
    dialog.LoadConnSetting();
    uitest::ShowAndWait(&dialog);
    // The dialog is rendered with ethernet chosen and Greek captions, including Cancel_String, so
    // every button shows translated text.
    uitest::Render(&dialog, QStringLiteral("conn_setting"));
}

}  // namespace
