#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ccsType.h"

class TGlobal;
class Tdm;

namespace uitest {

// The template data file of a machine type (made once per program).
QByteArray TemplateOf(TMachineType type);

// A test of the program's main window: a fresh program folder (the four templates in Data/,
// a language file) and working folder per test; startEngine makes the engine's globals and
// the data module over them as the program does, stopEngine frees them in reverse (the
// windows over them go first).
class ProgramTest : public ::testing::Test {
public:
    ProgramTest();
    ~ProgramTest() override;
    void SetUp() override;
    void TearDown() override { stopEngine(); }

    QString appPath(const QString& name) const { return appDir.filePath(name); }
    QString templatePath(TMachineType type) const;
    // The globals over the folders, with these lines in section [Config] of Config.ini.
    void startEngine(const QByteArray& config = {});
    void stopEngine();

    QTemporaryDir appDir;
    QTemporaryDir tempDir;
    std::unique_ptr<TGlobal> global;
    std::unique_ptr<Tdm> module;
};

}  // namespace uitest
