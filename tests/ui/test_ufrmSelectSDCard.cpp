/*
 * Tests the SD card picker TfrmSelectSDCard against folders made in a temporary directory. The
 * fixture offers those folders as removable drives through the KELVOR_REMOVABLE_ROOTS environment
 * variable, as a colon-separated list, and returns the list entries the dialog is expected to
 * show. A test builds a dialog, fills its combo with cbbSDCardPropertiesInitPopup (or a real
 * drop-down), then reads the item texts and ChosenRoot. pick runs the static SelectSDCard and
 * works on the modal dialog from a zero-delay timer, so OK, Cancel and the close box can be
 * checked for what the call returns.
 */
#include "ufrmSelectSDCard.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "PopupComboBox.h"
#include "QtPrinters.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

using testsupport::ScopedEnv;

namespace {

// Each test gets its own temporary directory; env holds the variable's setting for as long as the
// fixture lives.
class SelectSDCardTest : public ::testing::Test {
protected:
    // Makes the folders and offers them as the removable drives (missing ones are offered but
    // do not exist).
    QStringList offer(const QStringList& names, const QStringList& missing = {}) {
        // roots are the expected list entries, each with a trailing '/', while given holds the
        // bare paths that go into the variable.
        QStringList roots, given;
        for (const QString& name : names) {
            const QString root = dir.filePath(name);
            EXPECT_TRUE(QDir().mkpath(root));
            given << root;
            roots << root + QLatin1Char('/');
        }
        // Missing names are put in the variable but never created, so they must not appear in the
        // expected list.
        for (const QString& name : missing) given << dir.filePath(name);
        // Assigning a new pointer straight away would build the new ScopedEnv first; destroying
        // the old one afterwards would put back its saved value over the new setting.
        env.reset();  // the old one puts back what it found when it goes
        env = std::make_unique<ScopedEnv>("KELVOR_REMOVABLE_ROOTS",
                                          given.join(QLatin1Char(':')).toLocal8Bit());
        return roots;
    }
    // Item texts in combo order, read-only marks included, so they compare directly with what
    // offer returns.
    static QStringList listed(const TfrmSelectSDCard& d) {
        QStringList items;
        for (int i = 0; i < d.cbbSDCard->count(); ++i) items << d.cbbSDCard->itemText(i);
        return items;
    }
    // Runs the picker; act works on it once it shows.
    static QString pick(const std::function<void(TfrmSelectSDCard&)>& act) {
        // The zero-delay timer fires only once SelectSDCard's modal loop runs, so the active modal
        // widget is then the dialog itself.
        QTimer::singleShot(0, [act] {
            auto* d = qobject_cast<TfrmSelectSDCard*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            act(*d);
        });
        // Blocks until the dialog closes; the tests expect a chosen root, or an empty string.
        return TfrmSelectSDCard::SelectSDCard();
    }

