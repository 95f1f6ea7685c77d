// Writes the template data file of each machine type: mktemplates <Data folder>.
#include <cstdio>

#include <QDir>
#include <QString>

#include "DBManager.h"
#include "KelvorError.h"
#include "SafeFile.h"
#include "ccsType.h"
#include "dbDm.h"

namespace {

// A machine type and the file name its template gets inside the folder.
struct TTemplate {
    TMachineType Model;
    const char* FileName;
};

const TTemplate Templates[] = {{mtMRX1, "db.Qendal"},
                               {mtMRX2, "db_MRX2.Qendal"},
                               {mtMRX3, "db_MRX3.Qendal"},
                               {mtMRX5, "db_MRX5.Qendal"}};

bool writeTemplate(const QDir& folder, const TTemplate& t) {
    const QString path = folder.filePath(QLatin1String(t.FileName));
    QString error;
    try {
        // BuildTemplateData may throw KelvorError; its text is reported the same way as an error
        // from SaveFileSafely.
        if (SaveFileSafely(path, BuildTemplateData(t.Model), &error)) return true;
    } catch (const KelvorError& e) {
        error = e.text();
    }
    std::fprintf(stderr, "mktemplates: %s: %s\n", qPrintable(path), qPrintable(error));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mktemplates <Data folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder.absolutePath())) {
        std::fprintf(stderr, "mktemplates: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    // writeTemplate runs before && so one failure does not skip the rest: every file is attempted,
    // and the exit code is 1 if any failed.
    for (const TTemplate& t : Templates) ok = writeTemplate(folder, t) && ok;
    return ok ? 0 : 1;
}
