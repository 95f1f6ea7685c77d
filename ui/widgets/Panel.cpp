/*
 * A painted surface whose colour is its own or its parent's. Each setter calls the SurfaceChanged
 * hook before repainting, and a colour change is passed on to child panels that follow their
 * parent's colour.
 */
#include "Panel.h"

#include <QPainter>
#include <QPaintEvent>

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

void TPanel::SetCaption(const QString& caption) {
    // An unchanged caption triggers no hooks and no repaint.
    if (m_caption == caption) return;
    m_caption = caption;
    CaptionChanged();
    SurfaceChanged();
    update();
}

void TPanel::SetShowCaption(bool show) {
    m_showCaption = show;
    SurfaceChanged();
    repaint();
}

void TPanel::SetColor(TColor color) {
    m_color = color;
    m_parentColor = false;
    colorChanged();
}

void TPanel::SetParentColor(bool parentColor) {
    m_parentColor = parentColor;
    colorChanged();
}

QColor TPanel::BackgroundColor() const {
    if (m_parentColor) {
        // A parent panel is asked for its own resolved colour, so a chain of following panels ends
        // at the first with a colour of its own.
        if (const auto* panel = qobject_cast<const TPanel*>(parentWidget()))
            return panel->BackgroundColor();
        if (parentWidget()) return parentWidget()->palette().color(QPalette::Window);
        return palette().color(QPalette::Window);
    }
    const QColor own = PlatformColor(m_color);
    // A colour PlatformColor cannot turn into a valid QColor falls back to the palette's window
    // colour.
    return own.isValid() ? own : palette().color(QPalette::Window);
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter);
}

void TPanel::Paint(QPainter& painter) {
    painter.fillRect(rect(), BackgroundColor());
    if (m_showCaption && !m_caption.isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, m_caption);
    }
}

void TPanel::colorChanged() {
    SurfaceChanged();
    repaint();
    // Children that follow this panel's colour hear of the change.
    for (QObject* child : children()) {
        // Only direct children are told; the default ParentColorChanged repaints without passing
        // the change further down.
        if (auto* panel = qobject_cast<TPanel*>(child); panel && panel->ParentColor())
            panel->ParentColorChanged();
    }
}
