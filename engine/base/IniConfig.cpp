/*
 * Holds the program's settings in memory and moves them to and from the "Config" section of the
 * settings file through TIniFile. One table of key descriptions drives both directions: reading
 * parses each number, keeps its low byte where marked, and range-checks or clamps it; writing
 * emits the written keys in table order. The values sit in one struct guarded by m_lock, which is
 * held only to copy or swap it, never during file access. ManualStoped and the folder entries
 * bypass memory and go to the file at each call.
 */
#include "IniConfig.h"

#include <algorithm>
#include <climits>

#include "IniFile.h"
#include "KelvorError.h"
#include "Logger.h"

TIniConfig* gIniConfig = nullptr;

// Without settings, the default of TConfigSnapshot, mtMRX2, is returned.
TMachineType ConfiguredMachineType() {
    return gIniConfig ? gIniConfig->MachineType() : TConfigSnapshot().MachineType;
}

namespace {

const QString Section = QStringLiteral("Config");
const QString ManualStopedKey = QStringLiteral("ManualStoped");
const QString FoldersSection = QStringLiteral("Folders");

// Keeps an interval between 100 and 600000: 50 becomes 100, and 900000 becomes 600000.
int clampInterval(int ms) {
    return std::clamp(ms, TIniConfig::MinCheckInterval, TIniConfig::MaxCheckInterval);
}

}  // namespace

// One settings key: where its value lives and what to do with the number read. One-byte
// settings keep the low byte of the number; a value still outside [min, max] then falls back
// to the default, or is held at the nearer limit.
struct TIniConfig::KeyDesc {
    const char* name;
    // Exactly one of number and text is set for each key; a text key skips all the number
    // handling.
    int Values::*number;
    QString Values::*text;
    int min;
    int max;
    bool lowByte;
    bool clamp;
    // Whether writtenEntries emits the key; Personable is read but never written back.
    bool written;
};

// In the order the keys are read and written.
const TIniConfig::KeyDesc TIniConfig::Keys[] = {
    {"ConnMode", &Values::ConnMode, nullptr, cmSerial, cmHID, true, false, true},
    {"RemoteHost", nullptr, &Values::RemoteHost, 0, 0, false, false, true},
    {"RemotePort", &Values::RemotePort, nullptr, INT_MIN, INT_MAX, false, false, true},
    {"MachineType", &Values::MachineType, nullptr, mtMRX1, mtMRX5, true, false, true},
    {"Personable", &Values::Personable, nullptr, INT_MIN, INT_MAX, false, false, false},
    {"CheckInterval", &Values::CheckInterval, nullptr, MinCheckInterval, MaxCheckInterval, false,
     true, true},
};

TIniConfig::TIniConfig(const QString& AFileName) : m_ini(std::make_unique<TIniFile>(AFileName)) {
    ReadConfig();
}

TIniConfig::~TIniConfig() {
    QString error;
    // Shutdown goes on whatever happens to the settings.
    if (!TryWriteConfig(&error)) WriteLog(error);
}

void TIniConfig::ReadConfig() {
    const TIniFile::Entries entries = m_ini->ReadSection(Section);
    // Names are compared without regard to case; ReadSection already keeps only the first of
    // duplicate keys.
    const auto find = [&](const char* name, QString& value) {
        for (const auto& [k, v] : entries)
            if (k.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                value = v;
                return true;
            }
        return false;
    };
    const Values defaults;
    // Starts from the defaults, so a key that is missing or not a number resets that setting to
    // its default.
    Values read;
    for (const KeyDesc& key : Keys) {
        QString text;
        const bool present = find(key.name, text);
        if (key.text) {
            if (present) read.*key.text = text;
            continue;
        }
        int number = 0;
        if (!present || !ParseIniInteger(text, number)) continue;
        // -1 reads as 255 and 257 as 1 before the range check.
        if (key.lowByte) number &= 0xFF;
        // CheckInterval is held at the nearer limit, so 50 reads as 100; other out-of-range
        // numbers take the default. RemotePort and Personable accept any integer.
        if (key.clamp)
            read.*key.number = std::clamp(number, key.min, key.max);
        else if (number >= key.min && number <= key.max)
            read.*key.number = number;
        else
            read.*key.number = defaults.*key.number;
    }
    // The lock is taken only to swap in the finished copy, so a reader sees either all old or all
    // new values.
    std::lock_guard guard(m_lock);
    m_values = read;
}

