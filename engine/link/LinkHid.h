#pragma once

#include <memory>

#include <QString>

#include "LinkTransport.h"
#include "ccsType.h"

// "productid\tvendorid" in decimal; blanks mean the defaults.
bool ParseHidConnection(const QString& connection, quint16* productId, quint16* vendorId,
                        TLinkFailure* failure);
// The register through hidapi on hidraw.
std::unique_ptr<IReportChannel> OpenHidrawChannel(quint16 productId, quint16 vendorId,
                                                  TLinkFailure* failure);
// One end of a SOCK_SEQPACKET socket pair, one report per packet (tests). Owns the fd.
std::unique_ptr<IReportChannel> MakeSocketReportChannel(int fd);
// Frames over a report channel: each frame split into reports, replies gathered from them.
std::unique_ptr<ILinkTransport> MakeHidTransport(std::unique_ptr<IReportChannel> channel);
