#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include <QList>
#include <QPair>
#include <QString>

#include "ccsType.h"

class TIniFile;

// The settings in memory as one consistent copy, for the detection thread.
struct TConfigSnapshot {
    TConnMode ConnMode = cmHID;
    QString RemoteHost = RegisterUsbHost();
    int RemotePort = RegisterUsbVendorId;
    TMachineType MachineType = mtMRX2;
    int CheckInterval = 3000;
};

// The settings of "Config.ini", section "Config". Values outside their ranges read as the
// defaults (ConnMode, MachineType) or are held between the limits (CheckInterval).
// The getters and setters may be called from any thread.
class TIniConfig {
public:
    static constexpr int MinCheckInterval = 100;
    static constexpr int MaxCheckInterval = 600000;

    // Opens the file (a missing one is no error) and reads the settings.
    explicit TIniConfig(const QString& AFileName);
    // Writes the settings back; a refused write is logged, never thrown.
    ~TIniConfig();
    TIniConfig(const TIniConfig&) = delete;
    TIniConfig& operator=(const TIniConfig&) = delete;

    void ReadConfig();
    // Writes ConnMode, RemoteHost, RemotePort, MachineType and CheckInterval in this order in
    // one save. Throws KelvorError "Unable to write to <file>: <reason>" when refused.
    void WriteConfig();
    // The same without throwing.
    bool TryWriteConfig(QString* error = nullptr);
    // Writes the given values of the five written settings and takes them into memory only
    // when the file took them: a refused write (false, the reason in *error) leaves memory
    // and file as they were, so no reader ever sees settings that were not saved.
    bool StoreConfig(const TConfigSnapshot& values, QString* error = nullptr);

    TConnMode ConnMode() const;
    void SetConnMode(TConnMode value);
    QString RemoteHost() const;
    void SetRemoteHost(const QString& value);
    int RemotePort() const;
    void SetRemotePort(int value);
    TMachineType MachineType() const;
    void SetMachineType(TMachineType value);
    int Personable() const;
    int CheckInterval() const;
    void SetCheckInterval(int value);
    // Read from the file at every call, so an edit made while the program runs counts.
    bool ManualStoped() const;
    // In memory only: true from creation until the main window closes.
    bool AppActive() const { return m_appActive.load(); }
    void SetAppActive(bool value) { m_appActive.store(value); }

    // The folder last used for a kind of file (section "Folders"), read from the file; empty
    // when none is stored.
    QString Folder(const QString& kind) const;
    // Stores it at once; a refused write is logged.
    void SetFolder(const QString& kind, const QString& folder);

    TConfigSnapshot Snapshot() const;
    QString FileName() const;

private:
    struct Values {
        int ConnMode = cmHID;
        QString RemoteHost = RegisterUsbHost();
        int RemotePort = RegisterUsbVendorId;
        int MachineType = mtMRX2;
        int Personable = 0;
        int CheckInterval = 3000;
    };
    struct KeyDesc;
    static const KeyDesc Keys[];

    // The written keys and their texts, in file order.
    QList<QPair<QString, QString>> writtenEntries(const Values& values) const;

    // One field under the lock.
    template <typename T>
    T get(T Values::*field) const;
    template <typename T>
    void set(T Values::*field, const T& value);

    mutable std::mutex m_lock;
    std::unique_ptr<TIniFile> m_ini;
    Values m_values;
    std::atomic<bool> m_appActive{true};
};

extern TIniConfig* gIniConfig;

// The machine type the program's settings name; the default one while there are none.
TMachineType ConfiguredMachineType();
