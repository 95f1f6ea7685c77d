/*
 * Tests the Qt side of the prompts. While a TQtPrompts object exists it is the one Prompts()
 * returns, and the free prompt functions open real QMessageBox and QFileDialog windows through it.
 * Each test schedules a zero-delay timer before the blocking call. The timer fires inside the
 * dialog's own event loop, finds the active modal widget, and clicks, escapes, accepts or rejects
 * it. The tests then check the answer that comes back. QtFileFilter and StartPath, which turn a
 * file question into what the dialog is given, are tested on their own without any window.
 */
#include "QtPrompts.h"

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "ufrmProgress.h"

namespace {

// Answers the next modal message box with the button of that role.
void answerNextBox(QMessageBox::StandardButton which) {
    // Fires once the box's exec runs its loop. If no box is up, the ASSERT only leaves the lambda.
    QTimer::singleShot(0, [which] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    });
}

// Escape closes the box without a button click. The tests show this reads as No for ConfirmYesNo
// and Cancel for AskYesNoCancel.
void escapeNextBox() {
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Escape);
    });
}

// Chooses the file in the next file dialog and accepts it; before, look sees the dialog.
void chooseInNextFileDialog(const QString& file,
                            const std::function<void(QFileDialog&)>& look = {}) {
    // look runs before the file is selected, so it sees the dialog as it was opened. accept is
    // invoked by name.
    QTimer::singleShot(0, [file, look] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (look) look(*dialog);
        dialog->selectFile(file);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TEST(QtPrompts, InstallsItselfForItsLifetime) {
    // Requires that no prompts are installed before this test.
    ASSERT_EQ(Prompts(), nullptr);
    {
        TQtPrompts prompts;
        EXPECT_EQ(Prompts(), &prompts);
    }
    EXPECT_EQ(Prompts(), nullptr);
}

// A page check that fails during an upload shows its box while the progress window, which
// stays on top, is open: the box must come up above it, not hidden behind it.
TEST(QtPrompts, ABoxDuringACommandComesUpAboveTheProgressWindow) {
    TQtPrompts prompts;
    TfrmProgress* progress = GetProgressForm();
    progress->show();
    // The progress window must be on screen before the box opens, so the box's parent can be
    // checked against it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        // The box is parented to the progress window and stays on top.
        EXPECT_EQ(box->parentWidget(), progress);
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    ShowError(QStringLiteral("Group Index in [1-20]"));
    EXPECT_TRUE(seen);
    progress->hide();
    // Releases the shared progress form this test showed.
    FreeProgressForm();
}

TEST(QtPrompts, MessageBoxButtonsBecomeAnswers) {
    TQtPrompts prompts;
    answerNextBox(QMessageBox::Yes);
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("Delete Record?")));
    answerNextBox(QMessageBox::No);
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Delete Record?")));
    escapeNextBox();
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Delete Record?")));
    // Each button maps to one answer.
    const QPair<QMessageBox::StandardButton, TPromptAnswer> answers[] = {
        {QMessageBox::Yes, paYes}, {QMessageBox::No, paNo}, {QMessageBox::Cancel, paCancel}};
    for (const auto& [button, answer] : answers) {
        answerNextBox(button);
        EXPECT_EQ(AskYesNoCancel(QStringLiteral("Save changes?")), answer);
    }
    escapeNextBox();
    EXPECT_EQ(AskYesNoCancel(QStringLiteral("Save changes?")), paCancel);
    answerNextBox(QMessageBox::Ok);
    ShowError(QStringLiteral("Data Error"));
    answerNextBox(QMessageBox::Ok);
    ShowWarning(QStringLiteral("Careful"));
    answerNextBox(QMessageBox::Ok);
    ShowInformation(QStringLiteral("Done"));
}

// The real file dialogs, over a folder of the test's own.
class QtFileDialogs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // An empty file of that name in the folder.
    QString existingFile(const QString& name) const {
        const QString path = dir.filePath(name);
        QFile(path).open(QIODevice::WriteOnly);
        return path;
    }

    // Declared before dir, so the prompts are installed before the folder exists and remain
    // installed for the whole test.
    TQtPrompts prompts;
    QTemporaryDir dir;
};

