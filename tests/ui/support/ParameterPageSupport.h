#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

class QWidget;
class TfrmParameter;

// Helpers of the parameter page's tests.
namespace paramtest {

// A whole parameter block as the register sends it, with a value other than the default in
// every sub-table (Greek text, negative amounts, flag bits that no check box shows, a rate E,
// a tail spacing and card choices that no list offers) and every value the page shows exactly.
QByteArray RecordedBlock();
// The bytes of one sub-table of that block.
QByteArray RecordedSubTable(int page);

// A created parameter page; fails the test (and gives null) when it cannot be made.
std::unique_ptr<TfrmParameter> MakePage();

// A control's value as text: a list's chosen text (a check list's checked texts), "1"/"0" for
// a button, a radio group's position, a date as yyyy-MM-dd (empty when none), an edit's text.
QString ControlText(const QWidget* control);
// Sets a control from the same text.
void SetControlText(QWidget* control, const QString& text);

}  // namespace paramtest
