#pragma once

#include <QString>
#include <QWidget>

#include "PlatformLook.h"

// The platform's standard panel: a plain surface in its own colour (or its parent's), with a
// caption centred on it when shown. The forms' panels and the window controls stand on it.
class TPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool showCaption READ ShowCaption WRITE SetShowCaption)
    Q_PROPERTY(quint32 color READ Color WRITE SetColor)
    Q_PROPERTY(bool parentColor READ ParentColor WRITE SetParentColor)

public:
    explicit TPanel(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    bool ShowCaption() const { return m_showCaption; }
    void SetShowCaption(bool show);
    // Platform colour value (0x00BBGGRR or a system colour); clBtnFace for a new panel.
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // True: the panel shows its parent's colour, not its own.
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool parentColor);

    // The colour the panel's surface shows: its own, or its parent's when ParentColor.
    QColor BackgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Paints the surface: colour, then the caption when shown.
    virtual void Paint(QPainter& painter);
    // Runs after the caption text changed.
    virtual void CaptionChanged() {}
    // Runs after anything the surface shows changed (colour, parent-colour flag, caption or
    // its visibility), before the panel repaints.
    virtual void SurfaceChanged() {}
    // The parent's colour changed (only reaches panels whose ParentColor is set).
    virtual void ParentColorChanged() { repaint(); }

private:
    void colorChanged();

    QString m_caption;
    bool m_showCaption = true;
    TColor m_color = clBtnFace;
    bool m_parentColor = false;
};
