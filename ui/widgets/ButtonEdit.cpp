/*
 * Builds a line edit with a three-dot button drawn at runtime inside its trailing edge; pressing
 * that button emits buttonClicked, and button() hands out the action itself.
 */
#include "ButtonEdit.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// Three dots on a transparent square.
QIcon EllipsisIcon() {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    // Dots centred at x 3.5, 8 and 12.5, y 11.5, radius 1.5, so they sit low in the 16-pixel
    // square like an ellipsis.
    for (int k = 0; k < 3; ++k) painter.drawEllipse(QPointF(3.5 + 4.5 * k, 11.5), 1.5, 1.5);
    return QIcon(pixmap);
}

}  // namespace

TButtonEdit::TButtonEdit(QWidget* parent) : QLineEdit(parent) {
    m_button = addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
    m_button->setObjectName(QStringLiteral("qt_ellipsis"));
    connect(m_button, &QAction::triggered, this, &TButtonEdit::buttonClicked);
}
