// ecrsim: a cash register for tests and demonstrations, speaking the device link's frames.

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include "EcrSimulator.h"

namespace {

// The self-pipe that carries signal numbers from onSignal to the event loop. Element 1 is written
// inside the handler and element 0 is watched by the QSocketNotifier in main. Both stay -1 until
// main creates the pipe, which it does before any handler is installed.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes the signal number as one byte; saving and quitting
// happen later in the notifier slot. The write result is discarded.
void onSignal(int number) {
    const char c = static_cast<char>(number);
    (void)!::write(gSignalPipe[1], &c, 1);
}

// One command-line option as table data; addOptions turns each entry into a QCommandLineOption.
struct TOptionSpec {
    const char* name;
    const char* help;
    const char* valueName;  // nullptr for a switch
};

// Read by addOptions in this order, which is also the order --help lists them. The names here are
// the keys that readOptions, readIdentity, readFaults and startTransports pass to value() and
// isSet(), so renaming one means renaming those lookups too.
constexpr TOptionSpec kOptions[] = {
    {"tcp", "Listen on TCP, loopback only (port 0 picks a free port and prints it).",
     "127.0.0.1:PORT"},
    {"pty", "Open a pseudo-terminal and make LINK a symbolic link to it.", "LINK"},
    {"model", "Register model 1, 2, 3 or 5 (default 2, MRX2).", "N"},
    {"fiscal-code", "Fiscal code in the probe reply (up to 11 Latin-1 characters).", "TEXT"},
    {"machine-id", "Machine number in the probe reply.", "N"},
    {"clerk", "Clerk number in the probe reply.", "N"},
    {"password", "Password value in the probe reply.", "N"},
    {"ip", "IP address in the probe reply.", "A.B.C.D"},
    {"status", "Status byte in the probe reply.", "N"},
    {"port", "TCP port in the probe reply (default: the listening port).", "N"},
    {"dining", "Report dining mode in the probe reply.", nullptr},
    {"line-width", "Characters per printed line in the probe reply (default 32).", "N"},
    {"echo", "Store and return exactly the bytes uploaded, without record checks.", nullptr},
    {"piece", "Bytes per download block (default: most whole records up to 512).", "N"},
    {"delay", "Milliseconds to wait before every reply.", "MS"},
    {"data", "Load the tables from DIR (table_NN.bin); SIGUSR1 or exit writes them back.", "DIR"},
    {"transcript", "Append one JSON line per request to FILE.", "FILE"},
    {"fault",
     "Add one fault, e.g. \"delay cmd=0xA005 param=2 ms=300\", \"noreply\", "
     "\"refuse status=3 text=Full\", \"garbage\", \"badcrc\", \"disconnect after=5\", "
     "\"endless cmd=0x6005\"; count=N fires it N times (0: always), bytes=HEX is what "
     "garbage sends (repeatable).",
     "SPEC"},
    {"faults", "Read faults from FILE, one per line (# starts a comment).", "FILE"},
};

void addOptions(QCommandLineParser& parser) {
    for (const TOptionSpec& o : kOptions) {
        // A null valueName makes a switch that takes no value; isSet then only reports whether it
        // was given.
        if (o.valueName)
            parser.addOption(QCommandLineOption(QString::fromLatin1(o.name),
                                                QString::fromUtf8(o.help),
                                                QString::fromLatin1(o.valueName)));
        else
            parser.addOption(
                QCommandLineOption(QString::fromLatin1(o.name), QString::fromUtf8(o.help)));
    }
}

// Empty when the option was not given, since no option declares a default; readOptions relies on
// this to leave dataDir and transcriptPath empty.
QString value(const QCommandLineParser& p, const char* name) {
    return p.value(QString::fromLatin1(name));
}

bool isSet(const QCommandLineParser& p, const char* name) {
    return p.isSet(QString::fromLatin1(name));
}

// Reads a number option into `out` when it is given; false for a bad value.
template <typename T>
bool numberOption(const QCommandLineParser& p, const char* name, T* out, qint64 lo, qint64 hi) {
    // An absent option leaves *out at its default and counts as success.
    if (!isSet(p, name)) return true;
    bool ok = false;
    // Base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal, e.g. "0x1F" gives 31 and "010"
    // gives 8.
    const qint64 n = value(p, name).toLongLong(&ok, 0);
    // The range is checked on the 64-bit value before the cast, so "--clerk 256" is refused
    // instead of wrapping to 0 in the quint8.
    if (!ok || n < lo || n > hi) {
        std::fprintf(stderr, "ecrsim: --%s must be a number from %lld to %lld\n", name, lo, hi);
        return false;
    }
    *out = static_cast<T>(n);
    return true;
}

bool readIdentity(const QCommandLineParser& p, TEcrIdentity* id) {
    if (isSet(p, "fiscal-code")) id->fisCode = value(p, "fiscal-code");
    if (isSet(p, "ip")) id->ip = value(p, "ip");
    // A switch, so it is always overwritten: false unless --dining was given.
    id->diningMode = isSet(p, "dining");
    // The && chain stops at the first bad number, so only that error is printed and later fields
    // keep their defaults.
    const bool ok = numberOption(p, "model", &id->model, 1, 5) &&
                    numberOption(p, "machine-id", &id->machineId, 0, 65535) &&
                    numberOption(p, "clerk", &id->clerkId, 0, 255) &&
                    numberOption(p, "password", &id->password, 0, 0xFFFFFFFFLL) &&
                    numberOption(p, "status", &id->status, 0, 255) &&
                    numberOption(p, "port", &id->port, 0, 65535) &&
                    numberOption(p, "line-width", &id->lineWidth, 0, 255);
    // The range 1..5 lets 4 through numberOption; this check refuses it.
    if (ok && id->model != 1 && id->model != 2 && id->model != 3 && id->model != 5) {
        std::fprintf(stderr, "ecrsim: --model must be 1, 2, 3 or 5\n");
        return false;
    }
    QString error;
    // Runs only once every number parsed; it refuses the fiscal codes and IP texts the probe reply
    // cannot carry.
    if (ok && !CheckIdentity(*id, &error)) {
        std::fprintf(stderr, "ecrsim: %s\n", qPrintable(error));
        return false;
    }
    return ok;
}

bool readFaults(const QCommandLineParser& p, QList<TEcrFault>* faults) {
    // Every --fault value, in the order given, comes first; lines from --faults are appended after
    // them.
    QStringList lines = p.values(QStringLiteral("fault"));
    if (isSet(p, "faults")) {
        QFile file(value(p, "faults"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "ecrsim: cannot read %s\n", qPrintable(file.fileName()));
            return false;
        }
        // Text mode turns CRLF into LF, so the split leaves no stray CR; a final newline gives a
        // trailing empty element, which the loop skips.
        lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    for (const QString& line : lines) {
        // A '#' counts only at the start of the trimmed line; the untrimmed line goes to
        // ParseFaultLine.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) continue;
        TEcrFault fault;
        QString error;
        // The first line that fails stops the program, since main returns 2 and drops the faults
        // parsed so far.
        if (!ParseFaultLine(line, &fault, &error)) {
            std::fprintf(stderr, "ecrsim: %s\n", qPrintable(error));
            return false;
        }
        faults->append(fault);
    }
    return true;
}

// "127.0.0.1:PORT", "localhost:PORT" or "PORT"; anything beyond loopback is refused.
bool parseTcp(const QString& text, quint16* port) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? QStringLiteral("127.0.0.1") : text.left(colon);
    bool ok = false;
    const uint n = text.mid(colon + 1).toUInt(&ok);
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost")) {
        std::fprintf(stderr, "ecrsim: listens on 127.0.0.1 only\n");
        return false;
    }
    if (!ok || n > 65535) {
        std::fprintf(stderr, "ecrsim: bad port in --tcp %s\n", qPrintable(text));
        return false;
    }
    *port = static_cast<quint16>(n);
    return true;
}

