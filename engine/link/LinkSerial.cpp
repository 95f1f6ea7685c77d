/*
 * Opens a serial line as a link transport. ParseSerialConnection checks the "device\tbaud" text
 * and places bare names under /dev. OpenSerialLink maps the rate to its termios code and opens the
 * device non-blocking. It hands the fd to a TFdTransport whose quiet interval depends on the rate,
 * then checks that the device is a terminal. Finally it switches the line to raw 8N1 without flow
 * control and flushes anything pending. SerialPortNames lists candidate devices.
 */
#include "LinkSerial.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QStringList>

#include "LinkFdTransport.h"
#include "uUtils.h"

namespace {

struct TBaudRate {
    int rate;
    speed_t code;
};

// Any number not in this list fails baudCode, and so fails IsStandardBaudRate too.
constexpr TBaudRate kBaudRates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool baudCode(int baud, speed_t* code) {
    for (const TBaudRate& b : kBaudRates) {
        if (b.rate == baud) {
            *code = b.code;
            return true;
        }
    }
    return false;
}

// Quiet means five character times (10 bits each at 8N1), and never less than 30 ms: a USB
// serial adapter hands bytes over every 16 ms or so (its latency timer).
int serialQuietMs(int baud) {
    // The delay is the ceiling of 50000 / baud in milliseconds. At 9600 baud that gives 6, which
    // is raised to 30; at 300 baud it gives 167 ms.
    return qMax(30, (5 * 10 * 1000 + baud - 1) / baud);
}

QString permissionHint(const QString& device) {
    return QStringLiteral(
               "No permission to open %1: add your user to the dialout group "
               "(sudo usermod -aG dialout $USER) and log in again")
        .arg(device);
}

bool makeRaw(int fd, speed_t code) {
    termios tio;
    if (::tcgetattr(fd, &tio) < 0) return false;
    ::cfmakeraw(&tio);
    // CSIZE is cleared before CS8 is set, so the size bits hold exactly 8. One stop bit, no parity
    // and no hardware flow control.
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN and VTIME both 0, read returns at once with whatever is there, which matches
    // O_NONBLOCK.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, code) < 0 || ::cfsetospeed(&tio, code) < 0) return false;
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

}  // namespace

bool IsStandardBaudRate(int baud) {
    speed_t code;
    return baudCode(baud, &code);
}

bool ParseSerialConnection(const QString& connection, QString* device, int* baud,
                           TLinkFailure* failure) {
    const QStringList parts = connection.split(QLatin1Char('\t'));
    const QString name = parts.value(0).trimmed();
    // Exactly one tab is required, so "ttyUSB0" alone, or a text with two tabs, is rejected.
    if (parts.size() != 2 || name.isEmpty()) {
        *failure = {leBadConnection,
                    QStringLiteral("\"%1\" names no serial device").arg(connection.trimmed())};
        return false;
    }
    bool ok = false;
    const int rate = parts[1].trimmed().toInt(&ok);
    if (!ok || !IsStandardBaudRate(rate)) {
        *failure = {leBadConnection,
                    QStringLiteral("\"%1\" is not a standard baud rate").arg(parts[1].trimmed())};
        return false;
    }
    *device = name.contains(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    *baud = rate;
    return true;
}

std::unique_ptr<ILinkTransport> OpenSerialLink(const QString& device, int baud,
                                               TLinkFailure* failure) {
    speed_t code;
    if (!baudCode(baud, &code)) {
        *failure = {leBadConnection, QStringLiteral("%1 is not a standard baud rate").arg(baud)};
        return nullptr;
    }
    const QByteArray path = device.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        *failure =
            error == EACCES || error == EPERM
                ? TLinkFailure{lePermission, permissionHint(device)}
                : TLinkFailure{
                      leOpenFailed,
                      QStringLiteral("Cannot open %1: %2").arg(device, SystemErrorText(error))};
        return nullptr;
    }
    // Each early return below destroys this transport, which was given fd.
    auto transport = std::make_unique<TFdTransport>(fd, true, serialQuietMs(baud));
    if (!::isatty(fd)) {
        *failure = {leBadConnection, QStringLiteral("%1 is not a serial line").arg(device)};
        return nullptr;
    }
    if (!makeRaw(fd, code)) {
        *failure = {leOpenFailed,
                    QStringLiteral("Cannot set up %1: %2").arg(device, SystemErrorText(errno))};
        return nullptr;
    }
    ::tcflush(fd, TCIOFLUSH);
    return transport;
}

QStringList SerialPortNames(const QString& devFolder) {
    const QDir dir(devFolder);
    const QStringList patterns = {QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"),
                                  QStringLiteral("ttyACM*")};
    QStringList names;
    for (const QString& name : dir.entryList(patterns, QDir::System | QDir::Files, QDir::Name))
        names.append(dir.filePath(name));
    // Sorts the full paths as plain strings, merging the three patterns into one order.
    names.sort();
    return names;
}
