/*
 * Simulates the register on the wire. One background thread polls a loopback TCP listener, a
 * pseudo-terminal and any HID-style socket pairs, gathers each connection's bytes into link frames
 * and answers requests from a TEcrMemory. Each request first passes the fault script, which can
 * delay, drop, refuse, corrupt or cut off the reply. It is then written to the transcript before
 * its reply goes out, either at once or from the pending queue when its delay is due. The polling
 * thread and every public method share one mutex, which the thread releases only while it waits in
 * poll. The first start call or openHidPeer creates the thread, and stop joins it and closes every
 * descriptor.
 */
#include "EcrSimulator.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include "EcrMemory.h"
#include "LinkFrame.h"
#include "SafeFile.h"

namespace {

using Clock = std::chrono::steady_clock;
using linkframe::TLinkFrame;

// Requests with this command get the identity bytes instead of a table access.
constexpr quint16 kProbeCommand = 0xE0FF;
// A line without a byte this long holds no request that is still arriving.
constexpr auto kRequestQuiet = std::chrono::milliseconds(100);
constexpr int kIdentitySize = 28;

// Reads errno, so it must be called before any other system call can change it.
QString systemText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// error may be null, in which case the text is dropped.
void setError(QString* error, const QString& text) {
    if (error) *error = text;
}

// Appends the low `bytes` bytes of value, most significant first: 0x1234 with 2 gives 0x12 0x34,
// and higher bits are dropped.
void putBE(QByteArray* out, quint32 value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out->append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Layout: the fiscal code cut or zero-padded to 11 bytes, then machine id (2), clerk (1), password
// (4), the four IP octets, status (1), port (2), then model, dining flag and line width (1 each),
// 28 bytes in all. A missing or non-numeric IP part becomes 0. A port of 0 in the identity reports
// the port actually listened on.
QByteArray identityBytes(const TEcrIdentity& id, quint16 tcpPort) {
    QByteArray out = id.fisCode.toLatin1().left(11);
    out.append(QByteArray(11 - out.size(), '\0'));
    putBE(&out, id.machineId, 2);
    putBE(&out, id.clerkId, 1);
    putBE(&out, id.password, 4);
    const QStringList parts = id.ip.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) putBE(&out, parts.value(i).toUInt() & 0xFF, 1);
    putBE(&out, id.status, 1);
    putBE(&out, id.port != 0 ? id.port : tcpPort, 2);
    putBE(&out, id.model, 1);
    putBE(&out, id.diningMode ? 1 : 0, 1);
    putBE(&out, id.lineWidth, 1);
    return out;
}

// Four decimal numbers 0..255 separated by dots.
bool isDottedQuad(const QString& ip) {
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString& part : parts) {
        const bool digits = !part.isEmpty() && part.size() <= 3 &&
                            std::all_of(part.begin(), part.end(), [](QChar c) {
                                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
                            });
        if (!digits || part.toUInt() > 255) return false;
    }
    return true;
}

// A symbolic link whose target is gone: what a simulator that died leaves behind.
bool isDanglingLink(const QString& path) {
    const QFileInfo info(path);
    // Lets startPty reclaim a link path only when nothing exists at its target.
    return info.isSymLink() && !QFileInfo::exists(info.symLinkTarget());
}

// Example: table 0x1E gives table_1e.bin, with the number written as two lowercase hex digits.
QString tableFileName(int number) {
    return QStringLiteral("table_%1.bin").arg(number, 2, 16, QLatin1Char('0'));
}

// Indexes by enum value, so the array must list the names in the order of TEcrFault::Kind.
const char* faultName(TEcrFault::Kind kind) {
    static const char* const names[] = {"delay",  "noreply",    "refuse", "garbage",
                                        "badcrc", "disconnect", "endless"};
    return names[kind];
}

// send with MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. A pseudo-terminal
// is not a socket, so ENOTSOCK retries with write. EINTR retries at once and EAGAIN waits up to a
// second for room. Anything else returns false, including a zero-byte write or that wait running
// out.
bool writeFully(int fd, const char* data, qsizetype size) {
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size_t(size - done), MSG_NOSIGNAL);
        const ssize_t m =
            n < 0 && errno == ENOTSOCK ? ::write(fd, data + done, size_t(size - done)) : n;
        if (m > 0) {
            done += m;
            continue;
        }
        if (m < 0 && errno == EINTR) continue;
        if (m < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0) continue;
        }
        return false;
    }
    return true;
}

