/*
 * Tdm is the data module. It owns the working database connection and a TDbManager that restores,
 * backs up and reads or writes SD card files through that connection. After every connect it reads
 * the Config row into its TDbConfig, and it loads or replaces whole grid tables. The free
 * functions build blank pieces: a white one-bit bitmap, a blank logo record made from it, and a
 * complete template data image. The template combines a freshly created database file, a default
 * parameter block and four copies of the blank logo. Writing to an SD card is checked by reading
 * the file back, and SD blocks are applied inside one transaction.
 */
#include "dbDm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "IniConfig.h"
#include "KelvorError.h"
#include "Logger.h"
#include "SDCardBlocks.h"
#include "SafeFile.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uLogo.h"
#include "uParameter.h"
#include "uUtils.h"

Tdm* dm = nullptr;

QByteArray BlankBitmap(int width, int height) {
    // Rows are padded to whole 32-bit words: width 100 gives (100 + 31) / 32 * 4 = 16 bytes per
    // row.
    const quint32 rowBytes = quint32((width + 31) / 32 * 4);
    // The file header is 14 bytes, the info header 40, and the two-entry palette 8.
    const quint32 pixelOffset = 14 + 40 + 8;
    const quint32 fileSize = pixelOffset + rowBytes * quint32(height);
    QByteArray bmp;
    auto le = [&bmp](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.append(char(value >> (8 * i)));
    };
    bmp.append("BM");
    le(fileSize, 4);
    le(0, 4);
    le(pixelOffset, 4);
    le(40, 4);  // info header: size, width, height, planes, bit count, no compression
    le(quint32(width), 4);
    le(quint32(height), 4);
    le(1, 2);
    le(1, 2);
    le(0, 4);
    le(rowBytes * quint32(height), 4);
    le(2835, 4);  // 72 dpi
    le(2835, 4);
    // Two colours used and two important.
    le(2, 4);
    le(2, 4);
    le(0x000000, 4);  // palette: black, white
    // Stored little-endian this is FF FF FF 00, white at palette index 1. The 0xFF fill below
    // selects it for every pixel.
    le(0xFFFFFF, 4);
    bmp.append(QByteArray(int(rowBytes) * height, char(0xFF)));
    return bmp;
}

QByteArray BlankLogoRecord() {
    TLogo logo;
    logo.Print = false;
    QString error;
    // The logo is built with printing off. LoadBitMap converts the bitmap, Execute produces the
    // record, and Memory() returns its bytes.
    if (!logo.LoadBitMap(BlankBitmap(), &error) || !logo.Execute())
        throw KelvorError(QStringLiteral("Cannot make a blank logo: ") + error);
    return logo.Memory();
}

QByteArray BuildTemplateData(TMachineType model) {
    return BuildTemplateData(DefaultConfigValues(model));
}

QByteArray BuildTemplateData(const TConfigValues& config) {
    // The folder and the database file inside it are removed when scratch goes out of scope.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw KelvorError(QStringLiteral("Cannot create a temporary folder: ") +
                          scratch.errorString());
    const QString fileName = scratch.filePath(QStringLiteral("db.sqlite"));
    {
        // The inner block closes the connection before the file is read, so the bytes read are
        // those of a closed database.
        SqliteDb db;
        QString error;
        if (!db.open(fileName, false, &error)) throw KelvorError(error);
        CreateTemplateDataBase(db, config);
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw KelvorError(file.errorString());
    const QByteArray dataBase = file.readAll();

    const QByteArray record = BlankLogoRecord();
    // The parameter block length comes from the Config value, or ParameterBlockLength when the
    // value is absent.
    const int parameterLength =
        int(config.Integer(QStringLiteral("ParameterLength")).value_or(ParameterBlockLength));
    return BuildWholeData(DefaultParameterBlock(parameterLength), {record, record, record, record},
                          dataBase);
}

// ---- Tdm ----

