/*
 * Helpers for the programs that write fuzz seeds. Run sets up Qt and the largest model's table
 * sizes, then hands the output folder to write; a KelvorError becomes exit code 1. WriteInput
 * stores one seed under output/target. WholeDataFile builds a template SQLite database in a
 * temporary folder and packs it with the default parameter block and four blank logos.
 */
#include "SeedFiles.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DBManager.h"
#include "KelvorError.h"
#include "Schema.h"
#include "SqliteDb.h"
#include "dbDm.h"
#include "uDbClass.h"
#include "uParameter.h"

namespace seedfiles {

void WriteInput(const QString& output, const QString& target, const QString& name,
                const QByteArray& bytes) {
    const QString folder = output + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw KelvorError(QStringLiteral("Cannot write ") + file.fileName());
}

QByteArray WholeDataFile(TMachineType model, const DataBaseStep& before,
                         const DataBaseStep& after) {
    QTemporaryDir scratch;
    const QString fileName = scratch.filePath(QStringLiteral("db.sqlite"));
    {
        SqliteDb db;
        QString error;
        if (!db.open(fileName, false, &error)) throw KelvorError(error);
        // before runs on the empty database and after on the finished template.
        if (before) before(db);
        CreateTemplateDataBase(db, DefaultConfigValues(model));
        if (after) after(db);
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw KelvorError(file.errorString());
    const QByteArray logo = BlankLogoRecord();
    return BuildWholeData(DefaultParameterBlock(), {logo, logo, logo, logo}, file.readAll());
}

int Run(int argc, char** argv, const char* program,
        const std::function<void(const QString&)>& write) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", program);
        return 2;
    }
    TDbConfig config;
    if (!config.Execute(DefaultConfigValues(mtMRX5))) return 1;
    // gDbConfig points at a local that lives only while Run runs.
    gDbConfig = &config;
    try {
        write(QString::fromLocal8Bit(argv[1]));
    } catch (const KelvorError& e) {
        std::fprintf(stderr, "%s: %s\n", program, qPrintable(e.text()));
        return 1;
    }
    return 0;
}

}  // namespace seedfiles