QList<QPair<QString, QString>> TIniConfig::writtenEntries(const Values& values) const {
    QList<QPair<QString, QString>> entries;
    for (const KeyDesc& key : Keys) {
        if (!key.written) continue;
        const QString value = key.text ? values.*key.text : QString::number(values.*key.number);
        entries.append({QLatin1String(key.name), value});
    }
    return entries;
}

// Copies under the lock and writes outside it, so getters on other threads are not held up by the
// file.
bool TIniConfig::TryWriteConfig(QString* error) {
    Values now;
    {
        std::lock_guard guard(m_lock);
        now = m_values;
    }
    return m_ini->WriteStrings(Section, writtenEntries(now), error);
}

bool TIniConfig::StoreConfig(const TConfigSnapshot& values, QString* error) {
    Values next;
    {
        std::lock_guard guard(m_lock);
        next = m_values;
    }
    next.ConnMode = values.ConnMode;
    next.RemoteHost = values.RemoteHost;
    next.RemotePort = values.RemotePort;
    next.MachineType = values.MachineType;
    // Clamped before writing, so file and memory hold the same value: 50 is saved and kept as 100.
    next.CheckInterval = clampInterval(values.CheckInterval);
    if (!m_ini->WriteStrings(Section, writtenEntries(next), error)) return false;
    std::lock_guard guard(m_lock);
    // Personable is never written: keep what memory holds now.
    next.Personable = m_values.Personable;
    m_values = next;
    return true;
}

void TIniConfig::WriteConfig() {
    QString error;
    if (!TryWriteConfig(&error)) throw KelvorError(error);
}

// Returns a copy made while the lock is held, so a QString field is never read while another
// thread assigns it.
template <typename T>
T TIniConfig::get(T Values::*field) const {
    std::lock_guard guard(m_lock);
    return m_values.*field;
}

template <typename T>
void TIniConfig::set(T Values::*field, const T& value) {
    std::lock_guard guard(m_lock);
    m_values.*field = value;
}

TConnMode TIniConfig::ConnMode() const {
    return TConnMode(get(&Values::ConnMode));
}

void TIniConfig::SetConnMode(TConnMode value) {
    set(&Values::ConnMode, int(value));
}

QString TIniConfig::RemoteHost() const {
    return get(&Values::RemoteHost);
}

void TIniConfig::SetRemoteHost(const QString& value) {
    set(&Values::RemoteHost, value);
}

int TIniConfig::RemotePort() const {
    return get(&Values::RemotePort);
}

void TIniConfig::SetRemotePort(int value) {
    set(&Values::RemotePort, value);
}

TMachineType TIniConfig::MachineType() const {
    return TMachineType(get(&Values::MachineType));
}

void TIniConfig::SetMachineType(TMachineType value) {
    set(&Values::MachineType, int(value));
}

int TIniConfig::Personable() const {
    return get(&Values::Personable);
}

int TIniConfig::CheckInterval() const {
    return get(&Values::CheckInterval);
}

void TIniConfig::SetCheckInterval(int value) {
    set(&Values::CheckInterval, clampInterval(value));
}

// Not in the key table, so it is never kept in memory nor written; a missing key reads false.
bool TIniConfig::ManualStoped() const {
    return m_ini->ReadBool(Section, ManualStopedKey, false);
}

QString TIniConfig::Folder(const QString& kind) const {
    return m_ini->ReadString(FoldersSection, kind, QString());
}

void TIniConfig::SetFolder(const QString& kind, const QString& folder) {
    QString error;
    if (!m_ini->WriteString(FoldersSection, kind, folder, &error)) WriteLog(error);
}

TConfigSnapshot TIniConfig::Snapshot() const {
    std::lock_guard guard(m_lock);
    return {TConnMode(m_values.ConnMode), m_values.RemoteHost, m_values.RemotePort,
            TMachineType(m_values.MachineType), m_values.CheckInterval};
}

QString TIniConfig::FileName() const {
    return m_ini->FileName();
}
