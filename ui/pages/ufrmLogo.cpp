/*
 * Implements the logo page. It keeps four logo slots (a bitmap and a print flag) in m_logos, each
 * shown by a TLogoView in its own group box; only the first box is visible. Refresh reads each
 * slot from its working file. Open loads a bitmap file into a slot, and Save As writes a slot's
 * bitmap out. Pack, upload, unpack and download use slot 0 alone, through the TLogo table object
 * and the stream transfer calls. GetLogoMemory and SetLogoMemory convert slot n (counted from 1)
 * to and from a record, using the hidden combo box for the print logo number.
 */
#include "ufrmLogo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "KelvorError.h"
#include "Logger.h"
#include "PageNames.h"
#include "SafeFile.h"
#include "dbDm.h"
#include "uDeviceTransfer.h"
#include "uGlobal.h"
#include "uLangStrings.h"
#include "uLogo.h"
#include "uUtils.h"

namespace {

const QString BitmapFilter = QStringLiteral("Bitmaps (*.bmp)|*.bmp");
// Index 0 has no suffix, so the widgets are named imgLogo, imgLogo1, imgLogo2 and imgLogo3.
const std::array<const char*, TfrmLogo::LogoCount> Suffixes = {"", "1", "2", "3"};

QString nameOf(const char* stem, int index) {
    // For example, nameOf("btnOpen", 2) gives "btnOpen2". The index must be 0 to 3.
    return QLatin1String(stem) + QLatin1String(Suffixes[size_t(index)]);
}

// The logo as it will print: the bitmap on white paper, at its own size or smaller when it
// does not fit, never stretched.
class TLogoView : public QWidget {
public:
    explicit TLogoView(QWidget* parent) : QWidget(parent) {}

