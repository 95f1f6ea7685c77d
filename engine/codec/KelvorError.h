#pragma once

#include <exception>
#include <new>
#include <utility>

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

// The operator's text of any exception: a KelvorError's text, else what() in the local code.
inline QString ErrorMessage(const std::exception& e) {
    if (const auto* k = dynamic_cast<const KelvorError*>(&e)) return k->text();
    return QString::fromLocal8Bit(e.what());
}

// The text for an allocation that failed while doing what ("read /path/file"): the engine
// turns std::bad_alloc into this at its file and link boundaries.
inline QString OutOfMemoryText(const QString& what) {
    return QStringLiteral("Not enough memory to ") + what;
}

// Runs body; an allocation that fails inside becomes a KelvorError "Not enough memory to
// <what>", so that running out of memory at a file or link boundary is an error, not an
// abort.
template <class Body>
auto WithMemoryGuard(const QString& what, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        throw KelvorError(OutOfMemoryText(what));
    }
}

// The operator's text of a caught exception: catch (...) { msg =
// ErrorText(std::current_exception()); }
inline QString ErrorText(std::exception_ptr error) {
    if (!error) return QStringLiteral("Unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const KelvorError& e) {
        return e.text();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Not enough memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
