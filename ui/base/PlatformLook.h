#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// Colours given as numbers are platform colour values: red in the lowest byte (0x00BBGGRR),
// clNone for no colour, and 0xFF0000nn for system colour nn.
using TColor = quint32;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clSkyBlue = 0xF0CAA6;

// The Qt colour of a platform colour value: plain values by their bytes, system colours from
// the application's palette, clNone (and an unknown system colour) as an invalid QColor.
QColor PlatformColor(TColor value);
// A plain colour as a platform value (the reverse for colours without a system name).
TColor ColorValue(const QColor& color);
// The red, green and blue bytes exactly as stored, also for a system colour value.
inline int RedOf(TColor value) {
    return int(value & 0xFF);
}
inline int GreenOf(TColor value) {
    return int((value >> 8) & 0xFF);
}
inline int BlueOf(TColor value) {
    return int((value >> 16) & 0xFF);
}

// The forms name the fonts of the original platform ("Arial Unicode MS", "Tahoma", "Times New
// Roman", "MS Sans Serif"); this maps each to an installed font that has Greek. Called once
// by the program's start (and by the test programs) before the first window.
void InstallFontSubstitutes();
// A font of that family and pixel size.
QFont PlatformFont(const QString& family, int pixelSize, bool bold = false);
