/*
 * Builds the program's paths and global services. TGlobal's constructor first works out the
 * program, temporary, per-run work, configuration and log paths, then creates the language file,
 * settings, logger and encoder into their globals. Any failure frees what was made and rethrows.
 * The file also holds the default page titles, removable-drive discovery and a case-insensitive
 * path lookup used for the data and language files.
 */
#include "uGlobal.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include "IniConfig.h"
#include "KelvorError.h"
#include "LangFile.h"
#include "Logger.h"
#include "SafeFile.h"
#include "ccEncode.h"
#include "uUtils.h"

TGlobal* gGlobal = nullptr;

// Every entry is built visible. "Tables" carries poNULL, so GetPageTitle(poNULL) gives "Tables".
std::array<TNoteItem, NoteItemCount> EnglishNoteItems() {
    const auto item = [](const char* title, TPageOption page) {
        return TNoteItem{QString::fromLatin1(title), true, page};
    };
    return {item("Tables", poNULL),
            item("PLU", poPlu),
            item("Department", poDepart),
            item("Group", poGroup),
            item("Customer", poCustomer),
            item("Logo...", poLogo),
            item("System Flags", poSystemFlags),
            item("Discounts", poDiscounts),
            item("Tickets", poTickets),
            item("Tail Message", poTailMsgs),
            item("Clerks", poClerks),
            item("Advert", poAdvertMsg),
            item("RS232", poRs232),
            item("Ethernet", poEthernet),
            item("ReportServer", poReportServer),
            item("PrintSpeed", poPrintSpeed),
            item("HeadMessages", poHeadMsg),
            item("TaxRates", poTaxRates),
            item("CardDigits", poCardDigit),
            item("Invoice", poInvoice),
            item("Fresh BarCode", poFreshCode),
            item("Email", poEmail),
            item("Other", poOther)};
}

std::array<TNoteItem, NoteItemCount> DefaultNoteItems = EnglishNoteItems();
// Sized by the TGlobal constructor to NoteItemCount blank, hidden entries, and emptied again by
// its destructor or a failed construction.
QList<TNoteItem> gNoteItems;