Tdm::Tdm(const TFileNames& fileNames, TDbConfig* config)
    : m_fileNames(fileNames), m_config(config ? config : gDbConfig) {
    if (!m_config) m_config = &m_ownConfig;
    create();
}

Tdm::Tdm() : Tdm(gGlobal ? gGlobal->FileNames : TFileNames()) {}

Tdm::~Tdm() {
    // The manager holds a pointer to m_conn, so it is destroyed before the connection closes.
    FDBManager.reset();
    m_conn.close();
}

void Tdm::create() {
    FDBManager = std::make_unique<TDbManager>(&m_conn);
    // The Config row is re-read after every connect the manager makes.
    FDBManager->setAfterConnect([this](SqliteDb&) { SQLConnAfterConnect(); });
    // "Data/DB.Qendal" is the MRX1 template "Data/db.Qendal" on a case-sensitive disk.
    const QString defaultFile = FindFileNoCase(m_fileNames.TavrinFile);
    // With no default file found, nothing is opened and no error is shown.
    if (defaultFile.isEmpty() || !QFileInfo::exists(defaultFile)) return;
    try {
        Restore(defaultFile);
    } catch (const KelvorError& e) {
        // The program still starts: the main window opens the model's template next.
        m_conn.close();
        const QString message = QStringLiteral("Connect DB Fail,") + e.text();
        WriteLog(message);
        ShowError(message);
    }
}

bool Tdm::Restore(const QString& AQendalFile) {
    // Cleared first, so a failed or throwing restore leaves no file recorded.
    m_restoredFile.clear();
    const bool restored = FDBManager->Restore(AQendalFile, m_fileNames);
    if (restored) m_restoredFile = QFileInfo(AQendalFile).absoluteFilePath();
    return restored;
}

void Tdm::DefaultAbsentWorkingFiles() {
    // A non-positive length in the config falls back to ParameterBlockLength.
    const int parameterLength =
        m_config->ParameterLen() > 0 ? m_config->ParameterLen() : ParameterBlockLength;
    const QString logos[] = {m_fileNames.LogoFile, m_fileNames.LogoFile1, m_fileNames.LogoFile2,
                             m_fileNames.LogoFile3};
    QList<QPair<QString, QByteArray>> defaults;
    if (!QFileInfo::exists(m_fileNames.ParameterFile))
        defaults.append({m_fileNames.ParameterFile, DefaultParameterBlock(parameterLength)});
    for (const QString& logo : logos)
        if (!QFileInfo::exists(logo)) defaults.append({logo, BlankLogoRecord()});
    // Only missing files are written, and the first save that fails throws and stops the rest.
    for (const auto& [file, bytes] : defaults) {
        QString error;
        if (!SaveFileSafely(file, bytes, &error)) throw KelvorError(error);
    }
}

bool Tdm::Back(const QString& outfile, const QByteArray& paramem, const QByteArray& logomem,
               const QByteArray& logomem1, const QByteArray& logomem2, const QByteArray& logomem3) {
    return FDBManager->Back(outfile, m_fileNames.DataBaseFile, paramem, logomem, logomem1, logomem2,
                            logomem3);
}

bool Tdm::SaveToSDFile(const QString& FileName, const TMemories& Memories, QString* error) {
    return FDBManager->SaveToSDFile(FileName, Memories, error);
}

bool Tdm::OpenFromSDFile(const QString& FileName, TMemories& Memories, QString* error) {
    return FDBManager->OpenFromSDFile(FileName, Memories, error);
}

namespace {

void WriteWorkingFile(const QString& fileName, const QByteArray& bytes) {
    // An empty name means the file is not kept and is skipped.
    if (fileName.isEmpty()) return;
    QString error;
    if (!SaveFileSafely(fileName, bytes, &error)) throw KelvorError(error);
}

}  // namespace