    void setImage(const QImage& image) {
        m_image = image;
        update();
    }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        if (m_image.isNull()) return;
        const QRect inside = rect().adjusted(4, 4, -4, -4);
        // An image that fits inside the 4-pixel margin keeps its size; a larger one is scaled down
        // with its aspect ratio kept. For example, 600x200 into a 300x300 inside becomes 300x100.
        const QSize size = m_image.size().boundedTo(inside.size()) == m_image.size()
                               ? m_image.size()
                               : m_image.size().scaled(inside.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(inside.center());
        // Smoothing is used only when the image was scaled.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, size != m_image.size());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// The working files of the four logos: those of the data module when there is one.
std::array<QString, TfrmLogo::LogoCount> workingLogoFiles() {
    // Tries the data module first, then the global settings. With neither, every name is empty and
    // a refresh shows no logos.
    const TFileNames files = dm ? dm->FileNames() : gGlobal ? gGlobal->FileNames : TFileNames();
    return {files.LogoFile, files.LogoFile1, files.LogoFile2, files.LogoFile3};
}

// A logo record as the working files, data files and the register keep it: the print flag
// alone (a logo without a bitmap), or a bitmap file after up to three prefix bytes. Fields
// the record does not carry keep the logo's values; a failure changes nothing.
bool parseLogoRecord(const QByteArray& record, TLogo& logo) {
    // A one-byte record carries only the print flag: any non-zero byte prints, and the bitmap is
    // cleared.
    if (record.size() == 1) {
        logo.Print = record[0] != 0;
        logo.BitMap.clear();
        return true;
    }
    return logo.UnExecute(record);
}

// "logo.png" -> "logo.bmp", "logo" -> "logo.bmp".
QString withBmpExtension(const QString& fileName) {
    const QFileInfo info(fileName);
    // A name whose suffix is not empty loses only its last suffix: "a.b.png" becomes "a.b.bmp".
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QStringLiteral(".bmp"));
}

// The most bytes a logo may have, in a file as from the register.
qint64 logoByteLimit() {
    // With zero record length and count, the limit depends on poLogo alone.
    return DownloadByteLimit(poLogo, 0, 0);
}

}  // namespace

TfrmLogo::TfrmLogo(QWidget* parent) : TfrmBase(MainPageName(poLogo), parent) {
    setWindowTitle(QStringLiteral("Logo"));

    chkPrint = new QCheckBox(QStringLiteral("Print"), this);
    chkPrint->setObjectName(QStringLiteral("chkPrint"));
    chkPrint->setGeometry(24, 14, 300, 28);
    // toggled fires on code changes too (ShowLogo's setChecked), keeping slot 0's flag in step
    // with the box.
    connect(chkPrint, &QCheckBox::toggled, this, [this](bool on) { m_logos[0].Print = on; });
    // clicked fires only for the user, so loading a logo never marks the page modified.
    connect(chkPrint, &QCheckBox::clicked, this, [this] { SetModified(true); });
    lbLgoNum = new QLabel(QStringLiteral("Print LogoNum"), this);
    lbLgoNum->setObjectName(QStringLiteral("lbLgoNum"));
    lbLgoNum->setGeometry(340, 14, 120, 28);
    lbLgoNum->hide();
    cbbPrintLogoNum = new QComboBox(this);
    cbbPrintLogoNum->setObjectName(QStringLiteral("cbbPrintLogoNum"));
    cbbPrintLogoNum->addItems(
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
    cbbPrintLogoNum->setGeometry(470, 14, 60, 28);
    // Although hidden, the combo box still supplies PrintLogoNum in GetLogoMemory; it starts at
    // item 0, which means 1.
    cbbPrintLogoNum->hide();

    for (int i = 0; i < LogoCount; ++i) {
        auto* group = new QGroupBox(QStringLiteral("Logo%1").arg(i + 1), this);
        group->setObjectName(QStringLiteral("grpLogo%1").arg(i + 1));
        group->setGeometry(24, 50, GroupWidth, GroupHeight);
        // All four boxes share one geometry; only the first is shown.
        group->setVisible(i == 0);
        auto* view = new TLogoView(group);
        view->setObjectName(nameOf("imgLogo", i));
        auto* open = new QPushButton(QStringLiteral("Open"), group);
        open->setObjectName(nameOf("btnOpen", i));
        open->setProperty("tag", i);
        connect(open, &QPushButton::clicked, this, [this, i] { btnOpenClick(i); });
        auto* saveAs = new QPushButton(QStringLiteral("Save As..."), group);
        saveAs->setObjectName(nameOf("btnSaveAs", i));
        saveAs->setProperty("tag", i);
        connect(saveAs, &QPushButton::clicked, this, [this, i] { btnSaveAsClick(i); });

        auto* buttons = new QHBoxLayout;
        buttons->addWidget(open);
        buttons->addWidget(saveAs);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(group);
        layout->setContentsMargins(2, 8, 2, 8);
        layout->addWidget(view, 1);
        layout->addLayout(buttons);
        grpLogo[size_t(i)] = group;
        imgLogo[size_t(i)] = view;
        btnOpen[size_t(i)] = open;
        btnSaveAs[size_t(i)] = saveAs;
    }
}

void TfrmLogo::FormCreate() {
    TfrmBase::FormCreate();
    SetCommand(0, LogoUpLoadCommand);
    SetCommand(1, LogoDownLoadCommand);
}

void TfrmLogo::LoadIni() {
    TfrmBase::LoadIni();
    for (int i = 1; i < LogoCount; ++i) {
        // Buttons 1 to 3 take the texts the captions gave buttons 0, so all four read alike.
        btnOpen[size_t(i)]->setText(btnOpen[0]->text());
        btnSaveAs[size_t(i)]->setText(btnSaveAs[0]->text());
    }
    for (int i = 0; i < LogoCount; ++i)
        grpLogo[size_t(i)]->setTitle(GetPageTitle(poLogo) + QString::number(i + 1));
}

QByteArray TfrmLogo::LogoBitmap(int index) const {
    return index >= 0 && index < LogoCount ? m_logos[size_t(index)].BitMap : QByteArray();
}

bool TfrmLogo::LogoPrint(int index) const {
    return index >= 0 && index < LogoCount && m_logos[size_t(index)].Print;
}

QImage TfrmLogo::ShownImage(int index) const {
    if (index < 0 || index >= LogoCount) return QImage();
    // The cast holds because the constructor filled imgLogo with TLogoView objects only.
    return static_cast<const TLogoView*>(imgLogo[size_t(index)])->image();
}

void TfrmLogo::ShowLogo(int index, const QByteArray& bitmap, bool print) {
    // The index is not checked here; every caller passes 0 to 3.
    TLogoSlot& slot = m_logos[size_t(index)];
    slot.BitMap = bitmap;
    slot.Print = print;
    // A bitmap Qt cannot draw is still kept and travels as it is.
    static_cast<TLogoView*>(imgLogo[size_t(index)])
        ->setImage(bitmap.isEmpty() ? QImage() : QImage::fromData(bitmap, "BMP"));
    // Only slot 0 has a check box. setChecked does not emit clicked, so the modified flag is left
    // alone.
    if (index == 0) chkPrint->setChecked(print);
}

void TfrmLogo::ShowPrintLogoNum(const TLogo& logo) {
    cbbPrintLogoNum->setCurrentIndex(
        logo.PrintLogoNum >= 1 && logo.PrintLogoNum <= LogoCount ? logo.PrintLogoNum - 1 : -1);
}

QByteArray TfrmLogo::GetLogoMemory(int n) const {
    if (n < 1 || n > LogoCount) return QByteArray();
    TLogo logo;
    logo.Print = m_logos[size_t(n - 1)].Print;
    logo.LogoIndex = quint8(n);
    // With no selection, currentIndex is -1, so the record carries 0.
    logo.PrintLogoNum = quint8(cbbPrintLogoNum->currentIndex() + 1);
    logo.BitMap = m_logos[size_t(n - 1)].BitMap;
    // An Execute failure yields an empty record rather than a partial one.
    if (!logo.Execute()) return QByteArray();
    return logo.Memory();
}

bool TfrmLogo::SetLogoMemory(int n, const QByteArray& record) {
    if (n < 1 || n > LogoCount) return false;
    TLogo logo;
    // A record that fails to parse leaves the slot and the combo box as they were.
    if (!parseLogoRecord(record, logo)) return false;
    ShowLogo(n - 1, logo.BitMap, logo.Print);
    ShowPrintLogoNum(logo);
    return true;
}

// Refresh, upload and download are handled here; pack and unpack still go through the base, which
// calls this class's DoPackData and DoUnPackData.
bool TfrmLogo::DoAction(int code) {
    switch (code) {
        case acRefreshData:
            return RefreshLogos();
        case acUpLoadData:
            return UpLoadLogo();
        case acDownLoadData:
            return DownLoadLogo();
        default:
            return TfrmBase::DoAction(code);
    }
}

bool TfrmLogo::RefreshLogos() {
    const std::array<QString, LogoCount> files = workingLogoFiles();
    bool ok = true;
    // Every slot is loaded on its own; one damaged file sets ok to false but does not stop the
    // others.
    for (int i = 0; i < LogoCount; ++i) {
        const QString& file = files[size_t(i)];
        TLogo logo;
        QByteArray record;
        QString error;
        // A data set without this logo shows none: nothing of the previous one stays.
        if (file.isEmpty() || !QFileInfo::exists(file)) {
            ShowLogo(i, {}, false);
            continue;
        }
        // Read errors are logged; parse errors are not. Both end in the show-none step below.
        if (!ReadWholeFile(file, logoByteLimit(), record, &error)) {
            WriteLog(QStringLiteral("Logo.UnExecute Error, ") + error, 0);
        } else if (parseLogoRecord(record, logo)) {
            ShowLogo(i, logo.BitMap, logo.Print);
            ShowPrintLogoNum(logo);
            continue;
        }
        // A damaged logo of this data set: shown as none, and the refresh reports it.
        ShowLogo(i, {}, false);
        ok = false;
    }
    return ok;
}

bool TfrmLogo::DoPackData() {
    // Table is the object the registry made for this page's name; the cast takes it to be a TLogo.
    auto& logo = static_cast<TLogo&>(Table());
    // Only slot 0 is packed; the check box and m_logos[0].Print are kept equal by the toggled
    // handler.
    logo.Print = chkPrint->isChecked();
    logo.BitMap = m_logos[0].BitMap;
    return logo.Execute();
}

bool TfrmLogo::DoUnPackData() {
    // A copy, so the parse below does not work on the table object's own buffer.
    const QByteArray record = Table().Memory();
    // A register that holds no logo answers nothing at all.
    if (record.isEmpty()) {
        ShowLogo(0, {}, false);
        return true;
    }
    TLogo logo;
    if (!parseLogoRecord(record, logo)) return false;
    // Unlike SetLogoMemory, this leaves the print-logo-number box unchanged.
    ShowLogo(0, logo.BitMap, logo.Print);
    return true;
}

QString TfrmLogo::QuotedTitle() const {
    return QStringLiteral(" \"%1\" ").arg(Title());
}

bool TfrmLogo::UpLoadLogo() {
    const QString status = UPLOAD_STRING + QuotedTitle();
    try {
        FLogoIndex = 1;
        if (!PackData()) return false;
        if (!CheckBefoeUpLoad()) return false;
        // Sent as a plain stream with no command word, in blocks sized by GetPackSize.
        return SendStreamToDevice(Memory(), status, GetPackSize());
    } catch (...) {
        return Fail(status + ERROR_STRING + QStringLiteral(", ") +
                    ErrorText(std::current_exception()));
    }
}

bool TfrmLogo::DownLoadLogo() {
    const QString status = DOWNLOAD_STRING + QuotedTitle();
    try {
        // The empty byte array goes where the base's download passes a command.
        if (!ReceiveStreamFromDevice(Table().Memory(), status, QByteArray(), DownLoadTimeOut,
                                     DownLoadLimit()))
            return false;
        return UnPackData();
    } catch (...) {
        return Fail(status + ERROR_STRING + QStringLiteral(", ") +
                    ErrorText(std::current_exception()) + QLatin1Char(' '));
    }
}

void TfrmLogo::btnOpenClick(int tag) {
    if (tag < 0 || tag >= LogoCount) return;
    const QString fileName =
        PromptOpenFileName({grpLogo[size_t(tag)]->title(), BitmapFilter, QString(), QString(), true,
                            QStringLiteral("Logo")});
    if (fileName.isEmpty()) return;
    QByteArray bytes;
    QString error;
    // The read is size-limited, so an oversized file is refused before any bitmap check.
    if (!ReadWholeFile(fileName, logoByteLimit(), bytes, &error)) {
        ShowError(error);
        return;
    }
    TLogo check;
    // A throwaway TLogo only validates the bytes; the slot stores them exactly as read.
    if (!check.LoadBitMap(bytes, &error)) {
        ShowError(QStringLiteral("%1 is not a bitmap file: %2").arg(fileName, error));
        return;
    }
    // Allowed, as the user may know better, but the register would print it wrongly.
    const QString problem = LogoPrintProblem(bytes);
    if (!problem.isEmpty()) ShowWarning(problem);
    // Replaces the bitmap but keeps the slot's print flag.
    ShowLogo(tag, bytes, m_logos[size_t(tag)].Print);
    SetModified(true);
}

void TfrmLogo::btnSaveAsClick(int tag) {
    if (tag < 0 || tag >= LogoCount) return;
    const QByteArray& bitmap = m_logos[size_t(tag)].BitMap;
    if (bitmap.isEmpty()) {
        ShowInformation(grpLogo[size_t(tag)]->title() +
                        QStringLiteral(" holds no bitmap to save."));
        return;
    }
    const QString fileName =
        PromptSaveFileName({grpLogo[size_t(tag)]->title(), BitmapFilter, QString(), QString(), true,
                            QStringLiteral("Logo")});
    if (fileName.isEmpty()) return;
    // The dialog asked about the name chosen; one given its extension here is asked now.
    const QString bmp = withBmpExtension(fileName);
    // When the extension was changed, the new name is confirmed here; a refusal saves nothing.
    if (bmp != fileName && !ConfirmReplacingFile(bmp)) return;
    QString error;
    // Failures are shown to the user; success gives no message.
    if (!SaveFileSafely(bmp, bitmap, &error)) ShowError(error);
}
