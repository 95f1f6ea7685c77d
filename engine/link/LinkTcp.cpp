/*
 * Opens a TCP connection to a register given by a numeric IP address and a port. toSockAddr fills
 * an IPv4 or IPv6 address from text; ParseTcpConnection uses it to validate and OpenTcpLink uses
 * it to connect. The socket is created non-blocking and wrapped in a TFdTransport with a 100 ms
 * quiet interval. It is set to send small segments at once. finishConnect then waits in slices of
 * up to 100 ms, so a cancel request or the overall limit can end the attempt.
 */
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
#include <unistd.h>

#include <QStringList>

#include "LinkFdTransport.h"
#include "uUtils.h"

namespace {

// A register that sends one reply in several segments with Nagle's rule on waits for our
// acknowledgement, which Linux may delay by 40 ms: a quiet line is longer than that.
constexpr int kTcpQuietMs = 100;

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
bool finishConnect(int fd, const TLinkCancel& cancel, int limitMs, const QString& where,
                   TLinkFailure* failure) {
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
        // Each pass waits at most 100 ms. With the default 3000 ms limit that is about 30 passes,
        // each one checking cancel first.
        if (!WaitForFd(fd, POLLOUT, int(qMin<qint64>(left, 100)), &revents)) {
            *failure = {leOpenFailed, SystemErrorText(errno)};
            return false;
        }
        // No event means the slice ran out, so the loop checks cancel and the deadline again.
        if (revents == 0) continue;
        int error = 0;
        socklen_t len = sizeof(error);
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error == 0) return true;
        *failure = {leOpenFailed,
                    QStringLiteral("Cannot connect to %1: %2").arg(where, SystemErrorText(error))};
        return false;
    }
}

}  // namespace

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
    // Only the address syntax is checked here, and the port passed to toSockAddr does not affect
    // that.
    if (!toSockAddr(parts[0].trimmed(), 1, &scratch, &len)) {
        *failure = {leBadConnection,
                    QStringLiteral("\"%1\" is not an IP address").arg(parts.value(0).trimmed())};
        return false;
    }
    // The port is checked after the address, so when both are bad the message names the address.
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
                                            const TLinkCancel& cancel, TLinkFailure* failure,
                                            int connectLimitMs) {
    sockaddr_storage addr;
    socklen_t len = 0;
    const QString where = QStringLiteral("%1:%2").arg(address).arg(port);
    if (!toSockAddr(address, port, &addr, &len)) {
        *failure = {leBadConnection, QStringLiteral("\"%1\" is not an IP address").arg(address)};
        return nullptr;
    }
    const int fd = ::socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *failure = {leOpenFailed, SystemErrorText(errno)};
        return nullptr;
    }
    auto transport = std::make_unique<TFdTransport>(fd, false, kTcpQuietMs);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // EINPROGRESS is the normal answer of a non-blocking connect, and finishConnect then waits for
    // the outcome.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) < 0 && errno != EINPROGRESS) {
        *failure = {leOpenFailed,
                    QStringLiteral("Cannot connect to %1: %2").arg(where, SystemErrorText(errno))};
        return nullptr;
    }
    if (!finishConnect(fd, cancel, connectLimitMs, where, failure)) return nullptr;
    return transport;
}
