/*
 * Connects the frame layer to a register over USB HID. A report channel moves single 64-byte
 * reports, either through hidapi to the device or through a packet socket. THidTransport sits on
 * top: it splits each outgoing frame into reports and turns incoming reports back into frame
 * bytes. Opening goes through ParseHidConnection for the ids, then OpenHidrawChannel. That
 * function starts hidapi once per process, opens the first matching device, and tells a permission
 * problem apart from other open failures.
 */
#include "LinkHid.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <hidapi.h>

#include <QStringList>

#include "LinkFrame.h"
#include "uUtils.h"

namespace {

using linkframe::ReportSize;

// The register's reports follow each other at the endpoint's polling interval, a few ms.
constexpr int kHidQuietMs = 50;

QString hex4(quint16 v) {
    return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0'));
}

QString udevHint(quint16 productId, quint16 vendorId, const QString& path) {
    return QStringLiteral(
               "No permission to open %1: add a udev rule for vendor %2, product %3 on hidraw "
               "with TAG+=\"uaccess\" and plug the register in again")
        .arg(path, hex4(vendorId), hex4(productId));
}

bool initHidApi() {
    static std::once_flag once;
    static bool ok = false;
    // call_once runs hid_init a single time, so a failed start stays failed for every later open.
    std::call_once(once, [] { ok = hid_init() == 0; });
    return ok;
}

// The register through hidapi: the write buffer is report ID 0 followed by the report.
class THidrawChannel : public IReportChannel {
public:
    explicit THidrawChannel(hid_device* device) : m_device(device) {}
    ~THidrawChannel() override { hid_close(m_device); }
    THidrawChannel(const THidrawChannel&) = delete;
    THidrawChannel& operator=(const THidrawChannel&) = delete;

    bool writeReport(const QByteArray& report, TLinkFailure* failure) override {
        // The buffer is 65 bytes. buffer[0] stays 0 as the report ID, and a report longer than 64
        // bytes is cut to 64.
        unsigned char buffer[ReportSize + 1] = {0};
        std::memcpy(buffer + 1, report.constData(),
                    size_t(qMin<qsizetype>(report.size(), ReportSize)));
        if (hid_write(m_device, buffer, sizeof(buffer)) >= 0) return true;
        *failure = {leWriteFailed, QStringLiteral("Cannot send: %1").arg(errorText())};
        return false;
    }

    bool readReport(QByteArray* report, int waitMs, TLinkFailure* failure) override {
        unsigned char buffer[ReportSize] = {0};
        // A time-out returns 0 and yields an empty report, which the transport reads as nothing
        // having arrived.
        const int n = hid_read_timeout(m_device, buffer, sizeof(buffer), waitMs);
        if (n < 0) {
            *failure = {leLinkLost, QStringLiteral("Link lost: %1").arg(errorText())};
            return false;
        }
        *report = QByteArray(reinterpret_cast<const char*>(buffer), n);
        return true;
    }

private:
    QString errorText() const {
        const wchar_t* text = hid_error(m_device);
        return text ? QString::fromWCharArray(text) : QStringLiteral("USB error");
    }

    hid_device* m_device;
};

class TSocketReportChannel : public IReportChannel {
public:
    explicit TSocketReportChannel(int fd) : m_fd(fd) {}
    ~TSocketReportChannel() override { ::close(m_fd); }
    TSocketReportChannel(const TSocketReportChannel&) = delete;
    TSocketReportChannel& operator=(const TSocketReportChannel&) = delete;

    bool writeReport(const QByteArray& report, TLinkFailure* failure) override {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A short send
        // also counts as a failure.
        if (::send(m_fd, report.constData(), size_t(report.size()), MSG_NOSIGNAL) ==
            ssize_t(report.size()))
            return true;
        *failure = {leWriteFailed, QStringLiteral("Cannot send: %1").arg(SystemErrorText(errno))};
        return false;
    }

    bool readReport(QByteArray* report, int waitMs, TLinkFailure* failure) override {
        report->clear();
        pollfd p{m_fd, POLLIN, 0};
        // A time-out and a poll error both count as no report here, not as a failure.
        if (::poll(&p, 1, waitMs) <= 0) return true;
        char buffer[ReportSize + 1];
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            *report = QByteArray(buffer, qMin<qsizetype>(n, ReportSize));
            return true;
        }
        // EAGAIN and EINTR count as no report yet. recv returning 0 means the other end closed,
        // and that or any other error ends the link.
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        *failure = {leLinkLost, QStringLiteral("The register closed the link")};
        return false;
    }

private:
    int m_fd;
};

class THidTransport : public ILinkTransport {
public:
    explicit THidTransport(std::unique_ptr<IReportChannel> channel)
        : m_channel(std::move(channel)) {}

