/*
 * Holds small helpers shared by the engine: reading a file or stream into bytes padded to a
 * minimum length, integer and digit arithmetic, and a %s/%d formatter with a checker that lists a
 * pattern's placeholders. It also carries the routes by which messages and questions reach the
 * user. These go through one process-wide IPrompts pointer set by SetPrompts. When no prompts are
 * set, messages are printed to stderr, yes/no questions answer no, three-way questions answer
 * cancel, and file questions return an empty choice. File questions start in the folder last used
 * for their kind, and only a chosen file updates that folder.
 */
#include "uUtils.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMetaProperty>
#include <QObject>
#include <QRandomGenerator>

#include "FileFolders.h"
#include "KelvorError.h"

namespace {

// Atomic, so SetPrompts and the Show/Ask functions may run on different threads without a torn
// read. Only the pointer is stored; the caller keeps the object alive while it is set.
std::atomic<IPrompts*> gPrompts{nullptr};

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Only A to Z are folded, so the comparison does not depend on the locale and non-ASCII letters
// must match exactly.
QChar asciiLower(QChar c) {
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c;
}

bool asciiEqualNoCase(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiLower(a.at(i)) != asciiLower(b.at(i))) return false;
    return true;
}

// The text of one argument for a placeholder: "%d" gives a whole number where it can.
QString argumentText(const Value& arg, QChar kind) {
    // Only numbers a 64-bit integer holds are cut to one; others keep their own text.
    const double d = arg.toNumber();
    // The 9.2e18 bound keeps the cast inside qint64, whose maximum is about 9.22e18. The cast
    // truncates toward zero, so 3.7 gives "3" and -2.5 gives "-2". NaN, infinities, larger values
    // and non-numbers fall through to their text.
    if (kind == QLatin1Char('d') && arg.isNumber() && std::isfinite(d) && std::fabs(d) < 9.2e18)
        return QString::number(qint64(d));
    return arg.toText();
}

}  // namespace

void StreamToBytes(QIODevice& stream, int minLen, QByteArray& bytes) {
    // Read to the end rather than to size(): files of the kernel report a size of 0.
    if (!stream.isSequential()) stream.seek(0);
    bytes = stream.readAll();
    // Short data is padded with zero bytes, so callers can index minLen bytes: with minLen 10 and
    // 4 bytes read, 6 zeros are appended. Longer data is kept whole.
    if (bytes.size() < minLen) bytes.append(minLen - bytes.size(), '\0');
}

void FileToBytes(const QString& fileName, int minLen, QByteArray& bytes) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw KelvorError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    }
    // The data is read into a local first, so the caller's bytes stay untouched when the read
    // fails and throws.
    QByteArray read;
    StreamToBytes(file, minLen, read);
    // A read that broke off is an error, not a record of zeros.
    if (file.error() != QFileDevice::NoError)
        throw KelvorError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    bytes = std::move(read);
}

// Rounds up: DivCeil(10, 4) is 2 + 1 = 3, and DivCeil(8, 4) is 2. A below 1 returns 0 before B is
// checked, so DivCeil(0, 0) does not throw.
int DivCeil(int A, int B) {
    if (A < 1) return 0;
    if (B == 0) throw KelvorError(QStringLiteral("Division by zero"));
    return A / B + (A % B != 0 ? 1 : 0);
}

bool IntToBool(int value) {
    return value != 0;
}

int BoolToByte(bool value) {
    return value ? 1 : 0;
}

// Names are compared without regard to ASCII case. propertyCount covers inherited properties, but
// properties added at run time with setProperty are not seen.
bool HasProperty(const QObject* object, const QString& name) {
    if (!object || name.isEmpty()) return false;
    const QMetaObject* meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        if (asciiEqualNoCase(QString::fromUtf8(meta->property(i).name()), name)) return true;
    }
    return false;
}

QString CheckCodeFromDigits(const QString& eightDigits) {
    if (eightDigits.size() != 8 || !IsAllDigits(eightDigits)) return QString();
    // The leftmost digit weighs 2^8, the rightmost 2^1.
    int sum = 0;
    // The weights are 256 down to 2. "00000001" sums to 2, giving "000000012"; "10000000" sums to
    // 256, and 256 % 11 = 3, giving "100000003". A remainder of 10 is written as 0, so the result
    // is always nine digits.
    for (int i = 0; i < 8; ++i) sum += (eightDigits.at(i).unicode() - '0') << (8 - i);
    const int r = sum % 11;
    return eightDigits + QString::number(r == 10 ? 0 : r);
}