// A script fault paired with how many times it has fired. A count of 0 never runs out, and an
// unset command or parameter matches any request.
struct TActiveFault {
    TEcrFault fault;
    int fired = 0;
    bool spent() const { return fault.count > 0 && fired >= fault.count; }
    bool matches(const TLinkFrame& f) const {
        return !spent() && (!fault.command || *fault.command == f.command) &&
               (!fault.parameter || *fault.parameter == f.parameter);
    }
};

}  // namespace

// Produces one compact JSON object per entry, which fits one line of the transcript file. The
// fault key appears only when a fault fired.
QString TEcrTranscriptEntry::toJson() const {
    QJsonObject o;
    o[QStringLiteral("time_ms")] = timeMs;
    o[QStringLiteral("connection")] = connection;
    o[QStringLiteral("sequence")] = sequence;
    o[QStringLiteral("command")] = command;
    o[QStringLiteral("parameter")] = parameter;
    o[QStringLiteral("data_length")] = dataLength;
    o[QStringLiteral("timeout_ms")] = timeoutMs;
    o[QStringLiteral("status")] = status;
    o[QStringLiteral("reply_length")] = replyLength;
    o[QStringLiteral("overlap")] = overlap;
    if (!fault.isEmpty()) o[QStringLiteral("fault")] = fault;
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

struct TEcrSimulator::Impl {
    // One peer: a TCP client, the pseudo-terminal master or a HID socket. busyUntil marks a
    // request still awaiting its reply, answered counts replies sent, and lastByte with quietTold
    // drives the stalled-request timeout.
    struct TConn {
        int id = 0;
        int fd = -1;
        bool packets = false;  // HID reports, one per packet
        bool pty = false;
        bool deaf = false;  // a pseudo-terminal "disconnected" by the fault script
        bool closing = false;
        int answered = 0;
        Clock::time_point busyUntil{};
        Clock::time_point lastByte{};
        bool quietTold = false;  // the reader knows the line went quiet since lastByte
        linkframe::TFrameReader reader;
    };
    // A delayed reply: its encoded bytes go to connection connId once due has passed.
    struct TPending {
        int connId;
        Clock::time_point due;
        QByteArray bytes;
    };

    explicit Impl(TEcrSimOptions o)
        : options(std::move(o)),
          memory(options.identity.model, options.echo, options.pieceSize),
          started(Clock::now()) {}

    // Everything below runs with `lock` held unless said otherwise.
    TEcrSimOptions options;
    mutable std::mutex lock;
    // Notified by record so that waitForRequests can wake.
    mutable std::condition_variable transcriptGrew;
    TEcrMemory memory;
    QList<TActiveFault> faults;
    QList<TEcrTranscriptEntry> transcript;
    // Counts requests that arrived while another connection was busy; it is cleared with the
    // transcript.
    int overlaps = 0;
    // Held by pointer so that a TConn& stays valid while addConn grows the vector during a poll
    // pass.
    std::vector<std::unique_ptr<TConn>> conns;
    std::vector<TPending> pending;
    // Ids start at 1 because pollOnce uses 0 for the wake descriptor and -1 for the listener.
    int nextId = 1;
    int listenFd = -1;
    quint16 port = 0;
    // The master is also a connection in conns. Closing there skips it, so stop closes it exactly
    // once.
    int ptyMaster = -1;
    int ptyHold = -1;
    QString ptyName;
    QString ptyLink;
    QString startError;
    QFile transcriptFile;  // open while options.transcriptPath is set
    // An eventfd whose write interrupts the poll, so new descriptors or stop take effect without
    // waiting out the timeout.
    int wakeFd = -1;
    std::thread thread;
    // Read by the polling thread without the lock.
    std::atomic<bool> running{false};
    // Transcript times are milliseconds since construction.
    Clock::time_point started;

    void ensureThread();
    void wake();
    void loop();
    void pollOnce();
    void acceptOne();
    void readConn(TConn& c);
    void handleFrames(TConn& c);
    void giveUpStalledRequests();
    // What the fault script does to one request.
    struct TEffects {
        // Holds the reply delay from the options plus every delay fault that fired.
        int delayMs = 0;
        bool noReply = false;
        bool badCrc = false;
        bool disconnect = false;
        // Holds the last refuse fault that fired; when set, it is sent in place of the memory's
        // answer.
        std::optional<TEcrAnswer> refusal;
        // Holds the bytes of every garbage fault in script order, sent before the reply frame.
        QByteArray garbage;
        // Lists the kinds that fired, separated by commas, for the transcript.
        QString names;
    };

    void handle(TConn& c, const TLinkFrame& f);
    TEffects collectFaults(const TConn& c, const TLinkFrame& f);
    TEcrTranscriptEntry entryFor(const TConn& c, const TLinkFrame& f, Clock::time_point now);
    static QByteArray replyBytes(const TLinkFrame& f, const TEcrAnswer& answer, const TEffects& fx);
    TEcrAnswer dispatch(const TLinkFrame& f);
    void send(TConn& c, const QByteArray& bytes);
    void record(TEcrTranscriptEntry entry);
    void flushDue();
    void closeConn(TConn& c);
    TConn* connById(int id);
    bool otherBusy(const TConn& c, Clock::time_point now) const;
    void addConn(int fd, bool packets, bool pty);
};

// Called with lock held. The first call creates the eventfd and the thread, which waits on the
// lock until the caller releases it; later calls do nothing while running.
void TEcrSimulator::Impl::ensureThread() {
    if (running) return;
    wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    running = true;
    thread = std::thread([this] { loop(); });
}

// A failed write is ignored, since the poll still ends within its timeout.
void TEcrSimulator::Impl::wake() {
    const quint64 one = 1;
    if (wakeFd >= 0) (void)!::write(wakeFd, &one, sizeof(one));
}

void TEcrSimulator::Impl::addConn(int fd, bool packets, bool pty) {
    auto c = std::make_unique<TConn>();
    c->id = nextId++;
    c->fd = fd;
    c->packets = packets;
    c->pty = pty;
    conns.push_back(std::move(c));
}

void TEcrSimulator::Impl::loop() {
    while (running) pollOnce();
}

// Builds the descriptor list under the lock and waits in poll without it, so public calls are not
// held up. It then takes the lock again to handle what is ready.
void TEcrSimulator::Impl::pollOnce() {
    std::vector<pollfd> fds;
    std::vector<int> ids;  // connection of each entry: 0 wake, -1 listener
    // The default wait, shortened below to the next due reply or quiet deadline.
    int waitMs = 200;
    {
        std::lock_guard<std::mutex> guard(lock);
        fds.push_back({wakeFd, POLLIN, 0});
        ids.push_back(0);
        if (listenFd >= 0) {
            fds.push_back({listenFd, POLLIN, 0});
            ids.push_back(-1);
        }
        for (const auto& c : conns) {
            fds.push_back({c->fd, POLLIN, 0});
            ids.push_back(c->id);
        }
        const auto now = Clock::now();
        auto waitUntil = [&waitMs, now](Clock::time_point due) {
            // The +1 makes poll wake at or after the deadline despite millisecond truncation, and
            // a deadline already past gives 0. Example: a reply due 30.4 ms ahead waits 31 ms.
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() + 1;
            waitMs = int(qBound<qint64>(0, qint64(ms), qint64(waitMs)));
        };
        for (const TPending& p : pending) waitUntil(p.due);
        // A connection holding part of a frame must wake when its line turns quiet, so
        // giveUpStalledRequests acts on time.
        for (const auto& c : conns)
            if (!c->quietTold && c->reader.pending() > 0) waitUntil(c->lastByte + kRequestQuiet);
    }
    ::poll(fds.data(), fds.size(), waitMs);
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        // Drains the eventfd counter so the next poll does not return at once.
        if (ids[i] == 0) {
            quint64 scrap;
            (void)!::read(wakeFd, &scrap, sizeof(scrap));
        } else if (ids[i] == -1) {
            acceptOne();
        } else if (TConn* c = connById(ids[i])) {
            readConn(*c);
        }
    }
    // After reading come stalled requests, then replies now due, then removal of closed
    // connections. Their descriptors are closed here, except the pseudo-terminal master.
    giveUpStalledRequests();
    flushDue();
    std::erase_if(conns, [this](const std::unique_ptr<TConn>& c) {
        if (!c->closing) return false;
        if (c->fd >= 0 && c->fd != ptyMaster) ::close(c->fd);
        return true;
    });
}

