/*
 * Drives the machine-type dialog against a settings file written fresh for each case. The checks
 * cover four things: the dialog opens on the stored model; OK accepts and stores the chosen one;
 * Cancel and the close box leave the file byte-for-byte as it was; an opener set with SetOpenModel
 * decides whether a model is stored at all. Each test compares the in-memory settings with what
 * storedType reads back from disk, so a change that reaches only one of them shows. The last tests
 * load language text through lang and LoadLanguageStrings, then check the captions, the English
 * defaults written into an empty language file, and a rendered picture.
 */
#include "ufrmMachineType.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "IniConfig.h"
#include "LangFile.h"
#include "ScriptedPrompts.h"
#include "TestSupport.h"
#include "UiTestSupport.h"
#include "uLangStrings.h"

using testsupport::readFile;
using testsupport::writeFile;

namespace {

class MachineTypeTest : public uitest::SettingsTest {
protected:
    // Starts each case from settings text holding ConnMode=1 and the model as its integer value;
    // the extra ConnMode key lets a test see that storing a model keeps the other keys.
    void useModel(TMachineType type) {
        useSettings(QByteArray("ConnMode=1\nMachineType=") + QByteArray::number(int(type)) + '\n');
    }
    // Builds a fresh config on the file rather than asking the in-memory settings, so it returns
    // only what has reached disk.
    TMachineType storedType() const { return TIniConfig(file()).MachineType(); }

    // Prompts are declared before the step that raises them (expectError), and the texts shown are
    // read back from asked.
    ScriptedPrompts prompts;
};

TEST_F(MachineTypeTest, OpensOnTheConfiguredModelAndOkStoresTheChosenOneAtOnce) {
    // Radio ids run 0 to 3 in this order, so checkedId equals the index into models; all sixteen
    // from/to pairs are tried, including choosing the model already stored.
    const TMachineType models[] = {mtMRX1, mtMRX2, mtMRX3, mtMRX5};
    for (int from = 0; from < 4; ++from)
        for (int to = 0; to < 4; ++to) {
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            useModel(models[from]);
            // A new dialog per pair, so its initial check reflects only the settings just written
            // by useModel.
            TfrmMachineType dialog;
            EXPECT_EQ(dialog.MachineItems->checkedId(), from);
            dialog.Items[size_t(to)]->click();
            EXPECT_EQ(dialog.SelectedMachineType(), models[to]);
            // Called directly with no opener set, so OK stores the model without any data check.
            dialog.btnOKClick();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(settings->MachineType(), models[to]);
            EXPECT_EQ(storedType(), models[to]);
            EXPECT_EQ(settings->ConnMode(), cmEthernet);  // the rest is kept
        }
}

TEST_F(MachineTypeTest, CancelAndTheCloseBoxWriteNothing) {
    // With closeBox false the Cancel button is clicked, with true the window is closed; both
    // passes first pick another model so that any write would show in the file.
    for (const bool closeBox : {false, true}) {
        useModel(mtMRX3);
        const QByteArray before = readFile(file());
        // ShowMachineType runs the dialog modally and does not return until it closes, so the
        // clicks are queued on the event loop and run once the dialog is the active modal widget.
        QTimer::singleShot(0, [closeBox] {
            auto* d = qobject_cast<TfrmMachineType*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->Items[0]->click();
            if (closeBox)
                d->close();
            else
                d->btnCancel->click();
        });
        // False means the dialog was not accepted.
        EXPECT_FALSE(TfrmMachineType::ShowMachineType());
        EXPECT_EQ(settings->MachineType(), mtMRX3);
        EXPECT_EQ(readFile(file()), before);
    }
}

TEST_F(MachineTypeTest, ModelIsStoredOnlyAfterItsDataOpened) {
    useModel(mtMRX2);
    const QByteArray before = readFile(file());
    QList<TMachineType> asked;
    bool opens = false;
    TfrmMachineType dialog;
    // The opener records every model it is asked for and answers with opens, so the test can flip
    // its answer between two OK presses on the same dialog.
    dialog.SetOpenModel([&](TMachineType type) {
        asked << type;
        return opens;
    });
    // Item 3 is MRX5.
    dialog.Items[3]->click();
    dialog.btnOKClick();  // the data could not be opened (the opener said why)
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings->MachineType(), mtMRX2);
    EXPECT_EQ(readFile(file()), before);
    opens = true;
    dialog.btnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Both presses asked for MRX5: a refused open is asked again on the next OK, not remembered.
    EXPECT_EQ(asked, (QList<TMachineType>{mtMRX5, mtMRX5}));
    EXPECT_EQ(storedType(), mtMRX5);
}