void RandomCheckCode(QString& code) {
    // The global generator is seeded once for the process.
    QString digits;
    // Eight random digits always pass CheckCodeFromDigits's checks, so code always gets nine
    // characters here.
    for (int i = 0; i < 8; ++i)
        digits.prepend(QChar(u'0' + QRandomGenerator::global()->bounded(9)));
    code = CheckCodeFromDigits(digits);
}

quint8 IntToBCDByte(int value) {
    // The tens go in the high nibble and the units in the low one, so 42 gives 0x42. Out-of-range
    // input gives 0, the same as an input of 0.
    if (value < 0 || value > 99) return 0;
    return quint8(((value / 10) << 4) | (value % 10));
}

bool IsAllDigits(const QString& text) {
    // Empty text gives true. Only the ASCII digits 0 to 9 count.
    return std::all_of(text.begin(), text.end(), isDigit);
}

// Arguments are used in order, one for each %s or %d, and %% writes a single %. A placeholder with
// no argument left writes nothing, extra arguments are ignored, and any other % sequence or a
// trailing % is copied as it stands. For example, "%d of %s 100%%" with 3.9 and "x" gives "3 of x
// 100%".
QString FormatText(const QString& pattern, const QList<Value>& args) {
    QString out;
    out.reserve(pattern.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        const QChar kind = i + 1 < pattern.size() ? pattern.at(i + 1) : QChar();
        if (c != QLatin1Char('%') ||
            (kind != QLatin1Char('s') && kind != QLatin1Char('d') && kind != QLatin1Char('%'))) {
            out += c;
            continue;
        }
        // Steps past the kind character so it is not copied.
        ++i;
        if (kind == QLatin1Char('%'))
            out += kind;
        else if (next < args.size())
            out += argumentText(args.at(next++), kind);
    }
    return out;
}

// Scans the pattern as FormatText does, so the two agree. "%s done: %s (%s)" gives "sss". "%%" is
// consumed as a pair, so "%%d" gives an empty result.
QString PlaceholderKinds(const QString& pattern) {
    QString kinds;
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern.at(i) != QLatin1Char('%')) continue;
        const QChar kind = pattern.at(i + 1);
        if (kind == QLatin1Char('s') || kind == QLatin1Char('d')) kinds += kind;
        if (kind == QLatin1Char('s') || kind == QLatin1Char('d') || kind == QLatin1Char('%')) ++i;
    }
    return kinds;
}

QString ProgramFolder() {
    // Without a QCoreApplication, the folder comes from the /proc/self/exe link, which exists only
    // on Linux. Neither branch adds a trailing '/'.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.symLinkTarget()).absolutePath();
}

void SetPrompts(IPrompts* prompts) {
    gPrompts = prompts;
}

IPrompts* Prompts() {
    return gPrompts;
}

namespace {

void printMessage(const char* kind, const QString& message) {
    std::fprintf(stderr, "%s%s\n", kind, message.toUtf8().constData());
}

}  // namespace

// The base class's default answer: cancel.
TPromptAnswer IPrompts::askYesNoCancel(const QString&) {
    return paCancel;
}

void IPrompts::showWarning(const QString& message) {
    printMessage("Warning: ", message);
}

void IPrompts::showInformation(const QString& message) {
    printMessage("", message);
}

QString IPrompts::openFileName(const TFileQuestion&) {
    return QString();
}

QString IPrompts::saveFileName(const TFileQuestion&) {
    return QString();
}

void ShowError(const QString& message) {
    // Without prompts, the text goes to stderr, errors without a prefix and warnings after
    // "Warning: ", as in the base class.
    if (IPrompts* p = gPrompts)
        p->showError(message);
    else
        printMessage("", message);
}

void ShowWarning(const QString& message) {
    if (IPrompts* p = gPrompts)
        p->showWarning(message);
    else
        printMessage("Warning: ", message);
}

