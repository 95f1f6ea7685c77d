#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "LinkTransport.h"

// "device\tbaud": a bare name such as "ttyUSB0" means "/dev/ttyUSB0"; only standard rates.
bool ParseSerialConnection(const QString& connection, QString* device, int* baud,
                           TLinkFailure* failure);
// Opens a terminal raw at 8N1 without flow control.
std::unique_ptr<ILinkTransport> OpenSerialLink(const QString& device, int baud,
                                               TLinkFailure* failure);
// True for the rates a serial line accepts here.
bool IsStandardBaudRate(int baud);
// The serial lines of the machine: the entries of devFolder named ttyS*, ttyUSB* or ttyACM*,
// as full paths, sorted by name ("/dev/ttyS10" before "/dev/ttyS2").
QStringList SerialPortNames(const QString& devFolder = QStringLiteral("/dev"));
