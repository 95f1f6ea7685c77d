/*
 * Helpers shared by the widget tests. Grab, PixelOf and Render capture a widget's painting for
 * pixel checks or as PNG files, and ShowAndWait makes sure a window is really exposed before input
 * is sent to it. SettingsTest swaps its own language table and Config.ini into the globals around
 * each test and then restores them. DropProgramEngine tears down what ProgramTest::startEngine
 * built.
 */
#include "UiTestSupport.h"

#include <QDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "DbClassRegistry.h"
#include "TestSupport.h"
#include "dbDm.h"
#include "uGlobal.h"
#include "uLangStrings.h"

namespace uitest {

QImage Grab(QWidget* widget) {
    // Converted to ARGB32 so pixelColor comparisons do not depend on the platform's pixmap format.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QColor PixelOf(QWidget* widget, QPoint at) {
    return Grab(widget).pixelColor(at);
}

QString Render(QWidget* widget, const QString& name) {
    // The folder comes from the build-time KELVOR_RENDER_DIR macro and is created on first use.
    const QDir dir(QStringLiteral(KELVOR_RENDER_DIR));
    QDir().mkpath(dir.path());
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    EXPECT_TRUE(widget->grab().save(path, "PNG")) << path.toStdString();
    return path;
}

void ShowAndWait(QWidget* widget) {
    widget->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(widget));
}

void SettingsTest::SetUp() {
    // The previous table is kept so TearDown can put it back after the test.
    m_oldLang = gLangIni;
    gLangIni = &lang;
    ResetLanguageStrings();
}

void SettingsTest::TearDown() {
    dropSettings();
    gLangIni = m_oldLang;
    ResetLanguageStrings();
}

void SettingsTest::dropSettings() {
    // The global is cleared first, so it never points at a settings object that is being or has
    // been destroyed.
    gIniConfig = nullptr;
    // Settings write themselves when they go.
    settings.reset();
}

void SettingsTest::useSettings(const QByteArray& configLines) {
    dropSettings();
    testsupport::writeFile(file(), QByteArray("[Config]\n") + configLines);
    settings = std::make_unique<TIniConfig>(file());
    gIniConfig = settings.get();
}

void DropProgramEngine(std::unique_ptr<Tdm>& module, std::unique_ptr<TGlobal>& global) {
    // Each global pointer is cleared before its object is freed, and the data module goes before
    // the globals it was built over.
    dm = nullptr;
    module.reset();
    ResetLanguageStrings();
    gGlobal = nullptr;
    global.reset();
    gNoteItems.clear();
    DefaultNoteItems = EnglishNoteItems();
    DoneDbClasses();
}

}  // namespace uitest
