#pragma once

#include <QString>

#include "ccsType.h"

// The grid table an SD-card block holds: the page that shows it, its record class and the
// name messages give it.
struct TSDGridTable {
    TPageOption Page = poNULL;
    QString RecordClass;
    QString Name;
};

// The grid table of a block; Page is poNULL for the parameter block. The blocks follow each
// other in the file in the order of TMemoryType.
TSDGridTable SDGridTableOf(TMemoryType block);

// Why the blocks of an SD-card file do not fit this data set, read as records of the machine
// type (empty: they fit): each grid block whole records of its table, no more than the table
// holds, every record readable; the parameter block readable as a whole. Throws KelvorError
// when a record class is missing.
QString CheckSDBlocks(const TMemories& blocks, TMachineType type);