void TEcrSimulator::Impl::acceptOne() {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // TCP_NODELAY sends each small reply frame at once instead of holding it back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    addConn(fd, false, false);
}

TEcrSimulator::Impl::TConn* TEcrSimulator::Impl::connById(int id) {
    for (auto& c : conns)
        if (c->id == id) return c.get();
    return nullptr;
}

// Makes one read per readiness, where n == 0 means end of file. EAGAIN and EINTR wait for the next
// pass. EIO, which a pseudo-terminal master can report when its terminal side hangs up, does not
// end the connection.
void TEcrSimulator::Impl::readConn(TConn& c) {
    char buffer[4096];
    const ssize_t n = ::read(c.fd, buffer, sizeof(buffer));
    if (n <= 0) {
        if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EIO)) closeConn(c);
        return;
    }
    // A HID socket delivers one report per read, and only its payload bytes go to the reader.
    if (c.packets) {
        QByteArray payload;
        linkframe::ReportPayloadBytes(buffer, n, &payload);
        c.reader.append(payload);
    } else {
        c.reader.append(buffer, n);
    }
    // Restarts the quiet timer and lets the reader be told of quiet again later.
    c.lastByte = Clock::now();
    c.quietTold = false;
    handleFrames(c);
}

// Replies and other non-request frames are skipped, and a deaf terminal drops requests. The loop
// stops once a fault has closed the connection.
void TEcrSimulator::Impl::handleFrames(TConn& c) {
    TLinkFrame frame;
    while (!c.closing && c.reader.next(&frame))
        if (frame.kind == linkframe::fkRequest && !c.deaf) handle(c, frame);
}

