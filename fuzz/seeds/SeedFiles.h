#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "ccsType.h"

class SqliteDb;

// What the seed writers share: their program's frame and the writing of one input.
namespace seedfiles {

// Writes OUTPUT/<target>/<name>; throws KelvorError when it cannot.
void WriteInput(const QString& output, const QString& target, const QString& name,
                const QByteArray& bytes);

// A whole-data file: the default parameter block, four blank logos and a database made from
// the model's template in a scratch folder, `before` and `after` running on it around the
// template's tables. Throws KelvorError.
using DataBaseStep = std::function<void(const SqliteDb&)>;
QByteArray WholeDataFile(TMachineType model, const DataBaseStep& before, const DataBaseStep& after);

// The program: `write` gets OUTPUT_DIR (the one argument) and runs with a Qt core application
// and the table sizes of the largest model; a KelvorError it throws becomes a message and exit
// status 1, a wrong command line status 2.
int Run(int argc, char** argv, const char* program,
        const std::function<void(const QString&)>& write);

}  // namespace seedfiles
