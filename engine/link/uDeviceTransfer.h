#pragma once

#include <QByteArray>
#include <QString>

#include "ccsType.h"

// Block transfers between the PC and a register over gConnector, reported on the progress
// in use (GetProgress). Every routine returns true when the whole transfer ran and false when
// it stopped (Cancel, or an error already shown in red on the progress); none throws.
// Cancel is looked at after each block, and while a block waits for its reply: the link asks
// the progress's WorkStatus at every poll, so a wait for a slow register ends within about
// 50 ms of Cancel (the link is then released, as after an error).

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

// The most bytes a download of the table may bring before it is taken as never-ending: what
// the data set holds (its configured record count times its record length; a parameter
// sub-table is one record of its own length) plus one block of 1024 bytes, and 4 MiB for a
// logo (record length and count are not used there).
qint64 DownloadByteLimit(TPageOption page, int recordLength, int recordCount);

// Why the last of the four transfer routines stopped short: empty when it ran to its end;
// else its error status text, or after Cancel "<status> Cancelled after block k" (k blocks
// were answered), with ", while waiting for the reply to block k+1" when Cancel ended a wait.
// The window shows no status after Cancel; this is for the caller's status bar.
QString LastTransferStop();
// Forgets it (and the blocks below), so that a caller can tell whether the next transfer ran
// at all.
void ClearLastTransferStop();
// How far the last transfer routine got: the blocks the register answered and, for an
// upload, how many it had to send (0 for a download).
struct TTransferBlocks {
    int Done = 0;
    int Total = 0;
};
TTransferBlocks LastTransferBlocks();

int IfThen(bool AValue, int ATrue, int AFalse);

// Opens the connection when needed and sends the probe with the default time-out.
bool ProbeDevice();
// The same, with the register's identity parsed from the reply; a reply that does not parse
// fails like a probe without an answer.
bool ProbeDevice(TECRProp& AEcrProp);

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
