#pragma once

#include "LinkTransport.h"

// A transport over one file descriptor that carries a byte stream (a TCP socket, a serial
// line). Owns the descriptor.
class TFdTransport : public ILinkTransport {
public:
    // drainAfterWrite: wait with tcdrain until written bytes have left a serial line.
    TFdTransport(int fd, bool drainAfterWrite, int quietIntervalMs);
    ~TFdTransport() override;
    TFdTransport(const TFdTransport&) = delete;
    TFdTransport& operator=(const TFdTransport&) = delete;

    void discardInput() override;
    bool writeAll(const QByteArray& bytes, TLinkFailure* failure) override;
    bool readSome(QByteArray* into, int waitMs, TLinkFailure* failure) override;
    int quietIntervalMs() const override { return m_quietMs; }

private:
    int m_fd;
    bool m_drain;
    int m_quietMs;
};

// poll(2) on one descriptor, retried on EINTR: false when poll failed, else *revents holds
// what happened (0 when waitMs passed quietly).
bool WaitForFd(int fd, short events, int waitMs, short* revents);