void Tdm::WriteAllData(const QString& fileName, const QByteArray& parameter,
                       const std::array<QByteArray, 4>& logos) {
    Back(fileName, parameter, logos[0], logos[1], logos[2], logos[3]);
    WriteWorkingFile(m_fileNames.ParameterFile, parameter);
    const QString logoFiles[] = {m_fileNames.LogoFile, m_fileNames.LogoFile1, m_fileNames.LogoFile2,
                                 m_fileNames.LogoFile3};
    for (size_t i = 0; i < logos.size(); ++i) WriteWorkingFile(logoFiles[i], logos[i]);
}

bool Tdm::ReadSDCard(const QString& fileName, TMemories& blocks, QString* error) {
    if (!OpenFromSDFile(fileName, blocks, error)) return false;
    // An empty reason means the blocks passed the checks for the configured machine type.
    const QString reason = CheckSDBlocks(blocks, ConfiguredMachineType());
    if (reason.isEmpty()) return true;
    if (error) *error = reason;
    return false;
}

bool Tdm::WriteSDCard(const QString& fileName, const TMemories& blocks, QString* error) {
    if (!SaveToSDFile(fileName, blocks, error)) return false;
    TMemories read;
    QString reason;
    // Comparison stops at the first block that differs, naming it as the parameter block or by its
    // grid table. A failed read-back keeps its own reason.
    if (ReadSDCard(fileName, read, &reason)) {
        for (int block = 0; block < MemoryTypeCount && reason.isEmpty(); ++block)
            if (read[size_t(block)] != blocks[size_t(block)])
                reason = QStringLiteral("its %1 block reads back otherwise")
                             .arg(block == mtParameter ? QStringLiteral("parameter")
                                                       : SDGridTableOf(TMemoryType(block)).Name);
    }
    if (reason.isEmpty()) return true;
    if (error) *error = FormatText(SD_READ_BACK_STRING, {Value(fileName), Value(reason)});
    return false;
}

bool Tdm::ApplySDBlocks(const TMemories& blocks, const TApplySDBlock& apply) {
    // The first apply that returns false, or any exception, leaves tx uncommitted, and its
    // destructor rolls back every block already applied.
    SqliteTransaction tx(m_conn);
    for (int block = 0; block < MemoryTypeCount; ++block)
        if (!apply(TMemoryType(block), blocks[size_t(block)])) return false;
    tx.commit();
    return true;
}

void Tdm::SQLConnAfterConnect() {
    ReadDbConfig(m_conn, *m_config);
}

QList<QList<Value>> Tdm::Query(const QString& sql, const QList<Value>& params) const {
    return m_conn.query(sql, params);
}

int Tdm::Execute(const QString& sql, const QList<Value>& params) const {
    return m_conn.execute(sql, params);
}

QList<QList<Value>> Tdm::LoadTable(TPageOption table) const {
    // Names come from the schema's fixed list and are quoted. The key column is included, and rows
    // come back in key order.
    QString sql = QStringLiteral("SELECT ") + QuotedNames(TableColumns(table)) +
                  QStringLiteral(" FROM ") + QuotedName(TableName(table));
    sql += QStringLiteral(" ORDER BY ") + QuotedName(TableKey(table));
    return m_conn.query(sql);
}

void Tdm::StoreTable(TPageOption table, const QList<QList<Value>>& rows) const {
    // The key is left out of the insert, so each row supplies only the other columns and
    // StorableRow converts them to the form each column stores.
    const QStringList columns = TableColumns(table, false);
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
    SqliteTransaction tx(m_conn);
    EmptyTable(m_conn, table);
    // Declared after tx, so on a throw the statement is finalized before the rollback restores the
    // old rows.
    SqliteStatement insert =
        m_conn.prepare(QStringLiteral("INSERT INTO ") + QuotedName(TableName(table)) +
                       QStringLiteral(" (") + QuotedNames(columns) + QStringLiteral(") VALUES (") +
                       marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    for (const QList<Value>& row : rows) {
        insert.bindAll(StorableRow(table, row));
        insert.step();
        // One statement serves every row; reset rewinds it and clears its bindings for the next
        // row.
        insert.reset();
    }
    tx.commit();
}