// A request cut short (a client gone mid-write) must not hold the next one: once a line has
// been quiet a while, a whole request behind the stalled one is taken.
void TEcrSimulator::Impl::giveUpStalledRequests() {
    const auto now = Clock::now();
    for (const auto& c : conns) {
        // The reader is told once per quiet spell: quietTold stays set until readConn sees a new
        // byte.
        if (c->quietTold || c->reader.pending() == 0 || now - c->lastByte < kRequestQuiet)
            continue;
        c->quietTold = true;
        c->reader.lineQuiet();
        handleFrames(*c);
    }
}

// The actual close happens at the end of pollOnce. Delayed replies for the connection are dropped
// now so that flushDue cannot write to it.
void TEcrSimulator::Impl::closeConn(TConn& c) {
    if (c.pty) {
        c.deaf = true;  // a terminal stays; it just stops answering
        return;
    }
    c.closing = true;
    std::erase_if(pending, [&c](const TPending& p) { return p.connId == c.id; });
}

// True when a different connection has a delayed or unanswered request still outstanding at now.
bool TEcrSimulator::Impl::otherBusy(const TConn& c, Clock::time_point now) const {
    for (const auto& other : conns)
        if (other->id != c.id && other->busyUntil > now) return true;
    return false;
}

// The high byte selects the operation. 0xA0 uploads the block in parameter to table command &
// 0xFF, 0x60 downloads block parameter, and anything else except the probe is refused. Example:
// 0x6005 with parameter 2 downloads block 2 of table 0x05.
TEcrAnswer TEcrSimulator::Impl::dispatch(const TLinkFrame& f) {
    if (f.command == kProbeCommand) return TEcrAnswer{0, identityBytes(options.identity, port)};
    const int table = f.command & 0xFF;
    if ((f.command & 0xFF00) == 0xA000) return memory.upload(table, f.parameter, f.data);
    if ((f.command & 0xFF00) != 0x6000)
        return TEcrAnswer::refuse(
            erUnknownCommand,
            QStringLiteral("Unknown command 0x%1").arg(f.command, 4, 16, QLatin1Char('0')));
    // Only the first matching endless fault counts. It fires only once a plain download has run
    // out, so real data and errors pass unchanged.
    bool endless = false;
    for (TActiveFault& a : faults) {
        if (a.fault.kind != TEcrFault::fkEndlessDownload || !a.matches(f)) continue;
        TEcrAnswer plain = memory.download(table, f.parameter, false);
        if (plain.status != 0 || !plain.data.isEmpty()) return plain;
        ++a.fired;
        endless = true;
        break;
    }
    return memory.download(table, f.parameter, endless);
}

