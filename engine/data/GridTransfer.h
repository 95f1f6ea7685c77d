#pragma once

#include "DataSet.h"
#include "IProgress.h"
#include "uDbClass.h"

// Pack and unpack of the four grid tables (PLU, Department, ccGroup, Customer) between a
// page's data set and its record object's Memory, as the page framework's transfers expect:
// the pack appends one record per row to Memory (the framework empties it first), the unpack
// reads Memory from its start. One loop serves every table; what differs is a small rule set
// per table (GridTransfer.cpp), and the fields travel through the table's column table.
//
// Record numbering: a PLU carries its own number; a department, group or customer is its
// position, from 1, in the data set's order (the page's query orders by the key that decides
// the slot). Customers go one record per block.
//
// Both loops read the progress's WorkStatus after each record and let events run after every
// 50th record.

// After record `done` (from 1) of a record loop: the progress shows it when showPosition,
// events run every 50th record; false once the work status is no longer wsRight (Cancel, or
// an error shown).
bool ProgressStep(IProgress& progress, int done, bool showPosition);

// Bytes per upload block: one customer record, or the most whole records of the other
// tables that fit one transfer block.
int GridPackSize(const TDbClass& record);

// Packs every row of the data set (a pending edit is posted first) in its order: a row whose
// name is blank goes out as an empty (zero) record. A new row with nothing in it is neither
// posted nor packed: it stays as it is. Progress: Maximum the row count, CurPos
// each row. False when a record cannot be packed or Cancel was pressed: nothing is to be
// uploaded then. An empty table packs nothing and gives true. The current row is kept;
// refusedRow, when given, tells the row a refusal stopped at (-1 when none did).
bool PackGridTable(TDataSet& set, TDbClass& record, IProgress& progress, int* refusedRow = nullptr);

// Replaces the data set's table with the records of Memory (whole records; a trailing
// partial one is ignored). Every record is parsed before the table is touched, then the
// table is emptied and refilled in one transaction, each row through the data set's
// before-post check. An empty register slot becomes a blank row (department, group, customer)
// or no row (PLU, as does a PLU number already stored); rows beyond the table's configured
// record count are not stored (a record with data among them is logged). Memory with no
// record empties the table.
//
// False, with the table as it was, when a record cannot be parsed (the record object logs
// it) or Cancel was pressed. A row the check refuses, or a database failure, throws
// KelvorError naming the record, again with the table as it was.
bool UnpackGridTable(TDataSet& set, TDbClass& record, IProgress& progress);
