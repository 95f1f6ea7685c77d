/*
 * Builds and reads a logo record made of a print flag byte followed by a BMP file. Execute checks
 * the bitmap header and writes the flag and bitmap into Memory. UnExecute does the reverse: it
 * finds the bitmap after up to three prefix bytes and takes the flag, LogoIndex and PrintLogoNum
 * from that prefix, according to how long it is. LogoPrintProblem explains why a register would
 * misprint a valid bitmap, and RegisterLogoClass makes TLogo creatable by its class name.
 */
#include "uLogo.h"

#include <QStringList>

#include "BmpHeader.h"
#include "DbClassRegistry.h"
#include "Logger.h"

namespace {

// The largest number of bytes allowed before the bitmap, one for each of the three prefix fields.
constexpr int kMaxPrefix = 3;

void LogFailure(const char* prefix, const QString& message) {
    WriteLog(QLatin1String(prefix) + message, 0);
}

// Where the bitmap starts: the first "BM" among offsets 0 to 3 followed by a valid header.
// -1 with the reason when there is none.
int FindBitmap(const QByteArray& buffer, QString& reason) {
    // The reason is set up front so that a buffer too short to hold "BM" still reports it. A later
    // header failure replaces it with the reason from the last rejected candidate.
    reason = QStringLiteral("no bitmap file in %1 bytes of logo data").arg(buffer.size());
    // The at + 1 bound keeps both reads inside the buffer. For example, a 3-byte buffer is tried
    // only at offsets 0 and 1.
    for (int at = 0; at <= kMaxPrefix && at + 1 < buffer.size(); ++at) {
        if (buffer[at] != 'B' || buffer[at + 1] != 'M') continue;
        TBmpHeader header;
        QString why;
        if (ParseBmpHeader(QByteArrayView(buffer).sliced(at), header, &why)) return at;
        reason = why;
    }
    return -1;
}

}  // namespace

bool TLogo::Execute() {
    QString why;
    TBmpHeader header;
    // An empty BitMap skips the check and yields a one-byte record that holds only the flag.
    if (!BitMap.isEmpty() && !ParseBmpHeader(BitMap, header, &why)) {
        LogFailure("Logo.Execute Error, ", why);
        return false;
    }
    QByteArray record;
    record.reserve(1 + BitMap.size());
    record.append(char(Print ? 1 : 0));
    record.append(BitMap);
    setMemory(record);
    return true;
}

bool TLogo::UnExecute(const QByteArray& Buffer) {
    // An empty buffer succeeds and changes nothing.
    if (Buffer.isEmpty()) return true;
    QString why;
    const int start = FindBitmap(Buffer, why);
    if (start < 0) {
        LogFailure("Logo.UnExecute Error, ", why);
        return false;
    }
    // With no prefix the logo counts as printed. For example, bytes 00 05 "BM…" give start 2, so
    // Print becomes false, LogoIndex becomes 5 and PrintLogoNum keeps its old value.
    Print = start == 0 || Buffer[0] != 0;
    if (start >= 2) LogoIndex = quint8(Buffer[1]);
    if (start == 3) PrintLogoNum = quint8(Buffer[2]);
    BitMap = Buffer.sliced(start);
    // Memory receives only the bitmap without the prefix bytes, whereas Execute writes the flag
    // byte before it.
    setMemory(BitMap);
    return true;
}

bool TLogo::LoadBitMap(const QByteArray& bmp, QString* error) {
    TBmpHeader header;
    if (!ParseBmpHeader(bmp, header, error)) return false;
    BitMap = bmp;
    return true;
}

QString LogoPrintProblem(const QByteArray& bmp) {
    TBmpHeader header;
    // Bytes with no valid header give an empty text, the same answer as a bitmap with no problem.
    if (!ParseBmpHeader(bmp, header)) return QString();
    QStringList problems;
    if (header.BitCount != 1)
        problems << QStringLiteral(
                        "it has %1 bits per pixel, and the register prints 1-bit "
                        "bitmaps only")
                        .arg(header.BitCount);
    if (header.Width > LogoPrintWidth)
        problems << QStringLiteral("it is %1 dots wide, and the register prints at most %2")
                        .arg(header.Width)
                        .arg(LogoPrintWidth);
    if (problems.isEmpty()) return QString();
    return QStringLiteral("The register would print this logo wrongly: ") +
           problems.join(QStringLiteral("; ")) + QLatin1Char('.');
}

void RegisterLogoClass() {
    RegisterDbClass(QStringLiteral("TLogo"), [] { return std::unique_ptr<TDbClass>(new TLogo); });
}
