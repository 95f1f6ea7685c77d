#include "EcrSimulator.h"

namespace {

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
    bool ok = false;
    *value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                 ? text.mid(2).toLongLong(&ok, 16)
                 : text.toLongLong(&ok, 10);
    return ok;
}

bool applyKey(const QString& key, const QString& value, TEcrFault* f, QString* error) {
    if (key == QLatin1String("text")) {
        f->text = value;
        return true;
    }
    if (key == QLatin1String("bytes")) {
        f->garbage = QByteArray::fromHex(value.toLatin1());
        return true;
    }
    qint64 n = 0;
    if (!toNumber(value, &n)) {
        *error = QStringLiteral("\"%1\" is not a number").arg(value);
        return false;
    }
    if (key == QLatin1String("cmd"))
        f->command = quint16(n);
    else if (key == QLatin1String("param"))
        f->parameter = qint32(n);
    else if (key == QLatin1String("count"))
        f->count = int(n);
    else if (key == QLatin1String("ms"))
        f->delayMs = int(n);
    else if (key == QLatin1String("status"))
        f->status = quint16(n);
    else if (key == QLatin1String("after"))
        f->afterFrames = int(n);
    else {
        *error = QStringLiteral("Unknown fault option \"%1\"").arg(key);
        return false;
    }
    return true;
}

}  // namespace

bool ParseFaultLine(const QString& line, TEcrFault* fault, QString* error) {
    const QString trimmed = line.trimmed();
    const qsizetype space = trimmed.indexOf(QLatin1Char(' '));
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
    if (f.kind == TEcrFault::fkEndlessDownload || f.kind == TEcrFault::fkDisconnect) f.count = 0;
    // key=value pairs; "text=" takes the rest of the line.
    QString rest = space < 0 ? QString() : trimmed.mid(space + 1).trimmed();
    while (!rest.isEmpty()) {
        const qsizetype eq = rest.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("Expected key=value in \"%1\"").arg(rest);
            return false;
        }
        const QString key = rest.left(eq).trimmed().toLower();
        QString value = rest.mid(eq + 1);
        qsizetype end =
            key == QLatin1String("text") ? value.size() : value.indexOf(QLatin1Char(' '));
        if (end < 0) end = value.size();
        rest = value.mid(end).trimmed();
        value = value.left(end).trimmed();
        if (!applyKey(key, value, &f, error)) return false;
    }
    *fault = f;
    return true;
}
