#include "QtPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the next modal message box with the button of that role.
void answerNextBox(QMessageBox::StandardButton which) {
    QTimer::singleShot(0, [which] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    });
}

void escapeNextBox() {
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Escape);
    });
}

TEST(QtPrompts, InstallsItselfForItsLifetime) {
    ASSERT_EQ(Prompts(), nullptr);
    {
        TQtPrompts prompts;
        EXPECT_EQ(Prompts(), &prompts);
    }
    EXPECT_EQ(Prompts(), nullptr);
}

TEST(QtPrompts, MessageBoxButtonsBecomeAnswers) {
    TQtPrompts prompts;
    answerNextBox(QMessageBox::Yes);
    EXPECT_TRUE(ConfirmYesNo(QStringLiteral("Delete Record?")));
    answerNextBox(QMessageBox::No);
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Delete Record?")));
    escapeNextBox();
    EXPECT_FALSE(ConfirmYesNo(QStringLiteral("Delete Record?")));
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

TEST(QtPrompts, FileDialogsStartAtTheSuggestionAndReturnTheChoice) {
    TQtPrompts prompts;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("PLU.xls"));
    QFile(chosen).open(QIODevice::WriteOnly);
    QString startedIn, filter;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        startedIn = dialog->directory().absolutePath();
        filter = dialog->nameFilters().join(QStringLiteral(";;"));
        dialog->selectFile(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const TFileQuestion question{QStringLiteral("Import"),
                                 QStringLiteral("Excel Files(*.xls)|*.xls"), dir.path(), QString()};
    EXPECT_EQ(PromptOpenFileName(question), chosen);
    EXPECT_EQ(startedIn, QDir(dir.path()).absolutePath());
    EXPECT_EQ(filter, QStringLiteral("Excel Files(*.xls)"));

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

TEST(QtFileFilter, TurnsBarSeparatedFiltersIntoDialogFilters) {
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
    EXPECT_EQ(StartPath({{}, {}, QStringLiteral("/data"), QStringLiteral("PLU.xls")}),
              QStringLiteral("/data/PLU.xls"));
    EXPECT_EQ(StartPath({{}, {}, QStringLiteral("/data"), QStringLiteral("/tmp/x.xls")}),
              QStringLiteral("/tmp/x.xls"));
    EXPECT_EQ(StartPath({{}, {}, QStringLiteral("/data"), QString()}), QStringLiteral("/data"));
    EXPECT_EQ(StartPath({{}, {}, QString(), QStringLiteral("PLU.xls")}), QStringLiteral("PLU.xls"));
}

}  // namespace