    QTemporaryDir dir;
    std::unique_ptr<ScopedEnv> env;
};

TEST_F(SelectSDCardTest, ListHoldsTheRemovableDrivesWhenItDropsDown) {
    // The "none" case offers only a folder that does not exist, so the expected list is empty.
    const struct {
        const char* what;
        QStringList drives;
        QStringList missing;
    } cases[] = {
        {"none", {}, {QStringLiteral("gone")}},
        {"one", {QStringLiteral("CARD")}, {}},
        {"several, in the system's order",
         {QStringLiteral("sdb1"), QStringLiteral("Κάρτα"), QStringLiteral("a")},
         {QStringLiteral("unplugged")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList roots = offer(c.drives, c.missing);
        TfrmSelectSDCard d;
        EXPECT_EQ(d.cbbSDCard->count(), 0);  // nothing until it drops down
        d.cbbSDCardPropertiesInitPopup();
        EXPECT_EQ(listed(d), roots);
        EXPECT_EQ(d.ChosenRoot(), QString());  // nothing chosen yet
        // Each index chosen in turn gives back that entry's root, with its trailing '/'.
        for (int i = 0; i < roots.size(); ++i) {
            d.cbbSDCard->setCurrentIndex(i);
            EXPECT_EQ(d.ChosenRoot(), roots[i]);
        }
    }
}

TEST_F(SelectSDCardTest, WriteProtectedCardIsListedAndMarked) {
    const QStringList roots = offer({QStringLiteral("rw"), QStringLiteral("ro")});
    // Owner read and execute only, so the folder cannot be written.
    QFile::setPermissions(roots[1], QFile::ReadOwner | QFile::ExeOwner);
    TfrmSelectSDCard d;
    d.cbbSDCardPropertiesInitPopup();
    // The mark is two spaces and "(read-only)" after the root, and it appears only on the
    // unwritable drive.
    EXPECT_EQ(listed(d), (QStringList{roots[0], roots[1] + QStringLiteral("  (read-only)")}));
    d.cbbSDCard->setCurrentIndex(1);
    EXPECT_EQ(d.ChosenRoot(), roots[1]);  // the root itself, without the mark
    // Write permission is given back so the temporary directory can be removed.
    QFile::setPermissions(roots[1], QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(SelectSDCardTest, CardInsertedWhileOpenIsListedAtTheNextDropDown) {
    QStringList roots = offer({QStringLiteral("first")});
    TfrmSelectSDCard d;
    d.cbbSDCardPropertiesInitPopup();
    d.cbbSDCard->setCurrentIndex(0);
    // The new drive comes ahead of the chosen one, so the chosen root moves from index 0 to index
    // 1.
    roots = offer({QStringLiteral("second"), QStringLiteral("first")});
    d.cbbSDCardPropertiesInitPopup();
    EXPECT_EQ(listed(d), roots);
    EXPECT_EQ(d.ChosenRoot(), roots[1]);        // the choice follows its drive
    roots = offer({QStringLiteral("second")});  // the chosen card was pulled
    d.cbbSDCardPropertiesInitPopup();
    EXPECT_EQ(d.ChosenRoot(), QString());
}

TEST_F(SelectSDCardTest, OnlyOkWithAChosenDriveGivesARoot) {
    const QStringList roots = offer({QStringLiteral("A"), QStringLiteral("B")});
    EXPECT_EQ(pick([](TfrmSelectSDCard& d) {
                  d.cbbSDCardPropertiesInitPopup();
                  d.cbbSDCard->setCurrentIndex(1);
                  d.btnOK->click();
              }),
              roots[1]);
    // Ok without the list ever dropped down.
    EXPECT_EQ(pick([](TfrmSelectSDCard& d) { d.btnOK->click(); }), QString());
    // Filling the list alone leaves no entry current, so OK still gives an empty string.
    EXPECT_EQ(pick([](TfrmSelectSDCard& d) {
                  d.cbbSDCardPropertiesInitPopup();
                  d.btnOK->click();
              }),
              QString());
    // Cancel and the close box both give an empty string, even when a drive is chosen.
    for (const bool closeBox : {false, true})
        EXPECT_EQ(pick([closeBox](TfrmSelectSDCard& d) {
                      d.cbbSDCardPropertiesInitPopup();
                      d.cbbSDCard->setCurrentIndex(0);
                      if (closeBox)
                          d.close();
                      else
                          d.btnCancel->click();
                  }),
                  QString());
}

TEST_F(SelectSDCardTest, DropDownFillsTheListFirst) {
    const QStringList roots = offer({QStringLiteral("X")});
    TfrmSelectSDCard d;
    uitest::ShowAndWait(&d);
    // Opening the real popup must fill the list by itself, without a direct call to
    // cbbSDCardPropertiesInitPopup.
    d.cbbSDCard->showPopup();
    EXPECT_EQ(listed(d), roots);
    d.cbbSDCard->hidePopup();
}

TEST_F(SelectSDCardTest, Rendering) {
    // A Greek and an ASCII name, with the first chosen, are shown and rendered under the name
    // select_sdcard.
    const QStringList roots = offer({QStringLiteral("ΚΑΡΤΑ_SD"), QStringLiteral("usb")});
    TfrmSelectSDCard d;
    d.cbbSDCardPropertiesInitPopup();
    d.cbbSDCard->setCurrentIndex(0);
    uitest::ShowAndWait(&d);
    uitest::Render(&d, QStringLiteral("select_sdcard"));
}

}  // namespace