    void discardInput() override {
        QByteArray report;
        TLinkFailure ignored;
        // Drains at most 1024 reports without waiting. It stops at the first empty read or
        // failure, and the failure's details are thrown away.
        for (int i = 0; i < 1024; ++i) {
            if (!m_channel->readReport(&report, 0, &ignored) || report.isEmpty()) return;
        }
    }

    bool writeAll(const QByteArray& bytes, TLinkFailure* failure) override {
        // 100 frame bytes go out as two reports. A failed report stops the rest and leaves failure
        // as the channel set it.
        for (const QByteArray& report : linkframe::SplitIntoReports(bytes))
            if (!m_channel->writeReport(report, failure)) return false;
        return true;
    }

    // One report, waiting up to waitMs, then whatever else is already there. A read that
    // fails after reports came hands those over first (they may hold a whole reply) and
    // reports the failure at the next call, as a byte stream would.
    bool readSome(QByteArray* into, int waitMs, TLinkFailure* failure) override {
        // A failure kept from the previous call is reported and cleared before any new read.
        if (m_failure) {
            *failure = *std::exchange(m_failure, std::nullopt);
            return false;
        }
        QByteArray report;
        int wait = waitMs;
        const qsizetype before = into->size();
        // At most 64 reports per call, so a register that keeps sending still lets the call
        // return.
        for (int i = 0; i < 64; ++i) {
            TLinkFailure readFailure;
            if (!m_channel->readReport(&report, wait, &readFailure)) {
                if (into->size() == before) {
                    *failure = readFailure;
                    return false;
                }
                m_failure = readFailure;
                return true;
            }
            if (report.isEmpty()) return true;
            // A malformed report adds nothing and is not treated as an error.
            linkframe::ReportPayloadBytes(report.constData(), report.size(), into);
            // Only the first read waits; the later ones take what is already queued.
            wait = 0;
        }
        return true;
    }

    int quietIntervalMs() const override { return kHidQuietMs; }

private:
    std::unique_ptr<IReportChannel> m_channel;
    std::optional<TLinkFailure> m_failure;  // a read that failed after reports came
};

}  // namespace

bool ParseHidConnection(const QString& connection, quint16* productId, quint16* vendorId,
                        TLinkFailure* failure) {
    // For example "4660\t" gives product 4660 and the default vendor, and an empty string gives
    // both defaults. toUInt parses decimal, so "0x1234" fails.
    const QStringList parts = connection.split(QLatin1Char('\t'));
    const QString product = parts.value(0).trimmed();
    const QString vendor = parts.value(1).trimmed();
    bool okP = true, okV = true;
    const uint p = product.isEmpty() ? RegisterUsbProductId : product.toUInt(&okP);
    const uint v = vendor.isEmpty() ? RegisterUsbVendorId : vendor.toUInt(&okV);
    // A third field, a non-number, or a value over 0xFFFF is rejected rather than truncated.
    if (parts.size() > 2 || !okP || !okV || p > 0xFFFF || v > 0xFFFF) {
        *failure = {leBadConnection,
                    QStringLiteral("\"%1\" is not a USB product and vendor id")
                        .arg(QString(connection).replace(QLatin1Char('\t'), QLatin1Char(' ')))};
        return false;
    }
    *productId = static_cast<quint16>(p);
    *vendorId = static_cast<quint16>(v);
    return true;
}

std::unique_ptr<IReportChannel> OpenHidrawChannel(quint16 productId, quint16 vendorId,
                                                  TLinkFailure* failure) {
    if (!initHidApi()) {
        *failure = {leOpenFailed, QStringLiteral("The USB HID layer cannot start")};
        return nullptr;
    }
    hid_device_info* list = hid_enumerate(vendorId, productId);
    if (!list) {
        *failure = {leOpenFailed, QStringLiteral("No USB register (vendor %1, product %2) found")
                                      .arg(hex4(vendorId), hex4(productId))};
        return nullptr;
    }
    // Only the first enumerated device is used, and a missing path becomes an empty string.
    const QByteArray path(list->path ? list->path : "");
    // The path is copied first because freeing the list also frees list->path.
    hid_free_enumeration(list);
    hid_device* device = hid_open_path(path.constData());
    if (device) return std::make_unique<THidrawChannel>(device);
    // After a failed open, access() on the path separates a permission problem, answered with the
    // udev hint, from other failures.
    if (::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        *failure = {lePermission, udevHint(productId, vendorId, QString::fromLocal8Bit(path))};
    } else {
        *failure = {leOpenFailed,
                    QStringLiteral("Cannot open %1").arg(QString::fromLocal8Bit(path))};
    }
    return nullptr;
}

std::unique_ptr<IReportChannel> MakeSocketReportChannel(int fd) {
    return std::make_unique<TSocketReportChannel>(fd);
}

std::unique_ptr<ILinkTransport> MakeHidTransport(std::unique_ptr<IReportChannel> channel) {
    return std::make_unique<THidTransport>(std::move(channel));
}
