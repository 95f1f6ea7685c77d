#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

#include "Value.h"

class ILogShower;

// The daily diagnostic log: one file "yyyymmdd.log" per day in the log folder, one line per
// entry, "[hh:nn:ss.zzz <Infor>] text" ending in CR LF, UTF-8 with a byte-order mark. Each
// entry is also shown on the shower when there is one (LogShower.h), whatever its level.
class TLogger {
public:
    using Clock = std::function<QDateTime()>;

    // An empty or blank logDir means the "log" folder beside the program. The folder is made
    // with its parents; when that fails a KelvorError with the system's text is thrown. The
    // shower is not owned; the program's log has none.
    explicit TLogger(const QString& logDir = QString(), Clock clock = Clock(),
                     ILogShower* shower = nullptr);
    ~TLogger();
    TLogger(const TLogger&) = delete;
    TLogger& operator=(const TLogger&) = delete;

    // Never throws: when the file cannot be written the entry goes to standard error.
    // Levels: 1 Notice, 2 Warning, 3 Error, 0 and above 3 Infor, below 0 the shower only.
    void WriteLog(const QString& ALog, int LogLevel = 0);
    // Fills %s and %d of the pattern with the arguments (our own substitution, never printf).
    void WriteLog(const QString& pattern, const QList<Value>& args, int LogLevel = 0);

    QString logDir() const { return m_logDir; }
    // Replaces the shower (null: none); the new one starts empty of this log's entries.
    void SetShower(ILogShower* shower);

private:
    bool openForDay(const QString& name);
    // The entry on the shower, with the line limit of its kind.
    void showLog(const QDateTime& now, const QString& text, int level);

    std::mutex m_lock;
    std::unique_ptr<QFile> m_file;
    QString m_logDir;
    QString m_logName;
    Clock m_clock;
    ILogShower* m_shower = nullptr;
    int m_shown = 0;  // entries on the shower since it was last emptied
};

extern TLogger* gLogger;

// Writes one entry through gLogger (standard error when there is none) and tells the log
// observer, if one is set. Engine code logs through this.
void WriteLog(const QString& text, int level = 0);

// Without gLogger entries go to standard error; programs that feed the engine masses of
// damaged input (the fuzz targets) switch that off, so their output shows only real faults.
void SetLogToStandardError(bool on);

// Tests watch what the engine logs; an empty function removes the observer.
using LogObserver = std::function<void(const QString& text, int level)>;
void SetLogObserver(LogObserver observer);
