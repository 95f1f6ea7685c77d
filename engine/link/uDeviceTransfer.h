#pragma once

#include <QByteArray>
#include <QString>

#include "ccsType.h"

// Block transfers between the PC and a register over gConnector, reported on the progress
// in use (GetProgress). Every routine returns true when the whole transfer ran and false when
// it stopped (Cancel, or an error already shown in red on the progress); none throws.

// The probe: parameter 0, no data; the reply is the register's identity.
inline constexpr quint16 EcrInfoCommand = 0xE0FF;
inline constexpr quint16 LogoUpLoadCommand = 0xA003;
inline constexpr quint16 LogoDownLoadCommand = 0x6003;

// Reply waits of a table upload: block 0 makes the register clear the table, which takes
// longer than storing the blocks after it.
inline constexpr int FirstBlockTimeOut = 10000;
inline constexpr int NextBlockTimeOut = 5000;
struct TTransferTimeOuts {
    int FirstBlock = FirstBlockTimeOut;
    int NextBlock = NextBlockTimeOut;
};
// Tests shorten the waits; the program keeps the defaults.
void SetTransferTimeOuts(const TTransferTimeOuts& timeOuts);

// Upload and download command of a table: 0xA000 and 0x6000 plus the table's number. Both
// are 0 for pages that have no table on the register (poNULL, poAllData).
struct TDeviceCommands {
    quint16 UpLoad = 0;
    quint16 DownLoad = 0;
};
TDeviceCommands DeviceCommands(TPageOption page);

// The most bytes a download of the table may bring before it is taken as never-ending:
// 65,536 records of PLUs and customers, 256 records of departments and groups, a parameter
// sub-table's length plus 1024 bytes, 4 MiB for a logo. recordLength is the table's record
// length (a parameter table's own length); it is not used for the logo.
qint64 DownloadByteLimit(TPageOption page, int recordLength);

int IfThen(bool AValue, int ATrue, int AFalse);

// Opens the connection when needed and sends the probe with the default time-out.
bool ProbeDevice();

// Sends the stream in blocks of blockSize bytes numbered from 0 with the upload command.
bool SendTableToDevice(const QByteArray& AStream, const QString& AStatus, quint16 ACommand,
                       int ABlockSize);
// Asks for blocks 0, 1, 2 ... until an empty reply and collects them in AStream (emptied
// first). More than AMaxBytes in all stops the download with an error.
bool ReceiveTableFromDevice(QByteArray& AStream, const QString& AStatus, quint16 ACommand,
                            int ATimeOut, qint64 AMaxBytes);
// Logo upload: block 0 is the print flag (the stream's first byte), then the rest in blocks
// of blockSize bytes.
bool SendStreamToDevice(const QByteArray& AStream, const QString& AStatus, int ABlockSize);
// Logo download, sending ASendData with every request.
bool ReceiveStreamFromDevice(QByteArray& AStream, const QString& AStatus,
                             const QByteArray& ASendData, int ATimeOut, qint64 AMaxBytes);
