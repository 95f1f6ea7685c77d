/*
 * Moves a byte stream over one owned descriptor, waiting with poll. m_drain marks a serial line,
 * choosing read, write, tcflush and tcdrain over the socket calls send and recv.
 */
#include "LinkFdTransport.h"
#include "uUtils.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

// On EINTR the poll restarts with the full waitMs, so a wait can last longer than asked.
bool WaitForFd(int fd, short events, int waitMs, short* revents) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, waitMs);
    } while (r < 0 && errno == EINTR);
    *revents = r > 0 ? p.revents : 0;
    return r >= 0;
}

TFdTransport::TFdTransport(int fd, bool drainAfterWrite, int quietIntervalMs)
    : m_fd(fd), m_drain(drainAfterWrite), m_quietMs(quietIntervalMs) {}

TFdTransport::~TFdTransport() {
    if (m_fd >= 0) ::close(m_fd);
}

// Flushes a terminal's input queue, then empties a socket without blocking. For a serial line it
// reads whatever poll reports ready.
void TFdTransport::discardInput() {
    if (m_drain) ::tcflush(m_fd, TCIFLUSH);
    char scrap[4096];
    while (::recv(m_fd, scrap, sizeof(scrap), MSG_DONTWAIT) > 0) {
    }
    // recv fails with ENOTSOCK on a terminal; read what is pending there instead.
    if (m_drain) {
        short revents = 0;
        while (WaitForFd(m_fd, POLLIN, 0, &revents) && (revents & POLLIN) &&
               ::read(m_fd, scrap, sizeof(scrap)) > 0) {
        }
    }
}

bool TFdTransport::writeAll(const QByteArray& bytes, TLinkFailure* failure) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const char* at = bytes.constData() + done;
        const size_t left = size_t(bytes.size() - done);
        // A socket whose peer has gone must fail the write, not raise SIGPIPE.
        const ssize_t n = m_drain ? ::write(m_fd, at, left) : ::send(m_fd, at, left, MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A full buffer waits up to 1 s for room, then fails. A write of 0 bytes is reported with
        // EPIPE's text.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            short revents = 0;
            if (WaitForFd(m_fd, POLLOUT, 1000, &revents) && revents) continue;
        }
        *failure = {leWriteFailed,
                    QStringLiteral("Cannot send: %1").arg(SystemErrorText(n < 0 ? errno : EPIPE))};
        return false;
    }
    if (m_drain) {
        // Retried on EINTR so the call returns only after the bytes have left.
        while (::tcdrain(m_fd) < 0 && errno == EINTR) {
        }
    }
    return true;
}

// Returns true with nothing appended on a quiet wait, EAGAIN or EINTR. A read of 0 means the peer
// closed, which is a failure. Appends at most 4096 bytes per call.
bool TFdTransport::readSome(QByteArray* into, int waitMs, TLinkFailure* failure) {
    short revents = 0;
    if (!WaitForFd(m_fd, POLLIN, waitMs, &revents)) {
        *failure = {leLinkLost, SystemErrorText(errno)};
        return false;
    }
    if (revents == 0) return true;
    char buffer[4096];
    const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
    if (n > 0) {
        into->append(buffer, n);
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    *failure = {leLinkLost, n == 0 ? QStringLiteral("The register closed the link")
                                   : QStringLiteral("Link lost: %1").arg(SystemErrorText(errno))};
    return false;
}
