#pragma once

#include <memory>

#include <QString>

#include "DeviceLink.h"

// A transport over one file descriptor that carries a byte stream (a TCP socket, a serial
// line). Owns the descriptor.
class TFdTransport : public ILinkTransport {
public:
    // drainAfterWrite: wait with tcdrain until written bytes have left a serial line.
    TFdTransport(int fd, bool drainAfterWrite);
    ~TFdTransport() override;
    TFdTransport(const TFdTransport&) = delete;
    TFdTransport& operator=(const TFdTransport&) = delete;

    void discardInput() override;
    bool writeAll(const QByteArray& bytes, TLinkFailure* failure) override;
    bool readSome(QByteArray* into, int waitMs, TLinkFailure* failure) override;

private:
    int m_fd;
    bool m_drain;
};

// "address\tport": the address must parse as an IPv4 or IPv6 address, the port be 1..65535.
bool ParseTcpConnection(const QString& connection, QString* address, quint16* port,
                        TLinkFailure* failure);
// Non-blocking connect that gives up after connectLimitMs and polls `cancel` every 100 ms.
std::unique_ptr<ILinkTransport> OpenTcpLink(const QString& address, quint16 port,
                                            const TDeviceLink::CancelCallback& cancel,
                                            TLinkFailure* failure, int connectLimitMs = 3000);
