#pragma once

#include <QByteArray>
#include <QString>

// Code page 1253, the Greek code page of Windows, by our own table. It differs from
// ISO 8859-7 at 0xA1, 0xA2, 0xB5 and 0xB6 and leaves some bytes undefined.
namespace Cp1253 {

// Bytes below 0x80 are ASCII; an undefined byte becomes U+FFFD.
QString decode(const QByteArray& bytes);
// False for the seventeen bytes the code page leaves undefined.
bool isDefined(quint8 byte);
// False (and '?' in its place) for a character the code page does not hold.
QByteArray encode(const QString& text, bool* ok = nullptr);

}  // namespace Cp1253
