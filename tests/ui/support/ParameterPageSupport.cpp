/*
 * Builds a recorded parameter block from a fixed list of pieces, slices one sub-table out of it,
 * makes the parameter page, and reads or sets a page control's value as text. Each piece names a
 * sub-table, an offset inside it and the bytes to place there. RecordedBlock lays the pieces over
 * a zeroed block at the sub-table's offset plus the piece's offset. ControlText and SetControlText
 * test a control's class in the same order, so a value read from a control sets it back the same
 * way.
 */
#include "ParameterPageSupport.h"

#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "CheckListCombo.h"
#include "NullableDateEdit.h"
#include "RadioGroup.h"
#include "TestSupport.h"
#include "uParameter.h"
#include "ufrmParameter.h"

namespace paramtest {

namespace {

struct Piece {
    TPageOption page;
    int offset;  // in the sub-table
    QByteArray bytes;
};

// H parses spaced hex; T places the characters as written, one byte each, with no closing zero
// byte.
Piece H(TPageOption page, int offset, const char* hexBytes) {
    return {page, offset, testsupport::hex(hexBytes)};
}
Piece T(TPageOption page, int offset, const char* text) {
    return {page, offset, QByteArray(text)};
}

const std::vector<Piece>& Pieces() {
    // Built once, on first use, and shared by every later call.
    static const std::vector<Piece> pieces = {
        // Flag bits 0 of byte 0, 7 of byte 2 and 15 of the general flags have no check box.
        H(poSystemFlags, 0, "21 00 80 1C 80 01"),
        T(poSystemFlags, 6, "QTY"),
        H(poHeadMsg, 0, "C1 C2 C3"),
        T(poHeadMsg, 3, " SHOP"),
        T(poHeadMsg, 96, "ATHENS"),
        T(poHeadMsg, 224, "BYE"),
        H(poHeadMsg, 256, "81"),
        T(poHeadMsg, 257, "012345678"),
        // 24, 13, 6, -1.5 and the hidden rate E 327.67.
        H(poTaxRates, 0, "09 60 05 14 02 58 80 96 7F FF"),
        // 12 blank lines, print choices 0 1 2 0 0 1.
        H(poTailMsgs, 0, "0C 00 01 02 00 00 01"),
        T(poTailMsgs, 7, "THANK YOU"),
        T(poTailMsgs, 247, "END"),
        H(poDiscounts, 0, "00 00 03 E8 00 00 02 26 00 00 00 7D 80 00 00 C8"),
        H(poTickets, 0, "02 00 00 04 E2"),
        H(poPrintSpeed, 0, "07"),
        H(poAdvertMsg, 0, "01"),
        T(poAdvertMsg, 1, "SALE"),
        H(poClerks, 0, "00 01 E2 40"),
        T(poClerks, 4, "ANNA"),
        H(poClerks, 18, "00 00 00 07"),
        H(poClerks, 22, "CD C9 CA CF D3"),
        H(poClerks, 270, "00 0F 42 3F"),
        T(poClerks, 274, "MANAGER"),
        H(poReportServer, 0, "01 9C 40"),
        T(poReportServer, 3, "http://r.example"),
        T(poReportServer, 67, "K1"),
        H(poEthernet, 0, "01 C0 A8 01 64 FF FF FF 00 C0 A8 01 01 08 08 08 08 00 00 00 00"),
        // Range 3 has print choice 0 on line 1 and no discount choice: kept as read.
        T(poCardDigit, 0, "4000"),
        T(poCardDigit, 33, "4999"),
        T(poCardDigit, 66, "VISA"),
        H(poCardDigit, 132, "03 01 00 00 02 26 02 01"),
        T(poCardDigit, 140, "5000"),
        H(poCardDigit, 272, "02 02 00 00 27 29 03 02"),
        T(poCardDigit, 280, "12345678901234567890123456789012"),
        T(poCardDigit, 379, "PRINT"),
        H(poCardDigit, 414, "80 00 00 01 00 03"),
        H(poCardDigit, 420, "04 0C"),
        T(poInvoice, 0, "A"),
        H(poInvoice, 1, "02"),
        T(poInvoice, 2, "INVOICE"),
        H(poRs232, 0, "04 00 00 4B 00 03"),
        T(poRs232, 6, "1B 40 1D 56 00"),
        T(poFreshCode, 0, "158      9        "),
        H(poEmail, 0, "01"),
        T(poEmail, 1, "a@b.gr"),
        T(poEmail, 33, "c@d.gr"),
        T(poEmail, 65, "user"),
        T(poEmail, 97, "pw"),
        T(poEmail, 129, "smtp.b.gr"),
        H(poEmail, 193, "C3 50"),
        H(poOther, 0, "24 03 15 00 00 01 86 D2 00 2A 05"),
    };
    return pieces;
}

}  // namespace

QByteArray RecordedBlock() {
    // Bytes that no piece covers stay zero, and where pieces overlap the later one wins.
    QByteArray block(ParameterBlockLength, '\0');
    for (const Piece& p : Pieces())
        block.replace(ParameterPageOffset(p.page) + p.offset, p.bytes.size(), p.bytes);
    return block;
}

QByteArray RecordedSubTable(int page) {
    const auto option = TPageOption(page);
    // The int serves both as the page option and as the index into ParameterPageLengths. The whole
    // block is rebuilt on each call.
    return RecordedBlock().mid(ParameterPageOffset(option), ParameterPageLengths[size_t(page)]);
}

std::unique_ptr<TfrmParameter> MakePage() {
    QString error;
    auto page = TfrmBase::Make<TfrmParameter>(&error);
    // EXPECT is used rather than ASSERT, so a failed make still returns null to the caller instead
    // of leaving the function early.
    EXPECT_TRUE(page) << error.toStdString();
    return page;
}

QString ControlText(const QWidget* control) {
    // Classes are tested from the most specific down, and the first match wins. A check list is
    // thus read by its checked text, and a radio group by its position, before any broader class
    // it may derive from can match. A control of any other class gives an empty text.
    if (const auto* list = qobject_cast<const TCheckListCombo*>(control))
        return list->checkedText();
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    if (const auto* date = qobject_cast<const TNullableDateEdit*>(control))
        return date->isNull() ? QString() : date->date().toString(Qt::ISODate);
    if (const auto* group = qobject_cast<const TRadioGroup*>(control))
        return QString::number(group->itemIndex());
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    return QString();
}

void SetControlText(QWidget* control, const QString& text) {
    if (auto* list = qobject_cast<TCheckListCombo*>(control)) {
        list->setCheckedText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // findText gives -1 for a text the list lacks, which clears the selection.
        combo->setCurrentIndex(combo->findText(text));
    } else if (auto* date = qobject_cast<TNullableDateEdit*>(control)) {
        if (text.isEmpty())
            date->setNull();
        else
            date->setDate(QDate::fromString(text, Qt::ISODate));
    } else if (auto* group = qobject_cast<TRadioGroup*>(control)) {
        // A text that is not a number gives 0, the first position.
        group->setItemIndex(text.toInt());
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // Only "1" checks the button; any other text, the empty one included, unchecks it.
        button->setChecked(text == QLatin1String("1"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    }
}

}  // namespace paramtest