// Every matching fault other than endless fires and bumps its count, so several can combine.
// Delays add: replyDelayMs 50 plus delay faults of 100 and 250 gives 400. Garbage concatenates and
// the last refusal wins. A disconnect fault waits until the connection has been answered
// afterFrames times.
TEcrSimulator::Impl::TEffects TEcrSimulator::Impl::collectFaults(const TConn& c,
                                                                 const TLinkFrame& f) {
    TEffects fx;
    fx.delayMs = options.replyDelayMs;
    QStringList fired;
    for (TActiveFault& a : faults) {
        if (a.fault.kind == TEcrFault::fkEndlessDownload || !a.matches(f)) continue;
        if (a.fault.kind == TEcrFault::fkDisconnect && c.answered < a.fault.afterFrames) continue;
        ++a.fired;
        fired << QLatin1String(faultName(a.fault.kind));
        switch (a.fault.kind) {
            case TEcrFault::fkDelay:
                fx.delayMs += a.fault.delayMs;
                break;
            case TEcrFault::fkNoReply:
                fx.noReply = true;
                break;
            case TEcrFault::fkRefuse:
                fx.refusal = TEcrAnswer::refuse(a.fault.status, a.fault.text);
                break;
            case TEcrFault::fkGarbage:
                fx.garbage += a.fault.garbage;
                break;
            case TEcrFault::fkBadCrc:
                fx.badCrc = true;
                break;
            case TEcrFault::fkDisconnect:
                fx.disconnect = true;
                break;
            case TEcrFault::fkEndlessDownload:
                break;
        }
    }
    fx.names = fired.join(QLatin1Char(','));
    return fx;
}

// Fills the request side of an entry, and handle adds the status and reply length. An overlap is
// counted here, once per request.
TEcrTranscriptEntry TEcrSimulator::Impl::entryFor(const TConn& c, const TLinkFrame& f,
                                                  Clock::time_point now) {
    TEcrTranscriptEntry e;
    e.timeMs = std::chrono::duration<double, std::milli>(now - started).count();
    e.connection = c.id;
    e.sequence = f.sequence;
    e.command = f.command;
    e.parameter = f.parameter;
    e.dataLength = int(f.data.size());
    e.timeoutMs = f.timeoutOrStatus;
    e.overlap = otherBusy(c, now);
    if (e.overlap) ++overlaps;
    return e;
}

// The reply copies the request's header fields and puts the status where the request had its
// timeout; data beyond MaxData is cut off. badCrc spoils the last byte of the encoded frame by
// flipping bits, and garbage goes in front of the frame.
QByteArray TEcrSimulator::Impl::replyBytes(const TLinkFrame& f, const TEcrAnswer& answer,
                                           const TEffects& fx) {
    TLinkFrame reply = f;
    reply.kind = linkframe::fkReply;
    reply.timeoutOrStatus = answer.status;
    reply.data = answer.data.left(linkframe::MaxData);
    QByteArray bytes;
    linkframe::EncodeFrame(reply, &bytes);
    if (fx.badCrc) bytes[bytes.size() - 1] = static_cast<char>(bytes.back() ^ 0x5A);
    return fx.garbage + bytes;
}

