#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include "Panel.h"

class QAction;

// The custom window controls of the borderless forms: a panel with a gradient or a background
// picture, and a frameless button whose face follows the mouse.

enum TImageStyle { IsCenter, IsStreach, IsTitle, IsRepeat };
enum TPosStation {
    psLeftTop,
    psLeftCenter,
    psLeftBottom,
    psMiddleTop,
    psMiddleCenter,
    psMiddleBottom,
    psRightTop,
    psRightCenter,
    psRightBottom
};
enum TMoustState { msNone, msEnter, msClick };

// Where a picture or text of size (pw, ph) stands in an area of that size; the halvings are
// truncated toward zero, so a thing larger than the area gets a negative offset.
QPoint PositionOf(TPosStation pos, QSize area, QSize thing);
// Column x of a gradient across a panel `width` wide, from start to end; the channels are the
// bytes of the values as stored. A panel one pixel wide shows the start colour.
QColor GradientColumn(TColor start, TColor end, int x, int width);
// Where the tiles of a picture go: columns from -1 in steps of w - 2, and in each column rows
// from -1 in steps of h - 2 (neighbours overlap by two pixels); a step is at least one pixel.
QList<QPoint> TilePositions(QSize area, QSize picture);

// A panel that paints, over its own colour, a background picture in one of four placements or
// a left-to-right gradient. It keeps a rendering of its painted surface, which the flat
// buttons on it read their face colour from.
class TBackGroundPanel : public TPanel {
    Q_OBJECT

public:
    explicit TBackGroundPanel(QWidget* parent = nullptr);

    QPixmap BackGroundImage() const { return m_backGroundImage; }
    // Copies the picture; the caller keeps its own.
    void SetBackGroundImage(const QPixmap& image);
    TImageStyle BackGroundImageStyle() const { return m_backGroundImageStyle; }
    void SetBackGroundImageStyle(TImageStyle style);
    bool ProgressiveColor() const { return m_progressiveColor; }
    void SetProgressiveColor(bool on);
    TColor ProgressiveSColor() const { return m_progressiveSColor; }
    void SetProgressiveSColor(TColor color);
    TColor ProgressiveEColor() const { return m_progressiveEColor; }
    void SetProgressiveEColor(TColor color);

    // The painted surface (colour, caption, gradient or picture), without child controls.
    QImage Surface() const;
    // One pixel of it; an invalid colour outside the panel.
    QColor SurfacePixel(QPoint point) const;
    // Whether the flat buttons on the panel take their face from its painted surface (the
    // caption panel's do).
    virtual bool ButtonsFollowSurface() const { return false; }

protected:
    void Paint(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Painted from scratch: the surface kept for the flat buttons is made anew.
    void SurfaceChanged() override;
    void ParentColorChanged() override;
    void invalidateSurface();

private:
    void paintSurface(QPainter& painter);
    void paintGradient(QPainter& painter);
    void paintPicture(QPainter& painter);
    void changed();

    TImageStyle m_backGroundImageStyle = IsTitle;
    QPixmap m_backGroundImage;
    TColor m_progressiveSColor = 0;
    bool m_progressiveColor = false;
    TColor m_progressiveEColor = 0;
    mutable QImage m_surface;
};

class TFlatButton;

// Binds a QAction to a flat button: the button shows the action's text, enabled state,
// visibility and tip, and a click triggers the action.
class TFlatButtonActionLink : public QObject {
    Q_OBJECT

public:
    TFlatButtonActionLink(QAction* action, TFlatButton* client);
    QAction* Action() const { return m_action; }
    void Execute();

private:
    void update();

    QPointer<QAction> m_action;
    TFlatButton* FClient;
};

// A frameless button painted as one flat rectangle whose colour follows the mouse (normal,
// hovered, pressed), with an optional caption and picture (glyph), each at one of nine places.
class TFlatButton : public TPanel {
    Q_OBJECT

public:
    explicit TFlatButton(QWidget* parent = nullptr);

    QPixmap Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& glyph);
    TPosStation GlyphPos() const { return m_glyphPos; }
    void SetGlyphPos(TPosStation pos);
    TPosStation CaptionPos() const { return m_captionPos; }
    void SetCaptionPos(TPosStation pos);
    TColor ForeColor() const { return m_foreColor; }
    void SetForeColor(TColor color);
    TColor MouseOverBackColor() const { return m_mouseOverBackColor; }
    void SetMouseOverBackColor(TColor color);
    TColor MouseDownBackColor() const { return m_mouseDownBackColor; }
    void SetMouseDownBackColor(TColor color);
    TMoustState MouseState() const { return m_mouseState; }

    // Links the action (nullptr unlinks); the link is the button's own.
    void SetAction(QAction* action);
    QAction* Action() const;

    // The face colour for the current mouse state.
    QColor FaceColor() const;

Q_SIGNALS:
    // A left-button press and release on the button.
    void clicked();

protected:
    void Paint(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void ParentColorChanged() override { repaint(); }

private:
    QColor normalFaceColor() const;
    void setMouseState(TMoustState state);

    QPixmap m_glyph;
    TMoustState m_mouseState = msNone;
    TColor m_mouseOverBackColor = clNone;
    TColor m_mouseDownBackColor = clNone;
    TPosStation m_glyphPos = psMiddleCenter;
    TPosStation m_captionPos = psMiddleCenter;
    TColor m_foreColor = clWindowText;
    TFlatButtonActionLink* m_actionLink = nullptr;
};
