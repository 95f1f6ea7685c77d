/*
 * Draws the borderless forms' custom controls. TBackGroundPanel paints its colour, plus either a
 * gradient or a placed picture, into a cached image. TFlatButton paints a flat face whose colour
 * depends on the mouse state. Free helpers compute placement, gradient columns and tile origins. A
 * panel property change, resize, font or palette change drops the cache; the next Paint or
 * SurfacePixel rebuilds it, and buttons on a panel that follows its surface sample that image for
 * their normal face. TFlatButtonActionLink copies an action's text, enabled state, visibility and
 * tip onto a button, and triggers the action on a completed click.
 */
#include "FlatButton.h"

#include <algorithm>

#include <QAction>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

QPoint PositionOf(TPosStation pos, QSize area, QSize thing) {
    // Integer division truncates toward zero, as the layout rule asks.
    const int left = 0, centreX = (area.width() - thing.width()) / 2,
              right = area.width() - thing.width();
    // The same rule applies vertically: a 12-high thing in a 25-high area gives centreY = 13/2 = 6
    // and bottom = 13, while a 30-high one gives -5/2 = -2 and -5.
    const int top = 0, centreY = (area.height() - thing.height()) / 2,
              bottom = area.height() - thing.height();
    switch (pos) {
        case psLeftTop:
            return {left, top};
        case psLeftCenter:
            return {left, centreY};
        case psLeftBottom:
            return {left, bottom};
        case psMiddleTop:
            return {centreX, top};
        case psMiddleCenter:
            return {centreX, centreY};
        case psMiddleBottom:
            return {centreX, bottom};
        case psRightTop:
            return {right, top};
        case psRightCenter:
            return {right, centreY};
        case psRightBottom:
            return {right, bottom};
    }
    // Reached only for a value outside the nine enumerators, which falls back to the centre.
    return {centreX, centreY};
}

QColor GradientColumn(TColor start, TColor end, int x, int width) {
    // Width - 1 is the divisor: a panel one pixel wide has only its start column.
    const int span = width - 1;
    // Linear blend with truncation: start red 0, end red 255 and width 11 give span 10, so column
    // 5 gets 0 + 255*5/10 = 127.
    auto channel = [&](int s, int e) { return span > 0 ? s + ((e - s) * x) / span : s; };
    return QColor(channel(RedOf(start), RedOf(end)), channel(GreenOf(start), GreenOf(end)),
                  channel(BlueOf(start), BlueOf(end)));
}

QList<QPoint> TilePositions(QSize area, QSize picture) {
    // Neighbouring tiles overlap by two pixels; a picture two pixels wide or less still moves on.
    const int stepX = std::max(1, picture.width() - 2);
    const int stepY = std::max(1, picture.height() - 2);
    QList<QPoint> positions;
    if (picture.isEmpty()) return positions;
    // A 10x10 picture in a 20x20 area steps by 8, so x and y each run -1, 7, 15, giving nine
    // tiles.
    for (int x = -1; x < area.width(); x += stepX)
        for (int y = -1; y < area.height(); y += stepY) positions.append({x, y});
    return positions;
}

// --- TBackGroundPanel --------------------------------------------------------------------

TBackGroundPanel::TBackGroundPanel(QWidget* parent) : TPanel(parent) {}

void TBackGroundPanel::SetBackGroundImage(const QPixmap& image) {
    m_backGroundImage = image.copy();
    changed();
}

void TBackGroundPanel::SetBackGroundImageStyle(TImageStyle style) {
    m_backGroundImageStyle = style;
    changed();
}

void TBackGroundPanel::SetProgressiveColor(bool on) {
    m_progressiveColor = on;
    changed();
}

void TBackGroundPanel::SetProgressiveSColor(TColor color) {
    m_progressiveSColor = color;
    changed();
}

void TBackGroundPanel::SetProgressiveEColor(TColor color) {
    m_progressiveEColor = color;
    changed();
}

// Built lazily and only for a non-empty panel, at device-pixel resolution so sampling matches what
// is shown; it stays until invalidateSurface clears it.
QImage TBackGroundPanel::Surface() const {
    if (m_surface.isNull() && !size().isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        m_surface = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_surface.setDevicePixelRatio(ratio);
        m_surface.fill(Qt::transparent);
        QPainter painter(&m_surface);
        // paintSurface draws into the cached image through this painter, which is how the const
        // method fills its mutable cache.
        const_cast<TBackGroundPanel*>(this)->paintSurface(painter);
    }
    return m_surface;
}