// Order matters here. A disconnect ends the request before dispatch, so memory is untouched, and a
// refusal also skips dispatch. No-reply still dispatches, so an upload takes effect even though
// the client hears nothing. Status -1 in the transcript marks a request that got no reply.
void TEcrSimulator::Impl::handle(TConn& c, const TLinkFrame& f) {
    const auto now = Clock::now();
    TEcrTranscriptEntry e = entryFor(c, f, now);
    const TEffects fx = collectFaults(c, f);
    e.fault = fx.names;
    if (fx.disconnect) {
        e.status = -1;
        record(e);
        closeConn(c);
        return;
    }
    // A refusal leaves the memory as it was; other faults only spoil the reply.
    const TEcrAnswer answer = fx.refusal ? *fx.refusal : dispatch(f);
    if (fx.noReply) {
        e.status = -1;
        // The connection counts as busy for the client's own timeout, so requests on other
        // connections during that time are overlaps.
        c.busyUntil = now + std::chrono::milliseconds(f.timeoutOrStatus);
        record(e);
        return;
    }
    e.status = answer.status;
    e.replyLength = int(qMin<qsizetype>(answer.data.size(), linkframe::MaxData));
    const QByteArray bytes = replyBytes(f, answer, fx);
    // Entries go in as requests arrive, so that a request still waiting for its delayed reply
    // is already in the transcript.
    record(e);
    // Delayed replies wait in pending, and busyUntil keeps the wait visible to otherBusy until
    // send clears it.
    if (fx.delayMs > 0) {
        c.busyUntil = now + std::chrono::milliseconds(fx.delayMs);
        pending.push_back({c.id, c.busyUntil, bytes});
        return;
    }
    send(c, bytes);
}

// HID connections get the frame split into reports, and writing stops at the first failure. A
// failure closes the connection, yet the reply still counts as answered and busyUntil is cleared.
void TEcrSimulator::Impl::send(TConn& c, const QByteArray& bytes) {
    bool ok = true;
    if (c.packets) {
        for (const QByteArray& report : linkframe::SplitIntoReports(bytes))
            ok = ok && writeFully(c.fd, report.constData(), report.size());
    } else {
        ok = writeFully(c.fd, bytes.constData(), bytes.size());
    }
    if (!ok) closeConn(c);
    ++c.answered;
    c.busyUntil = Clock::time_point{};
}

// Due entries are moved out first, because send can call closeConn, which erases from pending
// while it would be iterated.
void TEcrSimulator::Impl::flushDue() {
    const auto now = Clock::now();
    std::vector<TPending> due;
    std::erase_if(pending, [&](TPending& p) {
        if (p.due > now) return false;
        due.push_back(std::move(p));
        return true;
    });
    // A reply whose connection has gone is dropped.
    for (TPending& p : due)
        if (TConn* c = connById(p.connId)) send(*c, p.bytes);
}

// Each entry is flushed as its own line, so the file can be read while the simulator runs.
void TEcrSimulator::Impl::record(TEcrTranscriptEntry entry) {
    if (transcriptFile.isOpen()) {
        transcriptFile.write(entry.toJson().toUtf8() + '\n');
        transcriptFile.flush();
    }
    transcript.append(std::move(entry));
    transcriptGrew.notify_all();
}

// ---------------------------------------------------------------------------------------------

bool CheckIdentity(const TEcrIdentity& id, QString* error) {
    // The Latin-1 round trip rejects characters outside Latin-1; "€", for example, comes back
    // changed. At most 11 characters fit the identity's code field.
    if (id.fisCode.size() > 11 || QString::fromLatin1(id.fisCode.toLatin1()) != id.fisCode) {
        setError(error, QStringLiteral("The fiscal code \"%1\" is not up to 11 Latin-1 characters")
                            .arg(id.fisCode));
        return false;
    }
    if (!isDottedQuad(id.ip)) {
        setError(error,
                 QStringLiteral("\"%1\" is not an IP address (four numbers 0 to 255)").arg(id.ip));
        return false;
    }
    return true;
}

TEcrSimulator::TEcrSimulator(TEcrSimOptions options)
    : d(std::make_unique<Impl>(std::move(options))) {
    // A failed check or an unwritable transcript file is kept in startError, which makes every
    // start call refuse. A data folder that fails to load only produces a warning.
    CheckIdentity(d->options.identity, &d->startError);
    if (d->startError.isEmpty() && !d->options.transcriptPath.isEmpty()) {
        d->transcriptFile.setFileName(d->options.transcriptPath);
        if (!d->transcriptFile.open(QIODevice::WriteOnly | QIODevice::Append))
            d->startError = QStringLiteral("Cannot write the transcript %1: %2")
                                .arg(d->options.transcriptPath, d->transcriptFile.errorString());
    }
    if (!d->options.dataDir.isEmpty()) {
        QString error;
        if (!loadData(d->options.dataDir, &error)) qWarning("ecrsim: %s", qPrintable(error));
    }
}

