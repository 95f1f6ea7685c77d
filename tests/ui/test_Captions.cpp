/*
 * Tests LoadCaptions and SaveCaptions over a sample form whose children are one label, group box,
 * button, line edit, action, caption panel and ribbon panel, plus one unnamed label. The loading
 * tests show that the form's object name selects the section, that "caption" sets the window
 * title, and that each child's object name is its key. They also show that keys and sections match
 * regardless of case, and that missing keys or language data leave the defaults. The saving test
 * shows that captions are written only when the section is missing, and never for text fields or a
 * panel's inner parts.
 */
#include "Captions.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "LangFile.h"
#include "Panel.h"
#include "RibbonPanel.h"

namespace {

// A small form with one control of each kind.
struct Form {
    Form() {
        form.setObjectName(QStringLiteral("frmSample"));
        form.setWindowTitle(QStringLiteral("Sample"));
        // Names an object; parenthood is already set by each constructor's parent argument.
        auto add = [this](QObject* o, const char* name) {
            o->setObjectName(QString::fromLatin1(name));
        };
        add(new QLabel(QStringLiteral("Name:"), &form), "lbName");
        auto* box = new QGroupBox(QStringLiteral("Options"), &form);
        add(box, "gbOptions");
        add(new QPushButton(QStringLiteral("OK"), box), "btnOk");
        add(new QLineEdit(QStringLiteral("typed"), &form), "edtName");
        add(new QAction(QStringLiteral("Upload"), &form), "actUpload");
        auto* panel = new TPanel(&form);
        add(panel, "pnlTop");
        // An unnamed child has no key, so neither loading nor saving can address it.
        new QLabel(QStringLiteral("unnamed"), &form);
        // The ribbon panel brings named children of its own, among them the VersionLabel label
        // looked up below.
        add(new TRibbonPanel(&form), "TOPPanel");
    }
    template <typename T>
    T* get(const char* name) {
        return form.findChild<T*>(QString::fromLatin1(name));
    }
    QWidget form;
};

TEST(Captions, LoadTakesSectionOfTheFormAndKeysOfTheChildren) {
    TLangFile lang;
    // The section and LBNAME are in capitals while the form and child are named frmSample and
    // lbName, so both lookups must ignore case. gbOptions has an empty value and still replaces
    // the title.
    lang.LoadFromData(QStringLiteral("[FRMSAMPLE]\ncaption=Δείγμα\nLBNAME=Όνομα:\ngbOptions=\n"
                                     "btnOk=Εντάξει\nactUpload=Αποστολή\npnlTop=Top\n"
                                     "edtName=never\nVersionLabel=never\n")
                          .toUtf8());
    Form f;
    LoadCaptions(&f.form, &lang);
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("Δείγμα"));
    EXPECT_EQ(f.get<QLabel>("lbName")->text(), QStringLiteral("Όνομα:"));
    EXPECT_EQ(f.get<QGroupBox>("gbOptions")->title(), QString());  // present but empty
    EXPECT_EQ(f.get<QPushButton>("btnOk")->text(), QStringLiteral("Εντάξει"));
    EXPECT_EQ(f.form.findChild<QAction*>(QStringLiteral("actUpload"))->text(),
              QStringLiteral("Αποστολή"));
    EXPECT_EQ(f.get<TPanel>("pnlTop")->Caption(), QStringLiteral("Top"));
    // Text fields take no key; a caption panel's parts are its own.
    EXPECT_EQ(f.get<QLineEdit>("edtName")->text(), QStringLiteral("typed"));
    // The ribbon panel's own label is not taken from the form's section, even though its key is
    // present.
    EXPECT_NE(f.get<QLabel>("VersionLabel")->text(), QStringLiteral("never"));
}

TEST(Captions, MissingKeysAndMissingLanguageDataKeepTheDefaults) {
    TLangFile lang;
    lang.LoadFromData(QByteArrayLiteral("[frmSample]\nlbName=N:\n"));
    Form f;
    LoadCaptions(&f.form, &lang);
    // Without a caption key the window title stays as set in Form.
    EXPECT_EQ(f.form.windowTitle(), QStringLiteral("Sample"));
    EXPECT_EQ(f.get<QPushButton>("btnOk")->text(), QStringLiteral("OK"));
    Form g;
    // No language table is passed here.
    LoadCaptions(&g.form);  // no language data at all
    EXPECT_EQ(g.get<QLabel>("lbName")->text(), QStringLiteral("Name:"));
}

TEST(Captions, SaveWritesOnlyAMissingSectionAndOnlyCaptions) {
    Form f;
    TLangFile empty;
    // Into an empty table, saving creates the section with "Caption" for the window title and each
    // caption-bearing child's text under its name.
    SaveCaptions(&f.form, &empty);
    const QString s = QStringLiteral("frmSample");
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("Caption"), QString()), QStringLiteral("Sample"));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("btnOk"), QString()), QStringLiteral("OK"));
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("actUpload"), QString()),
              QStringLiteral("Upload"));
    const QString none = QStringLiteral("none");
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("edtName"), none), none);
    // TitleLabel is not written, matching the rule that a caption panel's parts are its own.
    EXPECT_EQ(empty.ReadString(s, QStringLiteral("TitleLabel"), none), none);

    TLangFile existing;
    existing.LoadFromData(QByteArrayLiteral("[frmSample]\nlbName=N:\n"));
    // The section already exists, so nothing is added to it, not even the keys it lacks, and its
    // own value stays.
    SaveCaptions(&f.form, &existing);
    EXPECT_EQ(existing.ReadString(s, QStringLiteral("btnOk"), none), none);
    EXPECT_EQ(existing.ReadString(s, QStringLiteral("lbName"), none), QStringLiteral("N:"));
}

}  // namespace
