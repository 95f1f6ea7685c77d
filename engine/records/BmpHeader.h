#pragma once

#include <QByteArrayView>
#include <QString>

// What the engine needs to know of a Windows BMP file: enough to tell a real bitmap from
// other bytes. The bytes themselves are never re-encoded.
struct TBmpHeader {
    quint32 FileSize = 0;     // as stored; advisory only
    quint32 PixelOffset = 0;  // from the start of the file
    quint32 InfoSize = 0;     // 12, 40, 52, 56, 108 or 124
    int Width = 0;
    int Height = 0;  // always positive; TopDown tells the row order
    bool TopDown = false;
    int BitCount = 0;
    quint32 Compression = 0;
};

inline constexpr int BmpFileHeaderSize = 14;

// Checks the BMP file held in data (the file runs to its end): signature, a known info
// header, sane width, height and bit count, and pixels inside the data. False with the
// reason in *error; header is filled only on success.
bool ParseBmpHeader(QByteArrayView data, TBmpHeader& header, QString* error = nullptr);
