#include "Logger.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <QDir>

#include "KelvorError.h"
#include "LogShower.h"
#include "uUtils.h"

TLogger* gLogger = nullptr;

namespace {

std::mutex gObserverLock;
std::atomic<bool> gLogToStandardError{true};
LogObserver gObserver;

QString levelTag(int level) {
    switch (level) {
        case 1:
            return QStringLiteral("Notice");
        case 2:
            return QStringLiteral("Warning");
        case 3:
            return QStringLiteral("Error");
        default:
            return QStringLiteral("Infor");
    }
}

QString withTrailingSlash(const QString& dir) {
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// Makes the folder with its parents; the operating system's text on failure.
void makeFolder(const QString& dir) {
    std::error_code ec;
    const std::filesystem::path path(dir.toStdString());
    std::filesystem::create_directories(path, ec);
    if (ec) throw KelvorError(QString::fromLocal8Bit(ec.message()));
    if (!std::filesystem::is_directory(path, ec))
        throw KelvorError(
            QString::fromLocal8Bit(std::make_error_code(std::errc::not_a_directory).message()));
}

void toStandardError(const QString& line) {
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

}  // namespace

TLogger::TLogger(const QString& logDir, Clock clock, ILogShower* shower)
    : m_clock(std::move(clock)), m_shower(shower) {
    if (!m_clock) m_clock = [] { return QDateTime::currentDateTime(); };
    m_logDir = logDir.trimmed().isEmpty() ? ProgramFolder() + QStringLiteral("/log/")
                                          : withTrailingSlash(logDir);
    makeFolder(m_logDir);
    m_file = std::make_unique<QFile>();
}

TLogger::~TLogger() {
    std::lock_guard guard(m_lock);
    m_file->close();
}

// Opens (or creates) the day file for appending; a new or empty file gets the byte-order mark.
// The file object itself is made by the constructor: a QObject made on the detection thread
// would tie Qt's per-thread data to a thread Qt does not know.
bool TLogger::openForDay(const QString& name) {
    m_file->close();
    m_logName.clear();
    m_file->setFileName(m_logDir + name);
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    if (m_file->size() == 0 && m_file->write("\xEF\xBB\xBF", 3) != 3) {
        m_file->close();
        return false;
    }
    m_logName = name;
    return true;
}

void TLogger::SetShower(ILogShower* shower) {
    std::lock_guard guard(m_lock);
    m_shower = shower;
    m_shown = 0;
}

void TLogger::showLog(const QDateTime& now, const QString& text, int level) {
    if (!m_shower) return;
    const QString stamp = now.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
    m_shower->AddEntry(stamp + QLatin1Char(' ') + text, stamp, text, level);
    // A text box or list box empties when the new line's index reaches the limit (its
    // 1001st line); a list view once it holds the limit.
    const int index = m_shown++;
    const bool full = m_shower->Kind() == TLogShowerKind::ListView
                          ? m_shown >= ILogShower::ShowerLineLimit
                          : index >= ILogShower::ShowerLineLimit;
    if (full) {
        m_shower->Clear();
        m_shown = 0;
    }
}

void TLogger::WriteLog(const QString& ALog, int LogLevel) {
    try {
        std::lock_guard guard(m_lock);
        // One time stamp decides the day file, the time written and the time shown.
        const QDateTime now = m_clock();
        showLog(now, ALog, LogLevel);
        if (LogLevel < 0) return;
        const QString line =
            QStringLiteral("[%1 <%2>] ")
                .arg(now.toString(QStringLiteral("hh:mm:ss.zzz")), levelTag(LogLevel)) +
            ALog;
        const QString name = now.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log");
        if ((name != m_logName || !m_file->isOpen()) && !openForDay(name)) {
            toStandardError(line);
            return;
        }
        const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
        if (m_file->write(bytes) != bytes.size() || !m_file->flush()) {
            // Try a fresh open with the next entry.
            m_file->close();
            m_logName.clear();
            toStandardError(line);
        }
    } catch (...) {
        // A log entry must never take its caller down.
        std::fputs("log: cannot write an entry\n", stderr);
    }
}

void TLogger::WriteLog(const QString& pattern, const QList<Value>& args, int LogLevel) {
    WriteLog(FormatText(pattern, args), LogLevel);
}

void WriteLog(const QString& text, int level) {
    if (gLogger) {
        gLogger->WriteLog(text, level);
    } else if (level >= 0 && gLogToStandardError.load()) {
        toStandardError(text);
    }
    LogObserver observer;
    {
        std::lock_guard guard(gObserverLock);
        observer = gObserver;
    }
    if (observer) observer(text, level);
}

void SetLogToStandardError(bool on) {
    gLogToStandardError.store(on);
}

void SetLogObserver(LogObserver observer) {
    std::lock_guard guard(gObserverLock);
    gObserver = std::move(observer);
}
