#pragma once

#include <array>

#include <QByteArray>
#include <QImage>

#include "ufrmBase.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TLogo;

// The page of the four printable logos. Each logo is a bitmap file kept byte for byte (never
// re-encoded: the register expects its own format) with its own print flag; the page opens
// and saves them as .bmp files and exchanges logo 1 with the register (a logo record: the
// print flag, then the bitmap). Only logo 1 is shown; chkPrint is its print flag. The working
// logo files of the data set fill all four at every refresh: a logo the data set lacks shows
// no bitmap and is not printed.
class TfrmLogo : public TfrmBase {
    Q_OBJECT

public:
    static constexpr int LogoCount = 4;
    // Bytes of every upload block after the print flag.
    static constexpr int LogoPackSize = 512;
    // The group boxes of the layout.
    static constexpr int GroupWidth = 494;
    static constexpr int GroupHeight = 295;

    explicit TfrmLogo(QWidget* parent = nullptr);

    QCheckBox* chkPrint;
    QLabel* lbLgoNum;
    QComboBox* cbbPrintLogoNum;
    std::array<QGroupBox*, LogoCount> grpLogo{};
    // imgLogo, imgLogo1, imgLogo2, imgLogo3.
    std::array<QWidget*, LogoCount> imgLogo{};
    std::array<QPushButton*, LogoCount> btnOpen{};
    std::array<QPushButton*, LogoCount> btnSaveAs{};

    // Logo index 0..3: its bitmap file (empty: none), its print flag, and the picture shown.
    QByteArray LogoBitmap(int index) const;
    bool LogoPrint(int index) const;
    QImage ShownImage(int index) const;

    // The logo record of logo n (1..4): its print flag, then its bitmap file.
    QByteArray GetLogoMemory(int n) const;
    // Shows the record as logo n; false, changing nothing, when it is no logo record.
    bool SetLogoMemory(int n, const QByteArray& record);
    QByteArray Memory1() const { return GetLogoMemory(1); }
    QByteArray Memory2() const { return GetLogoMemory(2); }
    QByteArray Memory3() const { return GetLogoMemory(3); }
    QByteArray Memory4() const { return GetLogoMemory(4); }

    int GetPackSize() const override { return LogoPackSize; }
    int GetDataSize() const override { return int(Memory().size()); }
    int LogoIndex() const { return FLogoIndex; }

    // The buttons of logo index tag: open a .bmp file into it, save it as one.
    void btnOpenClick(int tag);
    void btnSaveAsClick(int tag);

protected:
    void FormCreate() override;
    bool DoAction(int code) override;
    bool DoPackData() override;
    bool DoUnPackData() override;
    void LoadIni() override;

private:
    struct TLogoSlot {
        QByteArray BitMap;
        bool Print = false;
    };

    // Every logo from its working file.
    bool RefreshLogos();
    bool UpLoadLogo();
    bool DownLoadLogo();
    void ShowLogo(int index, const QByteArray& bitmap, bool print);
    // The record's print-logo number into the hidden choice (none for 0).
    void ShowPrintLogoNum(const TLogo& logo);
    QString QuotedTitle() const;

    std::array<TLogoSlot, LogoCount> m_logos;
    int FLogoIndex = 0;
};
