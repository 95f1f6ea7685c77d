// The editors of our own: numeric edit and its display formats, the date edit that can be
// empty, the check-list drop-down, the radio group and the edit with a trailing button.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ButtonEdit.h"
#include "CheckListCombo.h"
#include "InputValidators.h"
#include "NullableDateEdit.h"
#include "NumericEdit.h"
#include "RadioGroup.h"
#include "UiTestSupport.h"

namespace {

// Formats have up to three ';'-separated sections, for positive, negative and zero values. The
// value is rounded first, so -0.001 under "0.00;-0.00" shows "0.00" with no sign. "#" digits are
// optional ("#.##" gives ".5"), "," groups thousands, and an empty format gives the plain shortest
// text.
TEST(NumericEdit, DisplayFormats) {
    const struct {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"0.00;-0.00", 24, "24.00"},
        {"0.00;-0.00", -1.5, "-1.50"},
        {"0.00;-0.00", -0.001, "0.00"},
        {",0.00;-,0.00", 1234567.891, "1,234,567.89"},
        {",0.00;-,0.00", -1000.5, "-1,000.50"},
        {",0.00;-,0.00", 999, "999.00"},
        {"000000000", 12345, "000012345"},
        {"0", 2.4, "2"},
        {"0", 0, "0"},
        {"#.##", 0.5, ".5"},
        {"0.00;(0.00);zero", -3, "(3.00)"},
        {"0.00;(0.00);zero", 0, "zero"},
        {"0.0", -7, "-7.0"},
        {"", 12.25, "12.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatNumber(QLatin1String(c.format), c.value), QLatin1String(c.text)) << c.value;
    }
    // Counts the digits after the point in the format; with no format there is no fixed count,
    // which reads as -1.
    EXPECT_EQ(FormatDecimals(QStringLiteral(",0.00;-,0.00")), 2);
    EXPECT_EQ(FormatDecimals(QStringLiteral("0")), 0);
    EXPECT_EQ(FormatDecimals(QString()), -1);
}

// Each case gives the range, the decimals, the character limit, the text typed so far and the
// expected state. The third group shows that the limit counts the sign and the point: "-12345.78"
// is nine characters and passes, while "-123456.78" is ten and fails.
TEST(NumericEdit, ValidatorKeepsTypingInsideTheRange) {
    const struct {
        double lo, hi;
        int decimals, maxChars;
        const char* text;
        QValidator::State state;
    } cases[] = {
        {0, 2, 0, 1, "2", QValidator::Acceptable},
        {0, 2, 0, 1, "3", QValidator::Invalid},
        {0, 2, 0, 1, "-", QValidator::Invalid},
        {1, 20, 0, 2, "0", QValidator::Intermediate},  // 10 to 20 still to come
        {1, 20, 0, 2, "25", QValidator::Invalid},
        {-2.55, 327.67, 2, 0, "-2.5", QValidator::Acceptable},
        {-2.55, 327.67, 2, 0, "-2.56", QValidator::Invalid},
        {-2.55, 327.67, 2, 0, "1.234", QValidator::Invalid},
        {-2.55, 327.67, 2, 0, "1,000", QValidator::Invalid},
        {-100, 100000, 2, 0, "1,000.5", QValidator::Acceptable},
        {-100, 100000, 2, 0, "1.2.3", QValidator::Invalid},
        {-100, 100000, 2, 0, "1e5", QValidator::Invalid},
        {-100, 100000, 2, 0, "", QValidator::Acceptable},
        {-100, 100000, 2, 0, ".", QValidator::Intermediate},
        {1, 0, -1, 9, "1234567890", QValidator::Invalid},  // no range, nine characters
        {1, 0, -1, 9, "-123456.78", QValidator::Invalid},
        {1, 0, -1, 9, "-12345.78", QValidator::Acceptable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TNumberValidator v(c.lo, c.hi, c.decimals, c.maxChars);
        QString text = QLatin1String(c.text);
        // The cursor sits at the end, as after typing the whole text.
        int pos = int(text.size());
        EXPECT_EQ(v.validate(text, pos), c.state);
    }
}

TEST(NumericEdit, ValueEmptyValueAndPost) {
    TNumericEdit edit;
    edit.setup(QStringLiteral(",0.00;-,0.00"), -1, -1000, 1000000, 0);
    // The decimals come from the format's two places.
    EXPECT_EQ(edit.decimals(), 2);
    edit.setValue(1234.5);
    EXPECT_EQ(edit.text(), QStringLiteral("1,234.50"));
    EXPECT_EQ(edit.value(), 1234.5);
    edit.clear();
    EXPECT_TRUE(edit.isEmpty());
    // A cleared edit reads as its empty value, 0 until setEmptyValue changes it to 7.
    EXPECT_EQ(edit.value(), 0);
    edit.setEmptyValue(7);
    EXPECT_EQ(edit.value(), 7);
    QTest::keyClicks(&edit, QStringLiteral("99.5"));
    // post reformats the typed text with the display format, so "99.5" becomes "99.50".
    edit.post();
    EXPECT_EQ(edit.text(), QStringLiteral("99.50"));
}

TEST(NullableDateEdit, EmptyIsNullAndDeleteEmptiesIt) {
    TNullableDateEdit edit;
    EXPECT_TRUE(edit.isNull());
    EXPECT_TRUE(edit.value().isNull());
    edit.setValue(Value(QDateTime(QDate(2024, 3, 15), QTime(10, 30))));
    EXPECT_FALSE(edit.isNull());
    // Only the date is kept: 10:30 becomes midnight.
    EXPECT_EQ(edit.value(), Value(QDateTime(QDate(2024, 3, 15), QTime(0, 0))));
    // A value that is not a date leaves the edit empty.
    edit.setValue(Value(QStringLiteral("no date")));
    EXPECT_TRUE(edit.isNull());
    edit.setDate(QDate(2025, 1, 2));
    edit.selectAll();
    // Deleting the whole selected text empties the date rather than leaving a partial one.
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_TRUE(edit.isNull());
    EXPECT_EQ(edit.text().trimmed(), QString());
}

TEST(CheckListCombo, ClicksToggleItemsAndKeepTheListOpen) {
    TCheckListCombo list;
    list.setItems({QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23")});
    list.setItemEnabled(1, false);
    uitest::ShowAndWait(&list);
    QSignalSpy changed(&list, &TCheckListCombo::checkedChanged);
    list.showPopup();
    QAbstractItemView* view = list.view();
    // Clicks the centre of the row's rectangle in the popup's viewport, as a user would.
    auto click = [&](int row) {
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    };
    click(2);
    click(0);
    click(1);  // disabled: stays unchecked
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(list.checkedText(), QStringLiteral("21,23"));
    EXPECT_EQ(list.lineEdit()->text(), QStringLiteral("21,23"));
    // At least the two clicks that changed something must have signalled.
    EXPECT_GE(changed.count(), 2);
    click(2);
    EXPECT_EQ(list.checkedText(), QStringLiteral("21"));
    list.hidePopup();
    // Set from a text: exactly the named items, the disabled one too.
    list.setCheckedText(QStringLiteral("22, 23,29"));
    // Spaces around names are ignored, and the unknown "29" is dropped.
    EXPECT_EQ(list.checkedText(), QStringLiteral("22,23"));
    list.setDelimiter(QStringLiteral(";"));
    // The delimiter is used when the checked text is read, so changing it changes the text at
    // once.
    EXPECT_EQ(list.checkedText(), QStringLiteral("22;23"));
}

TEST(RadioGroup, ChoosesOneItemOrNone) {
    TRadioGroup group;
    group.setItems({QStringLiteral("Deable"), QStringLiteral("Fixed"), QStringLiteral("Free")});
    EXPECT_EQ(group.itemIndex(), -1);
    QSignalSpy changed(&group, &TRadioGroup::itemIndexChanged);
    group.setItemIndex(2);
    EXPECT_EQ(group.itemIndex(), 2);
    group.setItemIndex(0);
    EXPECT_EQ(group.itemIndex(), 0);
    EXPECT_EQ(changed.count(), 2);
    group.setItemIndex(5);
    // An index past the items selects none.
    EXPECT_EQ(group.itemIndex(), -1);
    group.setItemCaption(1, QStringLiteral("Σταθερό"));
    EXPECT_EQ(group.itemCaption(1), QStringLiteral("Σταθερό"));
    // There is no fourth item, so its caption is empty.
    EXPECT_EQ(group.itemCaption(3), QString());
}

TEST(ButtonEdit, ButtonReportsItsClick) {
    TButtonEdit edit;
    QSignalSpy clicked(&edit, &TButtonEdit::buttonClicked);
    edit.button()->trigger();
    EXPECT_EQ(clicked.count(), 1);
}

TEST(InputValidators, AddressesAndHexBytes) {
    const struct {
        bool address;  // else hexadecimal bytes
        const char* text;
        QValidator::State state;
    } cases[] = {
        {true, "192.168.1.100", QValidator::Acceptable},
        {true, "192.168.1.", QValidator::Intermediate},
        {true, "", QValidator::Intermediate},
        {true, "256.1.1.1", QValidator::Invalid},
        {true, "1.2.3.4.5", QValidator::Invalid},
        {true, "1.2.3.1000", QValidator::Invalid},
        {true, "1.a.3.4", QValidator::Invalid},
        {true, "1.2.3.٣", QValidator::Invalid},  // only ASCII digits
        {false, "1B 40 1D", QValidator::Acceptable},
        {false, "1B ", QValidator::Acceptable},
        {false, "1B4", QValidator::Invalid},
        {false, " 1B", QValidator::Invalid},
        {false, "1G", QValidator::Invalid},
    };
    TAddressValidator address;
    // The factory returns a new validator with no parent; the unique_ptr owns it.
    std::unique_ptr<QValidator> hexBytes(HexBytesValidator(nullptr));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromUtf8(c.text);
        int pos = 0;
        // Picks one of the two validators and runs the same check on it. The address cases show
        // four dot-separated parts of 0 to 255, with an unfinished address only Intermediate. The
        // hex cases show two-digit bytes with one space after each, so a leading space or three
        // digits in a row is invalid.
        EXPECT_EQ((c.address ? static_cast<QValidator&>(address) : *hexBytes).validate(text, pos),
                  c.state);
    }
}

}  // namespace
