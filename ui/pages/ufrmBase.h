#pragma once

#include <array>
#include <exception>
#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ccsType.h"

class TDbClass;

// The data page: one page per register table, shown inside the main window. It ties the page
// to its table object (made from the class registry by the page's name: "frmPLU" gives a
// "TPLU"), to its pair of device commands and to its section of the language file (the page's
// object name). Every public operation is an action code passed to the virtual DoAction; the
// base packs, unpacks, uploads and downloads, and pages override it for the rest. Errors in
// those four are logged, shown in red on the progress in use and answered with false; nothing
// is thrown to the caller. Main thread only.
//
// A page is made in two steps, because a missing table class must stop it: construct it,
// then Create (or use Make, which does both). FormDestroy frees the table object and saves
// the captions; the owner calls it while the page is whole, so a page's own DoSaveIni runs;
// the destructor calls it otherwise (then only the base's hooks run).
class TfrmBase : public QWidget {
    Q_OBJECT

public:
    enum TAction {
        acAppendData,
        acEditData,
        acDelData,
        acSaveData,
        acCancelData,
        acRefreshData,
        acCopyToClipbrd,
        acPasterFromClipbrd,
        acUpLoadData,
        acDownLoadData,
        acPackData,
        acUnPackData,
        acCheckBefoeUpLoad,
    };
    static constexpr int ActionCount = acCheckBefoeUpLoad + 1;

    // The design size and font of every page.
    static constexpr int DesignWidth = 1006;
    static constexpr int DesignHeight = 549;
    static constexpr int FontPixels = 15;
    // The wait for each reply of a download.
    static constexpr int DownLoadTimeOut = 5000;

    ~TfrmBase() override;

    // Constructs the page T from args and creates it; null, with the error text in *error,
    // when the page cannot be made.
    template <class T, class... Args>
    static std::unique_ptr<T> Make(QString* error, Args&&... args) {
        auto page = std::make_unique<T>(std::forward<Args>(args)...);
        if (!page->Create(error)) return nullptr;
        return page;
    }

    // Runs FormCreate. False, with the error text in *error (also logged), when the page's
    // name has no table class; the page is then unusable and is to be deleted.
    bool Create(QString* error = nullptr);
    // Frees the table object, then saves the captions when the language data has no section
    // of the page yet. Runs once.
    void FormDestroy();
    bool IsCreated() const { return FDBClass != nullptr; }

    // The thirteen public operations: each returns DoAction of its code.
    bool AppendData() { return DoAction(acAppendData); }
    bool EditData() { return DoAction(acEditData); }
    bool DelData() { return DoAction(acDelData); }
    bool SaveData() { return DoAction(acSaveData); }
    bool CancelData() { return DoAction(acCancelData); }
    bool RefreshData() { return DoAction(acRefreshData); }
    bool CopyToClipbrd() { return DoAction(acCopyToClipbrd); }
    bool PasterFromClipbrd() { return DoAction(acPasterFromClipbrd); }
    bool UpLoadData() { return DoAction(acUpLoadData); }
    bool DownLoadData() { return DoAction(acDownLoadData); }
    bool PackData() { return DoAction(acPackData); }
    bool UnPackData() { return DoAction(acUnPackData); }
    bool CheckBefoeUpLoad() { return DoAction(acCheckBefoeUpLoad); }

    // The table object's packed records.
    virtual const QByteArray& GetMemory() const;
    // Replaces the table object's records with the given bytes.
    virtual void SetMemory(const QByteArray& stream);
    const QByteArray& Memory() const { return GetMemory(); }

    QString SectionName() const { return FSectionName; }
    TDbClass* DBClass() const { return FDBClass.get(); }
    QString Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    // Index 0 the upload command, 1 the download command; other indexes read 0 and are not
    // stored.
    quint16 Command(int index) const;
    void SetCommand(int index, quint16 value);

    // Whether the page's data changed by the operator's hand (an edit, an import, a delete)
    // since the data was last loaded or saved to a file: the main window asks before it
    // replaces changed data, and clears the flag once the data set is opened or saved.
    bool Modified() const { return m_modified; }
    virtual void SetModified(bool value) { m_modified = value; }
    // Whether the table of the page (a sub-table, on a page that holds several) holds changes
    // of that kind, or a pending edit.
    virtual bool TableModified(TPageOption table) const;
    // A change the page holds but has not stored yet (a row being edited, or a new row with
    // something typed into it): SaveData stores it, CancelData drops it. Here none.
    virtual bool HasPendingEdit() const { return false; }

    // The notices of the last pack that succeeded (see PackNotices); the main window shows
    // them once the command is done.
    const QStringList& LastPackNotices() const { return m_packNotices; }

    // Why the page's last failed operation failed, as it was shown on the progress in use
    // (empty until one fails): callers learn the reason here, never from a window's text.
    QString LastError() const { return m_lastError; }

    // Once the page is shown after one of its checks refused (a save, a pack, the check
    // before an upload): the focus goes to the refused row or field. Here nothing.
    virtual void FocusRefused() {}

    // Bytes per upload block: the table's whole records that fit one block, else 512.
    virtual int GetPackSize() const;
    // The table's size in bytes.
    virtual int GetDataSize() const;

protected:
    // name is the page's object name, "frm" followed by its table class without the "T".
    explicit TfrmBase(const QString& name, QWidget* parent = nullptr);

    // Section := object name; the table object from the registry (throws KelvorError "Class
    // <name> not found"); its machine type from the settings; then LoadIni. Pages override
    // it to set their commands and title after the base.
    virtual void FormCreate();

    // The dispatcher: 8 to 11 here, every other code true. Pages handle their codes and pass
    // the rest on.
    virtual bool DoAction(int code);

    // Packs the page's data into Memory: here one record by the table object.
    virtual bool DoPackData();
    // What the operator should know about a pack that succeeded: the texts the register
    // cannot show, one entry each ("Row 3, Name: ..."). Empty: nothing.
    virtual QStringList PackNotices() const { return {}; }
    // Parses Memory: here its bytes by the table object. An empty Memory is nothing to parse
    // and gives true: the page decides what an empty table means.
    virtual bool DoUnPackData();
    // The most bytes a download may bring (what the table holds plus one block).
    virtual qint64 DownLoadLimit() const;

    // Captions from the page's section; the title follows the caption.
    virtual void LoadIni();
    // A page's extra caption keys, written with the captions.
    virtual void DoSaveIni() {}
    // Runs before the captions are saved.
    virtual void BeforeSaveIni() {}

    // The table object; throws KelvorError when the page was not created.
    TDbClass& Table() const;

    // Shows the reason in red on the progress in use and keeps it as LastError; false.
    bool Fail(const QString& reason);

private:
    // Pack (Memory emptied first) or unpack, with their status lines.
    bool PackStep(bool unpack);
    bool UpLoad();
    bool DownLoad();
    // Logs the prefix and the error's message, then fails with the error status, a comma and
    // the message.
    bool ReportError(const QString& logPrefix, const QString& errorStatus, const std::exception& e);
    // The title between double quotation marks with a blank on each side.
    QString QuotedTitle() const;
    void SaveIni();

    std::array<quint16, 2> FCommand{};
    QString FSectionName;
    std::unique_ptr<TDbClass> FDBClass;
    QString FTitle;
    bool m_destroyed = false;
    bool m_modified = false;
    QStringList m_packNotices;
    QString m_lastError;
};
