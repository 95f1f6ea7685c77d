/*
 * Checks that ApplyTypingChecks hooks per-column checks into a TGridModel over a grid page of the
 * PLU table. A value the check refuses makes setData fail with the check's message before the row
 * takes it, while accepted values are edited and posted as usual.
 */
#include "GridTypingChecks.h"

#include <gtest/gtest.h>

#include "GridPageDb.h"
#include "QtPrinters.h"

namespace {

// A string of n 'x' characters, used to exceed a length limit.
QString Chars(int n) {
    return QString(n, QLatin1Char('x'));
}

TEST(GridTypingChecks, TheGridModelRefusesWhatTheCheckRefuses) {
    GridPageDb work;
    const QStringList columns = {QStringLiteral("id"), QStringLiteral("ccName"),
                                 QStringLiteral("depIdx"), QStringLiteral("groupIdx")};
    work.insert(tbPLU, columns, {1, QStringLiteral("Tea"), 1, 1});
    work.insert(tbPLU, columns, {2, QStringLiteral("Milk"), 1, 1});
    const auto set = work.page(tbPLU);
    TGridModel model(*set);
    ApplyTypingChecks(model, [&work] { return work.ctx; });
    // Column 0 is id; setting row 1 (id 2) to 1 clashes with row 0's id.
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("1")));
    EXPECT_EQ(model.LastError(), QStringLiteral("PLU No. 1 is exists,please change!"));
    EXPECT_FALSE(set->Editing()) << "the row never took the value";
    // 23 characters is one over the name's 22-character limit.
    EXPECT_FALSE(model.setData(model.index(1, 1), Chars(23)));
    EXPECT_EQ(model.LastError(), QStringLiteral("PLU max length 22!"));
    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("Coffee")));
    // After the accepted edits and Post, the table holds 1|Tea and 3|Coffee.
    EXPECT_TRUE(model.setData(model.index(1, 0), QStringLiteral("3")));
    set->Post();
    EXPECT_EQ(work.rows(tbPLU, {QStringLiteral("id"), QStringLiteral("ccName")}),
              (QStringList{QStringLiteral("1|Tea"), QStringLiteral("3|Coffee")}));
}

}  // namespace