bool readOptions(const QCommandLineParser& p, TEcrSimOptions* o) {
    o->echo = isSet(p, "echo");
    o->dataDir = value(p, "data");
    o->transcriptPath = value(p, "transcript");
    // The parsed port is discarded: parseTcp runs here only to refuse a bad --tcp before anything
    // starts, and startTransports parses it again.
    quint16 port = 0;
    // pieceSize 0 keeps the default piece; the delay is capped at 600000 ms, ten minutes.
    return readIdentity(p, &o->identity) && numberOption(p, "piece", &o->pieceSize, 0, 1024) &&
           numberOption(p, "delay", &o->replyDelayMs, 0, 600000) &&
           (!isSet(p, "tcp") || parseTcp(value(p, "tcp"), &port));
}

bool startTransports(const QCommandLineParser& p, TEcrSimulator& sim) {
    QString error;
    if (isSet(p, "tcp")) {
        quint16 port = 0;
        // When parseTcp fails it has already printed its message and error stays empty, so nothing
        // more is printed.
        if (!parseTcp(value(p, "tcp"), &port) || !sim.startTcp(port, &error)) {
            if (!error.isEmpty()) std::fprintf(stderr, "ecrsim: %s\n", qPrintable(error));
            return false;
        }
        // Prints the port actually bound, which is how a caller learns it after --tcp 0.
        std::printf("ecrsim: listening on 127.0.0.1:%u\n", sim.tcpPort());
    }
    // TCP starts before the pseudo-terminal, so a failure here returns with the listener open;
    // main then returns and the simulator's destructor stops it.
    if (isSet(p, "pty")) {
        if (!sim.startPty(value(p, "pty"), &error)) {
            std::fprintf(stderr, "ecrsim: %s\n", qPrintable(error));
            return false;
        }
        std::printf("ecrsim: pseudo-terminal %s linked as %s\n", qPrintable(sim.ptyName()),
                    qPrintable(value(p, "pty")));
    }
    // stdout is fully buffered when it is a pipe; flushing lets a parent process see the listening
    // lines at once.
    std::fflush(stdout);
    return true;
}

