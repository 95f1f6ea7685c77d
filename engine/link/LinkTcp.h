#pragma once

#include <memory>

#include <QString>

#include "LinkTransport.h"

// "address\tport": the address must parse as an IPv4 or IPv6 address, the port be 1..65535.
bool ParseTcpConnection(const QString& connection, QString* address, quint16* port,
                        TLinkFailure* failure);
// Non-blocking connect that gives up after connectLimitMs and polls `cancel` every 100 ms.
std::unique_ptr<ILinkTransport> OpenTcpLink(const QString& address, quint16 port,
                                            const TLinkCancel& cancel, TLinkFailure* failure,
                                            int connectLimitMs = 3000);
