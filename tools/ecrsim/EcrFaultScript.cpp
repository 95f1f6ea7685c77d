/*
 * Turns one line of the fault script into a TEcrFault. The first word, in any case, picks the
 * kind, and the rest of the line is key=value options checked against fixed ranges. ParseFaultLine
 * builds a local fault and copies it to *fault only after every option was accepted. A rejected
 * line therefore leaves the caller's fault untouched and puts the reason in *error. applyKey
 * handles the two text-like keys itself and looks every other key up in the number table.
 */
#include "EcrSimulator.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

// Pairs a lowercased script word with its fault kind; ParseFaultLine checks the first word against
// every entry.
struct TFaultKindName {
    const char* name;
    TEcrFault::Kind kind;
};

constexpr TFaultKindName kKinds[] = {
    {"delay", TEcrFault::fkDelay},
    {"noreply", TEcrFault::fkNoReply},
    {"refuse", TEcrFault::fkRefuse},
    {"garbage", TEcrFault::fkGarbage},
    {"badcrc", TEcrFault::fkBadCrc},
    {"disconnect", TEcrFault::fkDisconnect},
    {"endless", TEcrFault::fkEndlessDownload},
};

// Decimal or 0x-prefixed hexadecimal.
bool toNumber(const QString& text, qint64* value) {
    // Example: "0x1F" and "31" both give 31, while "1F" fails because without the prefix only base
    // 10 is tried.
    bool ok = false;
    *value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                 ? text.mid(2).toLongLong(&ok, 16)
                 : text.toLongLong(&ok, 10);
    return ok;
}

// The numeric keys of a fault with the values they take; a value outside is refused, never
// cut to fit.
struct TFaultNumberKey {
    const char* key;
    qint64 lo;
    qint64 hi;
    void (*set)(TEcrFault* f, qint64 n);
};

// Each setter narrows n to its field only after applyKey has checked lo..hi, so the casts cannot
// wrap: cmd=0x10000 is refused instead of becoming 0.
constexpr TFaultNumberKey kNumberKeys[] = {
    {"cmd", 0, 0xFFFF, [](TEcrFault* f, qint64 n) { f->command = quint16(n); }},
    {"param", INT32_MIN, INT32_MAX, [](TEcrFault* f, qint64 n) { f->parameter = qint32(n); }},
    {"count", 0, INT32_MAX, [](TEcrFault* f, qint64 n) { f->count = int(n); }},
    {"ms", 0, 600000, [](TEcrFault* f, qint64 n) { f->delayMs = int(n); }},
    // A refusal is a status other than 0; 0 would be an answer.
    {"status", 1, 0xFFFF, [](TEcrFault* f, qint64 n) { f->status = quint16(n); }},
    {"after", 0, INT32_MAX, [](TEcrFault* f, qint64 n) { f->afterFrames = int(n); }},
};

// Returns false with *error set for a bad value or an unknown key. Keys arrive already lowercased
// and trimmed by ParseFaultLine, and a repeated key overwrites the earlier value.
bool applyKey(const QString& key, const QString& value, TEcrFault* f, QString* error) {
    if (key == QLatin1String("text")) {
        f->text = value;
        return true;
    }
    if (key == QLatin1String("bytes")) {
        const QByteArray hex = value.toLatin1();
        // Needs an even length and only hex digits. "0aFF" gives the two bytes 0x0A 0xFF, "abc" is
        // refused, and an empty value passes and gives no bytes.
        const bool isHex = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char c) {
                               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                           });
        if (!isHex) {
            *error = QStringLiteral("bytes=%1 is not pairs of hexadecimal digits").arg(value);
            return false;
        }
        f->garbage = QByteArray::fromHex(hex);
        return true;
    }
    for (const TFaultNumberKey& k : kNumberKeys) {
        if (key != QLatin1String(k.key)) continue;
        qint64 n = 0;
        if (!toNumber(value, &n)) {
            *error = QStringLiteral("\"%1\" is not a number").arg(value);
            return false;
        }
        if (n < k.lo || n > k.hi) {
            *error =
                QStringLiteral("%1=%2 is outside %3 to %4").arg(key, value).arg(k.lo).arg(k.hi);
            return false;
        }
        k.set(f, n);
        return true;
    }
    *error = QStringLiteral("Unknown fault option \"%1\"").arg(key);
    return false;
}

}  // namespace

bool ParseFaultLine(const QString& line, TEcrFault* fault, QString* error) {
    const QString trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
    // Without a space the whole trimmed line is the kind, e.g. "noreply"; matching is
    // case-insensitive because of toLower.
    const QString kind = trimmed.left(space < 0 ? trimmed.size() : space).toLower();
    TEcrFault f;
    bool known = false;
    for (const TFaultKindName& k : kKinds) {
        if (kind == QLatin1String(k.name)) {
            f.kind = k.kind;
            known = true;
        }
    }
    if (!known) {
        *error = QStringLiteral("Unknown fault \"%1\"").arg(kind);
        return false;
    }
    // A count of 0 is never spent (TActiveFault::spent needs count > 0), so these two kinds keep
    // firing unless the script sets count, which the loop below still allows.
    if (f.kind == TEcrFault::fkEndlessDownload || f.kind == TEcrFault::fkDisconnect) f.count = 0;
    // key=value pairs; "text=" takes the rest of the line.
    QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    // Trace for "refuse cmd=0x6005 status=2 text=busy now": cmd takes "0x6005", status takes "2",
    // and text takes "busy now" with its space, leaving rest empty.
    while (!rest.isEmpty()) {
        const qsizetype eq = rest.indexOf(QLatin1Char('='));
        // eq is -1 when no '=' is left and 0 when the key is empty; both are rejected.
        if (eq <= 0) {
            *error = QStringLiteral("Expected key=value in \"%1\"").arg(rest);
            return false;
        }
        const QString key = rest.left(eq).trimmed().toLower();
        QString value = rest.mid(eq + 1);
        qsizetype end =
            key == QLatin1String("text") ? value.size() : value.indexOf(QLatin1Char(' '));
        if (end < 0) end = value.size();
        // rest is cut from the untrimmed value before value itself is shortened, so the next pair
        // starts right after this value.
        rest = value.mid(end).trimmed();
        value = value.left(end).trimmed();
        if (!applyKey(key, value, &f, error)) return false;
    }
    *fault = f;
    return true;
}
