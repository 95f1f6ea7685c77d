#include "LinkTcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool waitFor(int fd, short events, int waitMs, short* revents) {
    pollfd p{fd, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, waitMs);
    } while (r < 0 && errno == EINTR);
    *revents = r > 0 ? p.revents : 0;
    return r >= 0;
}

// Fills a socket address from numeric text; false when it is not an IP address.
bool toSockAddr(const QString& address, quint16 port, sockaddr_storage* out, socklen_t* len) {
    const QByteArray text = address.toLatin1();
    std::memset(out, 0, sizeof(*out));
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        *len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
    if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        *len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

// Waits for a non-blocking connect to finish, asking `cancel` every 100 ms.
bool finishConnect(int fd, const TDeviceLink::CancelCallback& cancel, int limitMs,
                   const QString& where, TLinkFailure* failure) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (cancel && cancel() != 0) {
            *failure = {leCancelled, QStringLiteral("Connecting to %1 cancelled").arg(where)};
            return false;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            *failure = {leOpenFailed,
                        QStringLiteral("No connection to %1 within %2 ms").arg(where).arg(limitMs)};
            return false;
        }
        short revents = 0;
        if (!waitFor(fd, POLLOUT, int(qMin<qint64>(left, 100)), &revents)) {
            *failure = {leOpenFailed, systemText(errno)};
            return false;
        }
        if (revents == 0) continue;
        int error = 0;
        socklen_t len = sizeof(error);
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error == 0) return true;
        *failure = {leOpenFailed,
                    QStringLiteral("Cannot connect to %1: %2").arg(where, systemText(error))};
        return false;
    }
}

}  // namespace

TFdTransport::TFdTransport(int fd, bool drainAfterWrite) : m_fd(fd), m_drain(drainAfterWrite) {}

TFdTransport::~TFdTransport() {
    if (m_fd >= 0) ::close(m_fd);
}

void TFdTransport::discardInput() {
    if (m_drain) ::tcflush(m_fd, TCIFLUSH);
    char scrap[4096];
    while (::recv(m_fd, scrap, sizeof(scrap), MSG_DONTWAIT) > 0) {
    }
    // recv fails with ENOTSOCK on a terminal; read what is pending there instead.
    if (m_drain) {
        short revents = 0;
        while (waitFor(m_fd, POLLIN, 0, &revents) && (revents & POLLIN) &&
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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            short revents = 0;
            if (waitFor(m_fd, POLLOUT, 1000, &revents) && revents) continue;
        }
        *failure = {leWriteFailed,
                    QStringLiteral("Cannot send: %1").arg(systemText(n < 0 ? errno : EPIPE))};
        return false;
    }
    if (m_drain) {
        while (::tcdrain(m_fd) < 0 && errno == EINTR) {
        }
    }
    return true;
}

bool TFdTransport::readSome(QByteArray* into, int waitMs, TLinkFailure* failure) {
    short revents = 0;
    if (!waitFor(m_fd, POLLIN, waitMs, &revents)) {
        *failure = {leLinkLost, systemText(errno)};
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
                                   : QStringLiteral("Link lost: %1").arg(systemText(errno))};
    return false;
}

bool ParseTcpConnection(const QString& connection, QString* address, quint16* port,
                        TLinkFailure* failure) {
    const QStringList parts = connection.split(QLatin1Char('\t'));
    bool portOk = false;
    const int number = parts.size() == 2 ? parts[1].trimmed().toInt(&portOk) : 0;
    sockaddr_storage scratch;
    socklen_t len = 0;
    if (parts.size() != 2) {
        *failure = {leBadConnection,
                    QStringLiteral("\"%1\" is not an address and a port")
                        .arg(QString(connection).replace(QLatin1Char('\t'), QLatin1Char(' ')))};
        return false;
    }
    if (!toSockAddr(parts[0].trimmed(), 1, &scratch, &len)) {
        *failure = {leBadConnection,
                    QStringLiteral("\"%1\" is not an IP address").arg(parts.value(0).trimmed())};
        return false;
    }
    if (!portOk || number < 1 || number > 65535) {
        *failure = {leBadConnection,
                    QStringLiteral("\"%1\" is not a port (1 to 65535)").arg(parts[1].trimmed())};
        return false;
    }
    *address = parts[0].trimmed();
    *port = static_cast<quint16>(number);
    return true;
}

std::unique_ptr<ILinkTransport> OpenTcpLink(const QString& address, quint16 port,
                                            const TDeviceLink::CancelCallback& cancel,
                                            TLinkFailure* failure, int connectLimitMs) {
    sockaddr_storage addr;
    socklen_t len = 0;
    const QString where = QStringLiteral("%1:%2").arg(address).arg(port);
    if (!toSockAddr(address, port, &addr, &len)) {
        *failure = {leBadConnection, QStringLiteral("\"%1\" is not an IP address").arg(address)};
        return nullptr;
    }
    const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *failure = {leOpenFailed, systemText(errno)};
        return nullptr;
    }
    auto transport = std::make_unique<TFdTransport>(fd, false);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) < 0 && errno != EINPROGRESS) {
        *failure = {leOpenFailed,
                    QStringLiteral("Cannot connect to %1: %2").arg(where, systemText(errno))};
        return nullptr;
    }
    if (!finishConnect(fd, cancel, connectLimitMs, where, failure)) return nullptr;
    return transport;
}
