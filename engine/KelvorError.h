#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

// The one exception type of the engine: an error with a text meant for the operator.
// Routines that can fail report it by result; this carries the text where a failure has to
// cross several calls (the page dispatcher catches it and shows the text).
class KelvorError : public std::exception {
public:
    explicit KelvorError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString& text() const noexcept { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};
