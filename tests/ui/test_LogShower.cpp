// The log's shower: the three kinds of list a log shows its entries on, their line limit and
// emptying, the entries of another thread, and the refusal of any other widget.
#include <thread>

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "KelvorError.h"
#include "LogShowerWidget.h"
#include "Logger.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

namespace {

const QDateTime Now(QDate(2025, 3, 14), QTime(9, 30, 15, 123));
const QString Stamp = QStringLiteral("2025/03/14 09:30:15.123");

class LogShowerTest : public ::testing::Test {
protected:
    // A logger over the widget's shower, with a fixed clock.
    std::unique_ptr<TLogger> loggerOn(ILogShower& shower) {
        return std::make_unique<TLogger>(
            dir.path(), [] { return Now; }, &shower);
    }
    QByteArray file() const {
        return testsupport::readFile(dir.path() + QStringLiteral("/20250314.log"));
    }
    QTemporaryDir dir;
};

QStringList Lines(const QPlainTextEdit& box) {
    return box.toPlainText().isEmpty() ? QStringList() : box.toPlainText().split(u'\n');
}

TEST_F(LogShowerTest, TextBoxShowsALineAnEntryAndEmptiesAtItsThousandAndFirst) {
    QPlainTextEdit box;
    TLogShowerWidget shower(&box);
    EXPECT_EQ(shower.Kind(), TLogShowerKind::TextBox);
    const auto log = loggerOn(shower);
    log->WriteLog(QStringLiteral("Probe Error, E7"), 0);
    log->WriteLog(QStringLiteral("shown only"), -1);
    EXPECT_EQ(Lines(box), (QStringList{Stamp + QStringLiteral(" Probe Error, E7"),
                                       Stamp + QStringLiteral(" shown only")}));
    // A level below 0 goes to the shower alone.
    EXPECT_FALSE(file().contains("shown only"));
    EXPECT_TRUE(file().contains("Probe Error, E7"));
    for (int i = 2; i < 1000; ++i) log->WriteLog(QString::number(i), -1);
    EXPECT_EQ(Lines(box).size(), 1000);
    EXPECT_EQ(Lines(box).last(), Stamp + QStringLiteral(" 999"));
    log->WriteLog(QStringLiteral("the 1001st"), -1);
    EXPECT_TRUE(Lines(box).isEmpty());
    log->WriteLog(QStringLiteral("again"), -1);
    EXPECT_EQ(Lines(box), QStringList{Stamp + QStringLiteral(" again")});
}

TEST_F(LogShowerTest, ListBoxKeepsTheSameLimit) {
    QListWidget list;
    TLogShowerWidget shower(&list);
    EXPECT_EQ(shower.Kind(), TLogShowerKind::ListBox);
    const auto log = loggerOn(shower);
    for (int i = 0; i < 1000; ++i) log->WriteLog(QString::number(i), -1);
    ASSERT_EQ(list.count(), 1000);
    EXPECT_EQ(list.item(0)->text(), Stamp + QStringLiteral(" 0"));
    log->WriteLog(QStringLiteral("the 1001st"), -1);
    EXPECT_EQ(list.count(), 0);
}

// A list view: the time, then the text; the level's picture where the view has one; emptied
// once it holds a thousand items.
TEST_F(LogShowerTest, ListViewShowsTimeTextAndTheLevelsPicture) {
    QTreeWidget view;
    view.setColumnCount(2);
    TLogShowerWidget shower(&view);
    EXPECT_EQ(shower.Kind(), TLogShowerKind::ListView);
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    shower.SetLevelIcons({QIcon(picture), QIcon(picture)});
    const auto log = loggerOn(shower);
    log->WriteLog(QStringLiteral("notice"), 1);
    log->WriteLog(QStringLiteral("error"), 3);
    ASSERT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(view.topLevelItem(0)->text(0), Stamp);
    EXPECT_EQ(view.topLevelItem(0)->text(1), QStringLiteral("notice"));
    EXPECT_FALSE(view.topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(view.topLevelItem(1)->icon(0).isNull());  // no picture for level 3
    for (int i = 2; i < 999; ++i) log->WriteLog(QString::number(i), -1);
    EXPECT_EQ(view.topLevelItemCount(), 999);
    log->WriteLog(QStringLiteral("the 1000th"), -1);
    EXPECT_EQ(view.topLevelItemCount(), 0);
}

// The detection thread logs too: its entries reach the box through the window's own thread.
TEST_F(LogShowerTest, EntriesOfAnotherThreadArriveInOrder) {
    QPlainTextEdit box;
    TLogShowerWidget shower(&box);
    const auto log = loggerOn(shower);
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) log->WriteLog(QStringLiteral("probe %1").arg(i), 0);
    });
    worker.join();
    EXPECT_TRUE(Lines(box).isEmpty());  // not touched from the other thread
    for (int wait = 0; wait < testsupport::HangGuardMs / 5 && Lines(box).size() < 5; ++wait)
        QTest::qWait(5);
    EXPECT_EQ(Lines(box).size(), 5);
    EXPECT_EQ(Lines(box).last(), Stamp + QStringLiteral(" probe 4"));
}

TEST(LogShowerWidget, AnyOtherWidgetIsRefusedByItsClass) {
    QPushButton button;
    try {
        TLogShowerWidget shower(&button);
        FAIL() << "a button was taken";
    } catch (const KelvorError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("UnSupport this owner:QPushButton"));
    }
}

}  // namespace
