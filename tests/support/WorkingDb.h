/*
 * Gives a test an empty database with the schema in a temporary folder, plus a helper that stores
 * PLUs by id and name only.
 */
#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Schema.h"
#include "SqliteDb.h"
#include "Value.h"

// A fresh working database in a temporary folder: the schema, no rows.
class TestWorkingDb {
public:
    TestWorkingDb() {
        // On failure the test is marked failed but goes on, with no schema created.
        if (!dir.isValid() || !db.open(dir.filePath(QStringLiteral("db.sqlite")))) {
            ADD_FAILURE() << "cannot open a working database";
            return;
        }
        CreateSchema(db);
    }

    void addPlu(int id, const QString& name) const {
        db.execute(QStringLiteral("INSERT INTO PLU (id, ccName) VALUES (?, ?)"),
                   {Value(id), Value(name)});
    }

    QTemporaryDir dir;
    SqliteDb db;
};
