#pragma once

#include <memory>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "IniConfig.h"
#include "LangFile.h"

class QWidget;
class TGlobal;
class Tdm;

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

// Drops what a main-window test made of the program's engine, in the program's stop order:
// the data module, the language strings, the service objects, the translated navigation
// entries and the table classes.
void DropProgramEngine(std::unique_ptr<Tdm>& module, std::unique_ptr<TGlobal>& global);

// A window test over fresh settings and language data: gLangIni is an empty language table
// (lang) and the language strings are English; useSettings lays a Config.ini of its own and
// installs it as gIniConfig. Everything is put back after the test.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString file() const { return dir.filePath(QStringLiteral("Config.ini")); }
    // Config.ini holds section [Config] with these lines.
    void useSettings(const QByteArray& configLines);

    QTemporaryDir dir;
    std::unique_ptr<TIniConfig> settings;
    TLangFile lang;

private:
    void dropSettings();
    TLangFile* m_oldLang = nullptr;
};

}  // namespace uitest