TEST_F(QtFileDialogs, StartAtTheSuggestionAndReturnTheChoice) {
    const QString chosen = existingFile(QStringLiteral("PLU.xls"));
    QString startedIn, filter;
    chooseInNextFileDialog(chosen, [&](QFileDialog& dialog) {
        startedIn = dialog.directory().absolutePath();
        filter = dialog.nameFilters().join(QStringLiteral(";;"));
    });
    // The question gives a title, a bar-separated filter, a start folder and a suggested name. The
    // filter "Excel Files(*.xls)|*.xls" reaches the dialog as "Excel Files(*.xls)".
    const TFileQuestion question{QStringLiteral("Import"),
                                 QStringLiteral("Excel Files(*.xls)|*.xls"), dir.path(), QString()};
    EXPECT_EQ(PromptOpenFileName(question), chosen);
    EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
    EXPECT_EQ(filter, QStringLiteral("Excel Files(*.xls)"));

    // A rejected dialog returns an empty name.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    EXPECT_EQ(PromptSaveFileName(
                  {QStringLiteral("Export"), QString(), dir.path(), QStringLiteral("PLU.xls")}),
              QString());
}

// The entry of the filter selected in the dialog comes back with the file, by its place in
// the filter (1-based).
TEST(QtPrompts, TheSelectedFilterEntryComesBackWithTheFile) {
    TQtPrompts prompts;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("plu"));
    const TFileQuestion question{QStringLiteral("Export"),
                                 QStringLiteral("Excel Files(*.xls)|*.xls|Text Files(*.txt)|*.txt"),
                                 dir.path(), QString()};
    // The entries are 1-based: entry 2 selects nameFilters()[1], the text-file filter.
    for (const int entry : {2, 1}) {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->selectNameFilter(dialog->nameFilters().value(entry - 1));
            dialog->selectFile(chosen);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const TFileChoice choice = PromptSaveFile(question);
        EXPECT_EQ(choice.FileName, chosen);
        EXPECT_EQ(choice.FilterIndex, entry);
    }
}

// A caller that asks itself before replacing a file has the dialog not ask again.
TEST_F(QtFileDialogs, SaveAsksBeforeReplacingUnlessTheCallerDoes) {
    const QString existing = existingFile(QStringLiteral("shop.Qendal"));
    for (const bool dialogConfirms : {true, false}) {
        SCOPED_TRACE(dialogConfirms);
        bool asked = false;
        // A question of the dialog's own comes up while it accepts.
        chooseInNextFileDialog(existing, [&](QFileDialog&) {
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = true;
                    box->button(QMessageBox::Yes)->click();
                }
            });
        });
        TFileQuestion question{QStringLiteral("Save All Data"),
                               QStringLiteral("All Data file|*.Qendal"), dir.path(), QString()};
        question.DialogConfirmsOverwrite = dialogConfirms;
        EXPECT_EQ(PromptSaveFileName(question), existing);
        // If the dialog did not ask, the inner timer is still pending. Processing events runs it
        // now, while it finds no box, before asked is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, dialogConfirms);
    }
}

TEST(QtFileFilter, TurnsBarSeparatedFiltersIntoDialogFilters) {
    // Pairs of a label and its patterns are joined with ";;". Several patterns separated by ';'
    // become space-separated inside parentheses. An empty label leaves only "(*.Qendal)", and an
    // empty filter stays empty.
    const QPair<const char*, const char*> cases[] = {
        {"Excel Files(*.xls)|*.xls", "Excel Files(*.xls)"},
        {"Text|*.txt;*.csv|All|*.*", "Text (*.txt *.csv);;All (*.*)"},
        {"|*.Qendal", "(*.Qendal)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(QtFileFilter(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(StartPath, SuggestedNameInTheFolder) {
    // A relative suggested name is joined to the folder, and an absolute name is used as it is.
    // With no name the result is the folder, and with no folder it is the name alone.
    EXPECT_EQ(StartPath({{}, {}, QStringLiteral("/data"), QStringLiteral("PLU.xls")}),
              QStringLiteral("/data/PLU.xls"));
    EXPECT_EQ(StartPath({{}, {}, QStringLiteral("/data"), QStringLiteral("/tmp/x.xls")}),
              QStringLiteral("/tmp/x.xls"));
    EXPECT_EQ(StartPath({{}, {}, QStringLiteral("/data"), QString()}), QStringLiteral("/data"));
    EXPECT_EQ(StartPath({{}, {}, QString(), QStringLiteral("PLU.xls")}), QStringLiteral("PLU.xls"));
}

}  // namespace
