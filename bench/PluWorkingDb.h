/*
 * Builds a temporary SQLite working database the first time data() is called: the schema, then
 * PluRows generated PLU rows inserted in one transaction. Later calls return the same object,
 * which lasts until the program's statics are destroyed. If the file cannot be opened, the process
 * aborts.
 */
#pragma once

// The largest grid table for the benches: 65,535 PLU rows in a working database made once
// per bench program.
#include <cstdlib>

#include <QTemporaryDir>

#include "Schema.h"
#include "SqliteDb.h"

namespace benchdata {

constexpr int PluRows = 65535;

class WorkingDataBase {
public:
    WorkingDataBase() {
        if (!db.open(dir.filePath(QStringLiteral("db.sqlite")))) std::abort();
        CreateSchema(db);
        SqliteTransaction tx(db);
        SqliteStatement insert = db.prepare(QStringLiteral(
            "INSERT INTO PLU (id, Barcode, ccName, unitPrice, Stock, depIdx, groupIdx, TaxID, "
            "changeprice, numinput, noteprint, PrintMode, Status) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int i = 1; i <= PluRows; ++i) {
            // Each value is derived from i. For i = 7: barcode "520" plus 7 padded to ten digits
            // ("5200000000007"), unitPrice 1.75, depIdx 8, groupIdx 8, TaxID 3 and changeprice
            // false.
            insert.bindAll({Value(i),
                            Value(QStringLiteral("520%1").arg(i, 10, 10, QLatin1Char('0'))),
                            Value(QStringLiteral("PLU item %1").arg(i)), Value(i * 0.25),
                            Value(100.5), Value(i % 99 + 1), Value(i % 50 + 1), Value(i % 5 + 1),
                            Value(i % 2 == 0), Value(false), Value(true), Value(1), Value(0)});
            insert.step();
            insert.reset();
        }
        tx.commit();
    }

    // Declared before db, so at destruction db goes first and the folder holding its file is
    // removed after it.
    QTemporaryDir dir;
    SqliteDb db;
};

inline WorkingDataBase& data() {
    static WorkingDataBase instance;
    return instance;
}

}  // namespace benchdata
