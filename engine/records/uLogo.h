#pragma once

#include <QByteArray>
#include <QString>

#include "uDbClass.h"

// A printable logo: one record of the print flag followed by a complete BMP file. The
// bitmap's bytes travel verbatim: a register expects its own format, so the file is kept
// exactly as loaded or received and only its header is checked.
class TLogo : public TDbClass {
public:
    QString ClassName() const override { return QStringLiteral("TLogo"); }
    TPageOption TablePage() const override { return poLogo; }
    // Replaces Memory with the print flag byte and the bitmap file.
    bool Execute() override;
    // Takes a bitmap file preceded by up to three bytes: print flag, LogoIndex, PrintLogoNum.
    // The file starts at the first "BM" among offsets 0 to 3 that a valid header follows.
    // A failure leaves every field and Memory as they were.
    bool UnExecute(const QByteArray& Buffer) override;

    // Sets BitMap to a BMP file after checking its header; false leaves it as it was.
    bool LoadBitMap(const QByteArray& bmp, QString* error = nullptr);

    quint8 LogoIndex = 0;
    quint8 PrintLogoNum = 0;
    bool Print = false;
    // The BMP file, byte for byte; empty when there is no image.
    QByteArray BitMap;
};

// The widest logo a register prints, in dots (a 58 mm roll at 8 dots per millimetre).
inline constexpr int LogoPrintWidth = 384;
// Why a register would print the bitmap wrongly: it is not 1-bit (the register prints one
// colour) or wider than LogoPrintWidth. Empty when neither holds or the bytes are no bitmap.
QString LogoPrintProblem(const QByteArray& bmp);