QColor TBackGroundPanel::SurfacePixel(QPoint point) const {
    if (!rect().contains(point)) return QColor();
    const QImage surface = Surface();
    const qreal ratio = surface.devicePixelRatio();
    // Logical coordinates are scaled by the ratio: at ratio 2, point (5, 3) reads image pixel (10,
    // 6).
    return surface.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

void TBackGroundPanel::Paint(QPainter& painter) {
    const QImage surface = Surface();
    if (!surface.isNull()) painter.drawImage(0, 0, surface);
}

void TBackGroundPanel::paintSurface(QPainter& painter) {
    TPanel::Paint(painter);
    // The gradient wins over the picture; with neither, only the base panel's painting remains.
    if (m_progressiveColor)
        paintGradient(painter);
    else if (!m_backGroundImage.isNull())
        paintPicture(painter);
}

void TBackGroundPanel::paintGradient(QPainter& painter) {
    // Each x gets a one-pixel-wide column of a single colour from GradientColumn.
    for (int x = 0; x < width(); ++x)
        painter.fillRect(x, 0, 1, height(),
                         GradientColumn(m_progressiveSColor, m_progressiveEColor, x, width()));
}

void TBackGroundPanel::paintPicture(QPainter& painter) {
    const QPixmap& image = m_backGroundImage;
    switch (m_backGroundImageStyle) {
        case IsCenter:
            painter.drawPixmap(PositionOf(psMiddleCenter, size(), image.size()), image);
            break;
        case IsStreach:
            painter.drawPixmap(rect(), image);
            break;
        case IsTitle:
            // IsTitle draws the picture once at the top-left corner, unscaled.
            painter.drawPixmap(0, 0, image);
            break;
        case IsRepeat:
            for (const QPoint& at : TilePositions(size(), image.size()))
                painter.drawPixmap(at, image);
            break;
    }
}

void TBackGroundPanel::resizeEvent(QResizeEvent* event) {
    invalidateSurface();
    TPanel::resizeEvent(event);
}

void TBackGroundPanel::changeEvent(QEvent* event) {
    // Font and palette changes alter what TPanel paints, so the cached surface has to be rebuilt.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        invalidateSurface();
    TPanel::changeEvent(event);
}

void TBackGroundPanel::ParentColorChanged() {
    SurfaceChanged();
    repaint();
}

void TBackGroundPanel::SurfaceChanged() {
    invalidateSurface();
    // Flat buttons on the panel may take their face from the new surface.
    for (QObject* child : children())
        if (auto* button = qobject_cast<TFlatButton*>(child)) button->update();
}

void TBackGroundPanel::invalidateSurface() {
    m_surface = QImage();
}

void TBackGroundPanel::changed() {
    SurfaceChanged();
    // repaint paints at once rather than queueing, so the new surface shows before the setter
    // returns.
    repaint();
}

// --- TFlatButtonActionLink ------------------------------------------------------------------

TFlatButtonActionLink::TFlatButtonActionLink(QAction* action, TFlatButton* client)
    : QObject(client), m_action(action), FClient(client) {
    // update runs now and again on each change of the action, so the button mirrors it from the
    // start.
    connect(action, &QAction::changed, this, &TFlatButtonActionLink::update);
    update();
}

void TFlatButtonActionLink::Execute() {
    // m_action is a QPointer, so once the action is deleted both Execute and update do nothing.
    if (m_action) m_action->trigger();
}

void TFlatButtonActionLink::update() {
    if (!m_action) return;
    FClient->SetCaption(m_action->text());
    FClient->setEnabled(m_action->isEnabled());
    FClient->setVisible(m_action->isVisible());
    FClient->setToolTip(m_action->toolTip());
}

// --- TFlatButton ----------------------------------------------------------------------------

TFlatButton::TFlatButton(QWidget* parent) : TPanel(parent) {
    SetParentColor(true);
}

void TFlatButton::SetGlyph(const QPixmap& glyph) {
    m_glyph = glyph.copy();
    repaint();
}

void TFlatButton::SetGlyphPos(TPosStation pos) {
    m_glyphPos = pos;
    repaint();
}

void TFlatButton::SetCaptionPos(TPosStation pos) {
    m_captionPos = pos;
    repaint();
}

void TFlatButton::SetForeColor(TColor color) {
    m_foreColor = color;
    repaint();
}

void TFlatButton::SetMouseOverBackColor(TColor color) {
    m_mouseOverBackColor = color;
    repaint();
}

void TFlatButton::SetMouseDownBackColor(TColor color) {
    m_mouseDownBackColor = color;
    repaint();
}

void TFlatButton::SetAction(QAction* action) {
    // Deleting the old link first leaves one action at a time driving the button; each link is a
    // child of the button and goes with it.
    delete m_actionLink;
    m_actionLink = action ? new TFlatButtonActionLink(action, this) : nullptr;
}

QAction* TFlatButton::Action() const {
    return m_actionLink ? m_actionLink->Action() : nullptr;
}

QColor TFlatButton::normalFaceColor() const {
    // On a caption panel with a picture (or a gradient) the face matches the panel's painted
    // surface two pixels left of and below the button's lower-left corner, read from the
    // panel's own rendering (never by grabbing the parent, which would paint this button
    // again).
    const auto* panel = qobject_cast<const TBackGroundPanel*>(parentWidget());
    if (panel && panel->ButtonsFollowSurface() &&
        (!panel->BackGroundImage().isNull() || panel->ProgressiveColor())) {
        // A button at (40, 4) that is 20 high samples panel pixel (38, 26); a point off the panel
        // yields an invalid colour, so the panel's own colour is used.
        const QColor pixel = panel->SurfacePixel(QPoint(x() - 2, y() + height() + 2));
        return pixel.isValid() ? pixel : panel->BackgroundColor();
    }
    return BackgroundColor();
}

QColor TFlatButton::FaceColor() const {
    // A hover or press colour applies only when it is set (not clNone); otherwise the normal face
    // shows in that state too.
    if (m_mouseState == msEnter && m_mouseOverBackColor != clNone)
        return PlatformColor(m_mouseOverBackColor);
    if (m_mouseState == msClick && m_mouseDownBackColor != clNone)
        return PlatformColor(m_mouseDownBackColor);
    return normalFaceColor();
}

void TFlatButton::Paint(QPainter& painter) {
    const QColor face = FaceColor();
    painter.fillRect(rect(), face);
    if (ShowCaption() && !Caption().isEmpty()) {
        painter.setFont(font());
        painter.setPen(PlatformColor(m_foreColor));
        const QFontMetrics metrics(font());
        const QSize text(metrics.horizontalAdvance(Caption()), metrics.height());
        const QRect at(PositionOf(m_captionPos, size(), text), text);
        painter.fillRect(at, face);
        painter.drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Caption());
    }
    if (!m_glyph.isNull()) {
        // The glyph is placed by its device-independent size, so a high-DPI pixmap is positioned
        // by its logical size.
        const QSize glyph = m_glyph.deviceIndependentSize().toSize();
        painter.drawPixmap(PositionOf(m_glyphPos, size(), glyph), m_glyph);
    }
}

void TFlatButton::setMouseState(TMoustState state) {
    m_mouseState = state;
    repaint();
}

void TFlatButton::enterEvent(QEnterEvent* event) {
    TPanel::enterEvent(event);
    setMouseState(msEnter);
}

void TFlatButton::leaveEvent(QEvent* event) {
    TPanel::leaveEvent(event);
    setMouseState(msNone);
}

void TFlatButton::mousePressEvent(QMouseEvent* event) {
    TPanel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) setMouseState(msClick);
}

void TFlatButton::mouseReleaseEvent(QMouseEvent* event) {
    TPanel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    // A click counts only when the press began on this button and the release lands inside it;
    // releasing outside resets the face to normal and emits nothing.
    const bool wasPressed = m_mouseState == msClick;
    const bool inside = rect().contains(event->position().toPoint());
    setMouseState(inside ? msEnter : msNone);
    if (wasPressed && inside) {
        Q_EMIT clicked();
        // clicked is emitted before the action runs, so listeners see the click even if the action
        // then changes the button.
        if (m_actionLink) m_actionLink->Execute();
    }
}
