#include "PlatformLook.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>

namespace {

// The platform's system colours by index, and the palette role that holds each here.
struct SystemColor {
    int index;
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr SystemColor SystemColors[] = {
    {0, QPalette::Active, QPalette::Dark},              // scroll bar
    {1, QPalette::Active, QPalette::Window},            // desktop
    {2, QPalette::Active, QPalette::Highlight},         // active caption
    {3, QPalette::Inactive, QPalette::Highlight},       // inactive caption
    {4, QPalette::Active, QPalette::Window},            // menu
    {5, QPalette::Active, QPalette::Base},              // window
    {6, QPalette::Active, QPalette::Shadow},            // window frame
    {7, QPalette::Active, QPalette::WindowText},        // menu text
    {8, QPalette::Active, QPalette::WindowText},        // window text
    {9, QPalette::Active, QPalette::HighlightedText},   // caption text
    {10, QPalette::Active, QPalette::Mid},              // active border
    {11, QPalette::Inactive, QPalette::Mid},            // inactive border
    {12, QPalette::Active, QPalette::Dark},             // application workspace
    {13, QPalette::Active, QPalette::Highlight},        // highlight
    {14, QPalette::Active, QPalette::HighlightedText},  // highlight text
    {15, QPalette::Active, QPalette::Button},           // button face
    {16, QPalette::Active, QPalette::Dark},             // button shadow
    {17, QPalette::Disabled, QPalette::WindowText},     // grey text
    {18, QPalette::Active, QPalette::ButtonText},       // button text
    {19, QPalette::Inactive, QPalette::WindowText},     // inactive caption text
    {20, QPalette::Active, QPalette::Light},            // button highlight
    {21, QPalette::Active, QPalette::Shadow},           // 3D dark shadow
    {22, QPalette::Active, QPalette::Midlight},         // 3D light
    {23, QPalette::Active, QPalette::ToolTipText},      // info text
    {24, QPalette::Active, QPalette::ToolTipBase},      // info background
    {26, QPalette::Active, QPalette::Link},             // hot light
    {27, QPalette::Active, QPalette::Highlight},        // gradient active caption
    {28, QPalette::Inactive, QPalette::Highlight},      // gradient inactive caption
    {29, QPalette::Active, QPalette::Highlight},        // menu highlight
    {30, QPalette::Active, QPalette::Window},           // menu bar
};

// Original font -> installed fonts with Greek, first found wins.
struct FontSubstitute {
    const char* family;
    const char* substitutes;
};

constexpr FontSubstitute FontSubstitutes[] = {
    {"Arial Unicode MS", "DejaVu Sans,Liberation Sans,FreeSans,Noto Sans"},
    {"Arial", "DejaVu Sans,Liberation Sans,FreeSans,Noto Sans"},
    {"Tahoma", "DejaVu Sans,Liberation Sans,FreeSans,Noto Sans"},
    {"MS Sans Serif", "DejaVu Sans,Liberation Sans,FreeSans,Noto Sans"},
    {"Times New Roman", "DejaVu Serif,Liberation Serif,FreeSerif,Noto Serif"},
};

}  // namespace

QColor PlatformColor(TColor value) {
    if (value == clNone) return QColor();
    if ((value & 0xFF000000u) == 0xFF000000u) {
        const int index = int(value & 0xFFFFFF);
        const QPalette palette = QApplication::palette();
        for (const SystemColor& c : SystemColors)
            if (c.index == index) return palette.color(c.group, c.role);
        return QColor();
    }
    return QColor(RedOf(value), GreenOf(value), BlueOf(value));
}

TColor ColorValue(const QColor& color) {
    return TColor(color.red()) | (TColor(color.green()) << 8) | (TColor(color.blue()) << 16);
}

void InstallFontSubstitutes() {
    for (const FontSubstitute& f : FontSubstitutes)
        QFont::insertSubstitutions(QString::fromLatin1(f.family),
                                   QString::fromLatin1(f.substitutes).split(QLatin1Char(',')));
}

QFont PlatformFont(const QString& family, int pixelSize, bool bold) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}
