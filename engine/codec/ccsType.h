#pragma once

#include <array>

#include <QByteArray>
#include <QString>

// The vocabulary both layers share. Ordinals are stored in files and sent to registers,
// so the order of every enumeration below is fixed.

enum TFileType { ftXlsFile, ftTxtFile, ftTxt };

enum TDCDataType {
    dtBCD,
    dtBCDE,
    dtBIN,
    dtASC,
    dtDATETIME,
    dtDATE,
    dtTIME,
    dtDOUBLE,
    dtDBCD,
    dtIP,
    dtHex
};

enum TWorkStatus { wsRight, wsError, wsClose };

enum TPageOption {
    poNULL,
    poPlu,
    poDepart,
    poGroup,
    poCustomer,
    poLogo,
    poSystemFlags,
    poHeadMsg,
    poTaxRates,
    poTailMsgs,
    poDiscounts,
    poTickets,
    poPrintSpeed,
    poAdvertMsg,
    poClerks,
    poReportServer,
    poEthernet,
    poCardDigit,
    poInvoice,
    poRs232,
    poFreshCode,
    poEmail,
    poOther,
    poAllData
};
inline constexpr int PageOptionCount = poAllData + 1;

enum TConnMode { cmSerial, cmEthernet, cmHID };

// The register's USB HID interface. With cmHID the settings carry the product id as the host
// text and the vendor id as the port.
inline constexpr quint16 RegisterUsbProductId = 0x5750;
inline constexpr quint16 RegisterUsbVendorId = 0x0483;
inline QString RegisterUsbHost() { return QString::number(RegisterUsbProductId); }

enum TMachineType { mtMRX1, mtMRX2, mtMRX3, mtMRX5 };

enum TMemoryType { mtPLU, mtDep, mtGroup, mtParameter };
inline constexpr int MemoryTypeCount = mtParameter + 1;

enum TPackType { ptNormal, ptSD };

// The four blocks of an SD-card file, in file order. Memory streams are byte arrays here.
using TMemories = std::array<QByteArray, MemoryTypeCount>;

struct TNoteItem {
    QString Title;
    bool Visible = true;
    TPageOption Page = poNULL;
};

// What the register reports about itself in its answer to the probe (EcrProp.h reads it).
struct TECRProp {
    QString FisCode;
    qint64 MachineID = 0;
    qint64 ClerkID = 0;
    qint64 PassWord = 0;
    QString EthernetIP;
    qint64 Port = 0;
    qint64 Status = 0;
    TMachineType MachineType = mtMRX1;
    bool DiningMode = false;
    qint64 LineBytes = 0;
};

// The files of the working copy.
struct TFileNames {
    QString TavrinFile;
    QString ParameterFile;
    QString LogoFile;
    QString LogoFile1;
    QString LogoFile2;
    QString LogoFile3;
    QString DataBaseFile;
};