void saveTables(TEcrSimulator& sim) {
    // Without --data there is nowhere to save; an empty dir argument makes saveData use
    // options().dataDir.
    if (sim.options().dataDir.isEmpty()) return;
    QString error;
    // A failed save is only reported; the simulator keeps running.
    if (!sim.saveData(QString(), &error)) std::fprintf(stderr, "ecrsim: %s\n", qPrintable(error));
}

}  // namespace

int main(int argc, char** argv) {
    // Saving the tables past the file-size limit fails with its message; the old files stay.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ecrsim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A cash register simulator for Kelvor Manager: answers the device link on TCP "
        "(loopback) and on a pseudo-terminal."));
    parser.addHelpOption();
    addOptions(parser);
    // Exits the process itself on --help or an unknown option.
    parser.process(app);

    TEcrSimOptions options;
    QList<TEcrFault> faults;
    // Exit code 2 means bad usage; 1 means a start failure after the options were accepted.
    if (!readOptions(parser, &options) || !readFaults(parser, &faults)) return 2;
    if (!isSet(parser, "tcp") && !isSet(parser, "pty")) {
        std::fprintf(stderr, "ecrsim: give --tcp and/or --pty (see --help)\n");
        return 2;
    }
    TEcrSimulator sim(options);
    // The constructor applies the options; a non-empty startError means nothing may be started.
    if (!sim.startError().isEmpty()) {
        std::fprintf(stderr, "ecrsim: %s\n", qPrintable(sim.startError()));
        return 2;
    }
    // Faults are added before any transport starts, so the very first request already sees them.
    for (const TEcrFault& f : faults) sim.addFault(f);

    // Ready for the signals before the listening line tells that the simulator is up.
    if (::pipe(gSignalPipe) < 0) return 1;
    // Handlers are installed only after the pipe exists, so onSignal never writes to -1.
    for (int s : {SIGINT, SIGTERM, SIGUSR1}) std::signal(s, onSignal);
    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    // The slot runs on the event-loop thread, where saving tables is allowed, unlike in the
    // handler.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c = 0;
        // One byte per signal; if several are pending, the notifier fires again for the rest.
        if (::read(gSignalPipe[0], &c, 1) != 1) return;
        saveTables(sim);
        // SIGUSR1 saves and keeps serving; SIGINT and SIGTERM save, then quit so exec returns.
        if (c != SIGUSR1) app.quit();
    });
    if (!startTransports(parser, sim)) return 1;
    const int rc = app.exec();
    // Tables are not saved here; they were already saved in the slot when a signal ended the loop.
    sim.stop();
    return rc;
}
