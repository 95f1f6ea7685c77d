#pragma once

#include <QFlags>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "FlatButton.h"

class QLabel;

// The program's version block: ten texts.
struct TFileVersion {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTradeMarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
};

// Fills the version block of a program file. Only the running program carries one here (it is
// built in); for any other file, or a missing one, the fields keep their values.
void ReadVersionInfo(const QString& fileName, TFileVersion& version);
// The version block of the running program.
void ReadVersionInfo(TFileVersion& version);
// A picture of the program's own resources ("MIN", "MAX", "CLOSE", "RESTORE", "APPLOGO",
// "COMPANYLOGO", "ABOUT"). Throws KelvorError when there is none of that name.
QPixmap LoadPngResource(const QString& name);
// Asks the window system to move the window with the mouse, as a drag on its caption does.
// False when the window system cannot (the caller then moves the window itself).
bool DragFormByCaption(QWidget* window);

enum TSenderOption {
    soMinimize,
    soMaxmize,
    soSystem,
    soAppName,
    soVersion,
    soCopyright,
    soAPPLogo,
    soCompanyLogo
};

enum TBorderIcon { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biHelp = 0x8 };
Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBorderIcons)

// The caption panel of a borderless form: title, application and company logos, product name,
// version and copyright from the version block, and minimise, maximise/restore and close
// buttons. Every window command and every drag acts on the window that holds the panel.
class TRibbonPanel : public TBackGroundPanel {
    Q_OBJECT

public:
    explicit TRibbonPanel(QWidget* parent = nullptr);

    TColor TextColor() const { return m_textColor; }
    void SetTextColor(TColor color);
    QPixmap Logo() const;
    void SetLogo(const QPixmap& logo);
    bool LogoVisible() const;
    void SetLogoVisible(bool visible);
    QPixmap CompanyLogo() const;
    void SetCompanyLogo(const QPixmap& logo);
    bool CompanyLogoVisible() const;
    void SetCompanyLogoVisible(bool visible);
    TBorderIcons BorderIcons() const { return m_borderIcons; }
    // Shows the buttons of the set at once; they are placed again at the next size change.
    void SetBorderIcons(TBorderIcons icons);

    void ArrangeControls();

    TFlatButton* MinimizeButton() const { return FMinimize; }
    TFlatButton* MaximizeButton() const { return FMaximize; }
    TFlatButton* SystemMenuButton() const { return FSystemMenu; }
    bool ButtonsFollowSurface() const override { return true; }

Q_SIGNALS:
    // After every click on a child control (the title label has no option and fires nothing).
    void FlatClick(TSenderOption option, QObject* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void CaptionChanged() override;

private:
    TFlatButton* makeButton(const char* name, TColor over, TColor down, const char* glyph);
    QLabel* makeLabel(const char* name, const QFont& font);
    QLabel* makeImage(const char* name, const QRect& bounds);
    void readVersion();
    void ChildClick(QObject* sender);
    void ChildMouseDown(QPoint globalPos);
    void dragTo(const QMouseEvent* event);
    void endDrag();
    void showWindowState();
    void showPicture(QLabel* label, const QPixmap& picture);

    QLabel* FTitle;
    QLabel* FAppName;
    QLabel* FVersion;
    QLabel* FCopyright;
    TFlatButton* FMinimize;
    TFlatButton* FMaximize;
    TFlatButton* FSystemMenu;
    TColor m_textColor = clWindowText;
    TBorderIcons m_borderIcons = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
    QLabel* FLogo;
    QLabel* FCompanyLogo;
    // A drag the panel carries out itself, where the window system cannot move the window.
    bool m_dragging = false;
    QPoint m_dragStart;
    QPoint m_windowStart;
    QPointer<QWidget> m_pressedOn;
    // The window whose state the maximise button shows.
    QPointer<QWidget> m_watchedWindow;
    bool m_showsRestore = false;
};
