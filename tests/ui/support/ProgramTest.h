#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ccsType.h"

class TGlobal;
class Tdm;
class TfrmMain;

namespace uitest {

// The template data file of a machine type (made once per program).
QByteArray TemplateOf(TMachineType type);

// Checks the navigation tree's nodes of these tables and no other.
void CheckOnlyTables(const TfrmMain& window, const QList<TPageOption>& tables);
// Selects the tree node of a table, so its page is shown.
void ShowTablePage(TfrmMain& window, TPageOption option);

// The settings lines of a program that reaches a register simulator on this loopback port
// and is configured for this machine type (detection every ten seconds).
QByteArray SimulatorSettings(quint16 port, TMachineType type);
// The program's window as it starts (the application active), shown and active, once
// detection saw the register (UpLoad enabled) or five seconds passed.
std::unique_ptr<TfrmMain> OpenProgramWindow();
// Hides the progress window and closes the program's window, before the engine stops.
void CloseProgramWindow(std::unique_ptr<TfrmMain>& window);

// A register request as "command block length time-out" (the command in four hex digits).
QString RequestText(int command, int block, int length, int timeOut);
// The simulator's transcript entries as request texts.
template <class Entries>
QStringList RequestTexts(const Entries& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << RequestText(e.command, e.parameter, e.dataLength, e.timeoutMs);
    return out;
}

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