TEST_F(MachineTypeTest, FailedSettingsWrite) {
    // Without data to open, memory keeps the old model and the dialog stays open; once the new
    // model's data is open, memory follows it (the file is written again at the end).
    for (const bool withOpener : {false, true}) {
        SCOPED_TRACE(withOpener);
        useModel(mtMRX1);
        const QByteArray before = readFile(file());
        // Owner read-only makes the write on OK fail; the permissions are restored at the end of
        // each pass so that the next useModel can write the file again.
        QFile::setPermissions(file(), QFile::ReadOwner);
        TfrmMachineType dialog;
        if (withOpener) dialog.SetOpenModel([](TMachineType) { return true; });
        dialog.Items[2]->click();
        prompts.expectError();
        dialog.btnOKClick();
        EXPECT_EQ(
            prompts.asked.last(),
            QStringLiteral("error: Unable to write to %1: the file is read-only").arg(file()));
        // With the opener the dialog accepts despite the failed write and memory moves to MRX3
        // (item 2); without it the dialog stays open and memory keeps MRX1; in both passes the
        // file is unchanged.
        EXPECT_EQ(dialog.result() == QDialog::Accepted, withOpener);
        EXPECT_EQ(settings->MachineType(), withOpener ? mtMRX3 : mtMRX1);
        EXPECT_EQ(readFile(file()), before);
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(MachineTypeTest, ItemCaptionsAreSharedWithTheStatusBar) {
    useModel(mtMRX2);
    // With no language entry the caption is the bare model name.
    EXPECT_EQ(MachineTypeCaption(mtMRX2), QStringLiteral("MRX2"));
    EXPECT_EQ(MachineTypeCaption(mtMRX5), QStringLiteral("MRX5"));
    lang.LoadFromData(QStringLiteral("[frmMachineType]\nCaption=Τύπος ταμειακής\n"
                                     "rgMachineType=Μοντέλο\nMachineItem1=Kelvor MRX-2\n"
                                     "[Other]\nSave_STRING=Αποθήκευση\n")
                          .toUtf8());
    LoadLanguageStrings();
    {
        TfrmMachineType dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Τύπος ταμειακής"));
        EXPECT_EQ(dialog.rgMachineType->title(), QStringLiteral("Μοντέλο"));
        EXPECT_EQ(dialog.Items[1]->text(), QStringLiteral("Kelvor MRX-2"));
        EXPECT_EQ(dialog.Items[3]->text(), QStringLiteral("MRX5"));
        EXPECT_EQ(dialog.btnOK->text(), QStringLiteral("Αποθήκευση"));
        EXPECT_EQ(dialog.size(), QSize(580, 266));
    }
    // After the dialog is gone the translated item is still what MachineTypeCaption returns, so
    // the dialog and the status bar share one caption.
    EXPECT_EQ(MachineTypeCaption(mtMRX2), QStringLiteral("Kelvor MRX-2"));

    TLangFile empty;
    // An empty language file shows which defaults the dialog writes: after a dialog is built and
    // destroyed, its section holds the English captions.
    gLangIni = &empty;
    { TfrmMachineType dialog; }
    const QString s = QStringLiteral("frmMachineType");
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("Caption"), {}), QStringLiteral("Machine Type"));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("rgMachineType"), {}),
              QStringLiteral("Machine Type"));
    const QString items[] = {QStringLiteral("MRX1"), QStringLiteral("MRX2"), QStringLiteral("MRX3"),
                             QStringLiteral("MRX5")};
    // The item keys are numbered from zero, so MachineItem1 above translated the second item,
    // MRX2.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(empty.ReadString(s, QStringLiteral("MachineItem%1").arg(i), {}), items[i]);
}

TEST_F(MachineTypeTest, Rendering) {
    useModel(mtMRX5);
    lang.LoadFromData(QStringLiteral("[frmMachineType]\nCaption=Τύπος ταμειακής\n"
                                     "rgMachineType=Μοντέλο ταμειακής μηχανής\n"
                                     "[Other]\nSave_STRING=Αποθήκευση\nCancel_String=Άκυρο\n")
                          .toUtf8());
    LoadLanguageStrings();
    TfrmMachineType dialog;
    // The dialog is shown and waited for before rendering, so the picture is taken after layout.
    uitest::ShowAndWait(&dialog);
    uitest::Render(&dialog, QStringLiteral("machine_type"));
}

}  // namespace
