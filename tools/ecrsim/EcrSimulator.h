#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A register for tests and demonstrations. It answers the device link's frames over TCP
// (loopback only), a pseudo-terminal and USB HID report packets (a socket pair), and keeps a
// register's tables in memory. One thread serves every connection.

// What the register says about itself in its answer to the probe 0xE0FF (28 bytes).
struct TEcrIdentity {
    QString fisCode = QStringLiteral("KLV00000001");  // up to 11 characters
    quint16 machineId = 1;
    quint8 clerkId = 1;
    quint32 password = 0;
    QString ip = QStringLiteral("127.0.0.1");
    quint8 status = 0;
    quint16 port = 0;  // 0: the TCP port the simulator listens on
    quint8 model = 2;  // 1, 2, 3 or 5
    bool diningMode = false;
    quint8 lineWidth = 32;
};

// False with the reason when the probe reply cannot carry the identity as given: a fiscal
// code over 11 characters or outside Latin-1, an IP address that is not four numbers 0..255.
bool CheckIdentity(const TEcrIdentity& id, QString* error);

// One fault of the script. It fires on requests that match its command and parameter (absent
// = any) for `count` times (0 = every time).
struct TEcrFault {
    enum Kind {
        fkDelay,           // answer after delayMs
        fkNoReply,         // never answer
        fkRefuse,          // answer with status and text
        fkGarbage,         // send `garbage` before the reply frame
        fkBadCrc,          // send the reply with a broken CRC
        fkDisconnect,      // close the connection once `afterFrames` requests were answered
        fkEndlessDownload  // a download that never sends the empty reply
    };
    Kind kind = fkDelay;
    std::optional<quint16> command;
    std::optional<qint32> parameter;
    int count = 1;
    int delayMs = 0;
    quint16 status = 1;
    QString text = QStringLiteral("Refused");
    QByteArray garbage = QByteArray("\x01\x02\xA5\x00garbage", 11);
    int afterFrames = 0;
};

// Parses one line of a fault script, e.g.
//   "delay cmd=0xA005 param=2 ms=300 count=1"
//   "noreply cmd=0xE0FF", "refuse cmd=0xA005 status=3 text=Memory full",
//   "garbage", "badcrc param=1", "disconnect after=5", "endless cmd=0x6005"
bool ParseFaultLine(const QString& line, TEcrFault* fault, QString* error);

// One request as it arrived, with what was (or will be, after a delay) answered; also written
// as a JSON line.
struct TEcrTranscriptEntry {
    double timeMs = 0;  // since the simulator started
    int connection = 0;
    quint8 sequence = 0;
    quint16 command = 0;
    qint32 parameter = 0;
    int dataLength = 0;
    int timeoutMs = 0;
    int status = 0;  // -1: no reply sent
    int replyLength = 0;
    bool overlap = false;  // another connection had a request in flight at the same time
    QString fault;         // the fault that fired, if any
    QString toJson() const;
};

struct TEcrSimOptions {
    TEcrIdentity identity;
    bool echo = false;       // store and return exactly the bytes uploaded
    int pieceSize = 0;       // download piece in bytes; 0: most whole records up to 512
    int replyDelayMs = 0;    // latency before every reply
    QString dataDir;         // tables loaded from here at start; saveData() writes back
    QString transcriptPath;  // JSON lines appended here as well (empty: memory only); opened
                             // at construction (see startError)
};

class TEcrSimulator {
public:
    explicit TEcrSimulator(TEcrSimOptions options = {});
    ~TEcrSimulator();  // stops
    TEcrSimulator(const TEcrSimulator&) = delete;
    TEcrSimulator& operator=(const TEcrSimulator&) = delete;

    // Empty when the options could be applied; else why not (an identity the probe reply
    // cannot carry, a transcript file that cannot be written). Nothing starts then.
    QString startError() const;

    // Listens on 127.0.0.1 (port 0 picks a free one; see tcpPort()).
    bool startTcp(quint16 port = 0, QString* error = nullptr);
    quint16 tcpPort() const;
    // Opens a pseudo-terminal; a non-empty linkPath becomes a symbolic link to its name. A
    // link path that is taken (another simulator's link, any file) is refused; only a
    // dangling symbolic link, left by a simulator that died, is replaced. stop() removes the
    // link only while it still points to this terminal.
    bool startPty(const QString& linkPath = QString(), QString* error = nullptr);
    QString ptyName() const;  // e.g. "/dev/pts/7"
    // Serves USB HID report packets on one end of a new SOCK_SEQPACKET pair and returns the
    // other end (the caller owns it; hand it to MakeSocketReportChannel), -1 on failure.
    int openHidPeer();
    void stop();

    // Fault script.
    void addFault(const TEcrFault& fault);
    void clearFaults();

    // Transcript.
    QList<TEcrTranscriptEntry> transcript() const;
    QStringList transcriptLines() const;
    void clearTranscript();
    int overlapCount() const;
    // Waits until at least `count` entries are in the transcript (false after waitMs).
    bool waitForRequests(int count, int waitMs) const;

    // Register memory by table number (the low byte of the command word: 0x05 PLU, 0x03 logo,
    // 0x08 system flags ...). Grid tables hold slotCount * recordLength bytes (0xFF empty).
    QByteArray table(int tableNumber) const;
    bool setTable(int tableNumber, const QByteArray& bytes);
    int recordLength(int tableNumber) const;  // 0 for the logo and unknown numbers
    int slotCount(int tableNumber) const;     // 1 for parameter sub-tables and the logo
    QList<int> tableNumbers() const;
    bool loadData(const QString& dir, QString* error = nullptr);
    bool saveData(const QString& dir = QString(), QString* error = nullptr);

    const TEcrSimOptions& options() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