TEcrSimulator::~TEcrSimulator() {
    stop();
}

QString TEcrSimulator::startError() const {
    return d->startError;
}

// Binds to loopback only. Port 0 lets the system choose, and getsockname reads back the port
// actually bound, which tcpPort then reports.
bool TEcrSimulator::startTcp(quint16 port, QString* error) {
    std::lock_guard<std::mutex> guard(d->lock);
    if (!d->startError.isEmpty()) {
        setError(error, d->startError);
        return false;
    }
    if (d->listenFd >= 0) {
        setError(error, QStringLiteral("Already listening on port %1").arg(d->port));
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never beyond loopback
    socklen_t len = sizeof(addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) < 0 || ::listen(fd, 8) < 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) < 0) {
        setError(error,
                 QStringLiteral("Cannot listen on 127.0.0.1:%1: %2").arg(port).arg(systemText()));
        if (fd >= 0) ::close(fd);
        return false;
    }
    d->listenFd = fd;
    d->port = ntohs(addr.sin_port);
    // wake makes a running poll rebuild its list so it includes the listener.
    d->ensureThread();
    d->wake();
    return true;
}

quint16 TEcrSimulator::tcpPort() const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->port;
}

// Opens a fresh pseudo-terminal and puts it in raw mode, so bytes pass unchanged without echo or
// line editing. It can also link linkPath to the terminal name. The master then becomes a
// connection that a hang-up never closes, only makes deaf.
bool TEcrSimulator::startPty(const QString& linkPath, QString* error) {
    std::lock_guard<std::mutex> guard(d->lock);
    if (!d->startError.isEmpty()) {
        setError(error, d->startError);
        return false;
    }
    if (d->ptyMaster >= 0) {
        setError(error, QStringLiteral("A pseudo-terminal is already open"));
        return false;
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const char* name = master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0
                           ? ::ptsname(master)
                           : nullptr;
    // Holding the terminal side open keeps the master from hanging up between clients.
    const int hold = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (hold < 0) {
        setError(error, QStringLiteral("Cannot open a pseudo-terminal: %1").arg(systemText()));
        if (master >= 0) ::close(master);
        return false;
    }
    termios tio;
    ::tcgetattr(hold, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(hold, TCSANOW, &tio);
    d->ptyName = QString::fromLocal8Bit(name);
    if (!linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath);
        // A leftover link from a simulator that died is replaced, while a live one makes symlink
        // fail with EEXIST.
        if (isDanglingLink(linkPath)) ::unlink(link.constData());
        if (::symlink(name, link.constData()) < 0) {
            setError(
                error,
                errno == EEXIST
                    ? QStringLiteral("%1 is taken (another simulator's link?); "
                                     "remove it or choose another path")
                          .arg(linkPath)
                    : QStringLiteral("Cannot make the link %1: %2").arg(linkPath, systemText()));
            ::close(hold);
            ::close(master);
            return false;
        }
        d->ptyLink = linkPath;
    }
    d->ptyMaster = master;
    d->ptyHold = hold;
    d->addConn(master, false, true);
    d->ensureThread();
    d->wake();
    return true;
}

QString TEcrSimulator::ptyName() const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->ptyName;
}

// Returns the peer end, which the caller owns, or -1. SOCK_SEQPACKET keeps each write as one
// packet, so each read on the simulator's end is one report.
int TEcrSimulator::openHidPeer() {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) < 0) return -1;
    ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
    std::lock_guard<std::mutex> guard(d->lock);
    d->addConn(pair[0], true, false);
    d->ensureThread();
    d->wake();
    return pair[1];
}

