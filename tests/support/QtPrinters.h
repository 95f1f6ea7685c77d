#pragma once

#include <ostream>

#include <QByteArray>
#include <QString>

// Readable failure messages for Qt's text and byte types.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << bytes.size() << " bytes " << bytes.left(32).toHex(' ').toStdString();
}