namespace {

QString withSlash(const QString& dir) {
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// Drops blanks and control characters at both ends, as a path from the system may carry them.
QString cleanPath(const QString& path) {
    // Only code points up to 0x20 count, so "  /media/sd\n" becomes "/media/sd", while other
    // Unicode blanks stay.
    qsizetype b = 0, e = path.size();
    while (b < e && path.at(b).unicode() <= 0x20) ++b;
    while (e > b && path.at(e - 1).unicode() <= 0x20) --e;
    return path.mid(b, e - b);
}

// Write and search permission are both needed to create entries in the folder.
bool folderWritable(const QString& dir) {
    return ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

QString xdgFolder(const char* variable, const QString& fallback) {
    const QString set = qEnvironmentVariable(variable);
    // Only an absolute value is used; an unset, empty or relative variable falls back to the home
    // folder.
    if (QDir::isAbsolutePath(set)) return withSlash(set);
    return withSlash(QDir::homePath()) + fallback;
}

QString readSmallFile(const QString& path) {
    QFile file(path);
    // Returns an empty text on failure, so a comparison with "1" fails.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(file.read(64)).trimmed();
}

// A block device is removable when it or its parent disk says so, or when it sits on a USB
// or MMC bus.
bool blockDeviceRemovable(const QString& sysBlock, const QString& device) {
    // "/dev/sdb1" gives "sdb1". The entry under sysBlock resolves to the device's place in the
    // device tree, so for a partition the parent folder is its disk, which holds the removable
    // flag.
    const QString name = QFileInfo(device).fileName();
    if (name.isEmpty()) return false;
    const QFileInfo entry(withSlash(sysBlock) + name);
    if (!entry.exists()) return false;
    const QString real = entry.canonicalFilePath();
    if (readSmallFile(real + QStringLiteral("/removable")) == QLatin1String("1")) return true;
    if (readSmallFile(real + QStringLiteral("/../removable")) == QLatin1String("1")) return true;
    return real.contains(QLatin1String("/usb")) || real.contains(QLatin1String("/mmc"));
}

}  // namespace

// Always the English title of the default table, whatever the language. A page not in it gives an
// empty text.
QString GetPageTitle(TPageOption page) {
    for (const TNoteItem& item : DefaultNoteItems)
        if (item.Page == page) return item.Title;
    return QString();
}

// Each pair is a mount root and its device. Non-/dev devices and duplicate roots are skipped.
// Results end in '/' and keep the mounts' order.
QStringList RemovableRoots(const QList<QPair<QString, QString>>& mounts, const QString& sysBlock) {
    QStringList roots;
    for (const auto& [root, device] : mounts) {
        const QString clean = cleanPath(root);
        if (clean.isEmpty() || roots.contains(withSlash(clean))) continue;
        if (!device.startsWith(QLatin1String("/dev/"))) continue;
        if (!QFileInfo(clean).isDir() || !blockDeviceRemovable(sysBlock, device)) continue;
        roots.append(withSlash(clean));
    }
    return roots;
}

QStringList GetRemovableDrives() {
    // When the variable is set, even empty, it replaces detection: each colon-separated folder
    // that exists is taken without checking its device. "/mnt/a:/mnt/a/" gives one root,
    // "/mnt/a/". An empty value gives none.
    if (qEnvironmentVariableIsSet("KELVOR_REMOVABLE_ROOTS")) {
        QStringList roots;
        const QStringList given =
            qEnvironmentVariable("KELVOR_REMOVABLE_ROOTS").split(QLatin1Char(':'));
        for (const QString& root : given) {
            const QString clean = cleanPath(root);
            if (!clean.isEmpty() && QFileInfo(clean).isDir() && !roots.contains(withSlash(clean)))
                roots.append(withSlash(clean));
        }
        return roots;
    }
    QList<QPair<QString, QString>> mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            mounts.append({volume.rootPath(), QString::fromLocal8Bit(volume.device())});
    return RemovableRoots(mounts, QStringLiteral("/sys/class/block"));
}

// Two digits each for year, month, day, hour, minute and second, then three for milliseconds: the
// 15 digits SweepEarlierWorkFolders matches.
QString WorkFolderName(const QDateTime& time) {
    return time.toString(QStringLiteral("yyMMddhhmmsszzz"));
}

// mkdir either creates the folder or fails with EEXIST, so two runs started in the same
// millisecond get name and name_1. After name_999 is taken it throws.
QString MakeWorkFolder(const QString& base, const QString& name) {
    if (!QDir().mkpath(base))
        throw KelvorError(QStringLiteral("Cannot create the folder %1").arg(base));
    const QString root = withSlash(base) + name;
    for (int n = 0; n < 1000; ++n) {
        const QString path = n == 0 ? root : root + QLatin1Char('_') + QString::number(n);
        if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0) return withSlash(path);
        if (errno != EEXIST)
            throw KelvorError(QStringLiteral("Cannot create the working folder %1: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    throw KelvorError(QStringLiteral("Cannot create the working folder %1").arg(root));
}

// Earlier work folders are kept. Only stale scratch inside those owned by this user is removed,
// and the folder just made matches too.
void SweepEarlierWorkFolders(const QString& base) {
    static const QRegularExpression workFolder(QStringLiteral("^[0-9]{15}(_[0-9]+)?$"));
    const auto folders =
        QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& folder : folders)
        if (workFolder.match(folder.fileName()).hasMatch() && folder.ownerId() == ::geteuid())
            RemoveStaleScratch(folder.absoluteFilePath());
}

// "/opt/app/data/db.qendal" with "/opt/app/Data/DB.Qendal" on disk: "/opt/app" exists, then "data"
// and "db.qendal" are matched in turn. When no entry matches, the path is returned as given.
QString FindFileNoCase(const QString& path) {
    if (path.isEmpty() || QFileInfo::exists(path)) return path;
    // The deepest ancestor that exists as spelled, then each missing part matched by name.
    QStringList missing;
    QString existing = QDir::cleanPath(path);
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        // Reached the top of the path or a part with no name.
        if (info.fileName().isEmpty() || info.path() == existing) return path;
        missing.prepend(info.fileName());
        existing = info.path();
    }
    QString found = existing;
    for (const QString& part : missing) {
        const QStringList entries = QDir(found).entryList(QDir::AllEntries | QDir::Hidden |
                                                          QDir::System | QDir::NoDotAndDotDot);
        // When several entries differ only in case, the first the listing gives wins.
        const auto match = std::find_if(entries.cbegin(), entries.cend(), [&](const QString& e) {
            return e.compare(part, Qt::CaseInsensitive) == 0;
        });
        if (match == entries.cend()) return path;
        found = withSlash(found) + *match;
    }
    return found;
}

QString ConfigFolderFor(const QString& appPath) {
    if (folderWritable(appPath)) return withSlash(appPath);
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config/")) +
           QStringLiteral("kelvor-manager/");
}

QString LogFolderFor(const QString& appPath) {
    if (folderWritable(appPath)) return withSlash(appPath) + QStringLiteral("log/");
    return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state/")) +
           QStringLiteral("kelvor-manager/log/");
}

// gNoteItems is sized before anything can throw. The clock is read once, for the work folder's
// name. The work folder made by makePaths is not removed on failure.
TGlobal::TGlobal(const QString& appPath, const QString& tempPath, Clock clock) {
    gNoteItems = QList<TNoteItem>(NoteItemCount, TNoteItem{QString(), false, poNULL});
    try {
        makePaths(appPath, tempPath, clock ? clock() : QDateTime::currentDateTime());
        makeServices();
    } catch (...) {
        freeServices();
        gNoteItems.clear();
        throw;
    }
}

TGlobal::~TGlobal() {
    gNoteItems.clear();
    freeServices();
}

// The database, parameter and logo files all sit in the work folder; the data file is kept as
// given.
TFileNames WorkingFileNames(const QString& workFolder, const QString& tavrinFile) {
    const QDir folder(workFolder);
    TFileNames names;
    names.TavrinFile = tavrinFile;
    names.DataBaseFile = folder.filePath(QStringLiteral("db.sqlite"));
    names.ParameterFile = folder.filePath(QStringLiteral("db.pst"));
    names.LogoFile = folder.filePath(QStringLiteral("logo.bmp"));
    names.LogoFile1 = folder.filePath(QStringLiteral("logo1.bmp"));
    names.LogoFile2 = folder.filePath(QStringLiteral("logo2.bmp"));
    names.LogoFile3 = folder.filePath(QStringLiteral("logo3.bmp"));
    return names;
}

void TGlobal::makePaths(const QString& appPath, const QString& tempPath, const QDateTime& now) {
    m_appPath = withSlash(appPath.isEmpty() ? ProgramFolder() : appPath);
    // Only the temporary path is cleaned of blanks; the program path is taken as given.
    m_tempPath = withSlash(cleanPath(tempPath.isEmpty() ? QDir::tempPath() : tempPath));
    // The folder is made before the sweep, so the sweep sees this run's folder as well as earlier
    // ones.
    m_workPath = MakeWorkFolder(m_tempPath, WorkFolderName(now));
    SweepEarlierWorkFolders(m_tempPath);

    FileNames =
        WorkingFileNames(m_workPath, FindFileNoCase(m_appPath + QStringLiteral("Data/DB.Qendal")));

    m_configFile = ConfigFolderFor(m_appPath) + QStringLiteral("Config.ini");
    m_logPath = LogFolderFor(m_appPath);
}

// The language file is made first and does not throw for a missing file. mkpath's result is
// ignored because TIniConfig gets the file name either way. TLogger throws when its folder cannot
// be made, and the constructor's catch then frees the two or three globals already set.
void TGlobal::makeServices() {
    gLangIni = new TLangFile(FindFileNoCase(m_appPath + QStringLiteral("Ecr.lng")));
    QDir().mkpath(QFileInfo(m_configFile).path());
    gIniConfig = new TIniConfig(m_configFile);
    gLogger = new TLogger(m_logPath);
    gEncode = new TccEncode();
}

// Deleting a null pointer does nothing, so a global never made, or already released, is passed
// over.
void TGlobal::freeServices() {
    // Each global is cleared before its object goes, so nothing reaches a freed one.
    auto release = [](auto*& global) {
        auto* object = global;
        global = nullptr;
        delete object;
    };
    release(gIniConfig);
    release(gEncode);
    release(gLogger);
    release(gLangIni);
}