void ShowInformation(const QString& message) {
    if (IPrompts* p = gPrompts)
        p->showInformation(message);
    else
        printMessage("", message);
}

bool ConfirmYesNo(const QString& message) {
    IPrompts* p = gPrompts;
    // With no prompts set, every confirmation is refused.
    return p ? p->confirmYesNo(message) : false;
}

bool ConfirmReplacingFile(const QString& fileName) {
    const QFileInfo file(fileName);
    // A file that does not exist needs no confirmation. Otherwise each %s in the question is
    // filled, in order, with the path, the modification time and the size.
    if (!file.exists()) return true;
    // Its date and size tell the operator which file it is, say a card holding his PLUs.
    return ConfirmYesNo(
        FormatText(QStringLiteral("%s already exists (%s, %s bytes).\nDo you want to replace it?"),
                   {Value(QDir::toNativeSeparators(fileName)),
                    Value(file.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm"))),
                    Value(QString::number(file.size()))}));
}

TPromptAnswer AskYesNoCancel(const QString& message) {
    IPrompts* p = gPrompts;
    return p ? p->askYesNoCancel(message) : paCancel;
}

TFileChoice IPrompts::openFile(const TFileQuestion& question) {
    // The base class wraps the name-only question and sets the second field of the choice to 0.
    return {openFileName(question), 0};
}

TFileChoice IPrompts::saveFile(const TFileQuestion& question) {
    return {saveFileName(question), 0};
}

namespace {

// Asks through the prompts in use, starting where this kind of file was last chosen.
TFileChoice AskFile(TFileQuestion question, TFileChoice (IPrompts::*ask)(const TFileQuestion&)) {
    IPrompts* p = gPrompts;
    if (!p) return {};
    // A folder given by the caller is used as it is; only an empty one is filled from StartFolder.
    // Only a non-empty answer is remembered, so cancelling keeps the earlier folder.
    if (question.Folder.isEmpty()) question.Folder = StartFolder(question.Kind);
    // The member pointer selects openFile or saveFile, so both kinds of question share this folder
    // handling.
    const TFileChoice choice = (p->*ask)(question);
    if (!choice.FileName.isEmpty()) RememberFolder(question.Kind, choice.FileName);
    return choice;
}

}  // namespace

TFileChoice PromptOpenFile(const TFileQuestion& question) {
    return AskFile(question, &IPrompts::openFile);
}

TFileChoice PromptSaveFile(const TFileQuestion& question) {
    return AskFile(question, &IPrompts::saveFile);
}

QString PromptOpenFileName(const TFileQuestion& question) {
    return PromptOpenFile(question).FileName;
}

QString PromptSaveFileName(const TFileQuestion& question) {
    return PromptSaveFile(question).FileName;
}

QList<TFileFilterEntry> ParseFileFilter(const QString& filter) {
    // Parts alternate between a description and its ';'-separated patterns. Filter_String's
    // English text "Excel Files(*.xls)|*.xls" gives one entry with the pattern "*.xls".
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<TFileFilterEntry> entries;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        TFileFilterEntry entry{parts.at(i).trimmed(), {}};
        const QString patterns = i + 1 < parts.size() ? parts.at(i + 1) : QString();
        for (const QString& pattern : patterns.split(QLatin1Char(';'))) {
            if (!pattern.trimmed().isEmpty()) entry.Patterns.append(pattern.trimmed());
        }
        // A pair that is empty on both sides is dropped. A description with no patterns, including
        // a trailing odd part, gets "*".
        if (entry.Description.isEmpty() && entry.Patterns.isEmpty()) continue;
        if (entry.Patterns.isEmpty()) entry.Patterns.append(QStringLiteral("*"));
        entries.append(entry);
    }
    return entries;
}

QString SystemErrorText(int code) {
    char buffer[256];
    // The GNU strerror_r: the text may or may not be in the buffer.
    return QString::fromLocal8Bit(::strerror_r(code, buffer, sizeof buffer));
}

long long ProcessStatusKb(const QByteArray& key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // A line such as "VmRSS:   12345 kB" with key "VmRSS" returns 12345. The result is -1 when the
    // file cannot be opened or no line has the key, and 0 when the first word is not a number.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
