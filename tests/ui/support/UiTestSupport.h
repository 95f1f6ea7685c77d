#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

// Helpers of the widget tests.
namespace uitest {

// The widget as it is painted now (children included).
QImage Grab(QWidget* widget);
// The colour of one pixel of a grab.
QColor PixelOf(QWidget* widget, QPoint at);
// Writes the widget's grab to <build>/renderings/<name>.png and returns the path.
QString Render(QWidget* widget, const QString& name);
// Shows a top-level widget and waits until it is exposed.
void ShowAndWait(QWidget* widget);

}  // namespace uitest