void TEcrSimulator::stop() {
    // exchange makes only the first stop wake and join the thread. The rest of the cleanup runs
    // every time and leaves nothing open.
    if (d->running.exchange(false)) {
        d->wake();
        d->thread.join();
    }
    std::lock_guard<std::mutex> guard(d->lock);
    // The master is skipped here and closed with the fixed descriptors below, so it is closed
    // once.
    for (auto& c : d->conns)
        if (c->fd != d->ptyMaster) ::close(c->fd);
    d->conns.clear();
    d->pending.clear();
    for (int* fd : {&d->listenFd, &d->ptyMaster, &d->ptyHold, &d->wakeFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    // Only our own link: another simulator may have replaced it meanwhile.
    if (!d->ptyLink.isEmpty() && QFileInfo(d->ptyLink).symLinkTarget() == d->ptyName)
        ::unlink(QFile::encodeName(d->ptyLink).constData());
    d->ptyLink.clear();
}

// A new fault starts with no firings and is checked after the faults already added.
void TEcrSimulator::addFault(const TEcrFault& fault) {
    std::lock_guard<std::mutex> guard(d->lock);
    d->faults.append(TActiveFault{fault, 0});
}

void TEcrSimulator::clearFaults() {
    std::lock_guard<std::mutex> guard(d->lock);
    d->faults.clear();
}

QList<TEcrTranscriptEntry> TEcrSimulator::transcript() const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->transcript;
}

// Takes the lock only inside transcript(), then formats the copy unlocked.
QStringList TEcrSimulator::transcriptLines() const {
    QStringList lines;
    for (const TEcrTranscriptEntry& e : transcript()) lines << e.toJson();
    return lines;
}

// Also resets the overlap count, since overlaps are counted per transcript.
void TEcrSimulator::clearTranscript() {
    std::lock_guard<std::mutex> guard(d->lock);
    d->transcript.clear();
    d->overlaps = 0;
}

int TEcrSimulator::overlapCount() const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->overlaps;
}

// Counts all entries since the last clearTranscript, not only new ones: with 2 entries already
// present, count 3 waits for one more. Returns false on timeout.
bool TEcrSimulator::waitForRequests(int count, int waitMs) const {
    std::unique_lock<std::mutex> guard(d->lock);
    return d->transcriptGrew.wait_for(guard, std::chrono::milliseconds(waitMs),
                                      [&] { return d->transcript.size() >= count; });
}

QByteArray TEcrSimulator::table(int tableNumber) const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->memory.table(tableNumber);
}

bool TEcrSimulator::setTable(int tableNumber, const QByteArray& bytes) {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->memory.setTable(tableNumber, bytes);
}

int TEcrSimulator::recordLength(int tableNumber) const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->memory.recordLength(tableNumber);
}

int TEcrSimulator::slotCount(int tableNumber) const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->memory.slotCount(tableNumber);
}

QList<int> TEcrSimulator::tableNumbers() const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->memory.tableNumbers();
}

// Loads table_XX.bin for each table whose file exists and skips missing files. Files over
// EcrMaxLogo are refused before reading. It stops at the first failure, and tables loaded before
// it stay in place.
bool TEcrSimulator::loadData(const QString& dir, QString* error) {
    std::lock_guard<std::mutex> guard(d->lock);
    for (int number : d->memory.tableNumbers()) {
        QFile file(QDir(dir).filePath(tableFileName(number)));
        if (!file.exists()) continue;
        if (file.size() > EcrMaxLogo || !file.open(QIODevice::ReadOnly)) {
            setError(error, QStringLiteral("Cannot read %1").arg(file.fileName()));
            return false;
        }
        if (!d->memory.setTable(number, file.readAll())) {
            setError(error, QStringLiteral("%1 does not fit the table").arg(file.fileName()));
            return false;
        }
    }
    return true;
}

bool TEcrSimulator::saveData(const QString& dir, QString* error) {
    std::lock_guard<std::mutex> guard(d->lock);
    // An empty dir means the folder from the options; with neither set, nothing is written.
    const QString target = dir.isEmpty() ? d->options.dataDir : dir;
    if (target.isEmpty() || !QDir().mkpath(target)) {
        setError(error, QStringLiteral("No data folder to write to"));
        return false;
    }
    for (int number : d->memory.tableNumbers()) {
        QString failure;
        // Each table goes through SaveFileSafely; in echo mode table() gives the joined upload
        // blocks.
        if (!SaveFileSafely(QDir(target).filePath(tableFileName(number)), d->memory.table(number),
                            &failure)) {
            setError(error, failure);
            return false;
        }
    }
    return true;
}

// Returned without the lock, as the options are only read after construction.
const TEcrSimOptions& TEcrSimulator::options() const {
    return d->options;
}
