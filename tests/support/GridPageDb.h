#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DataSet.h"
#include "DbClassRegistry.h"
#include "GridPageSetup.h"
#include "GridTables.h"
#include "Schema.h"
#include "SqliteDb.h"
#include "uDbClass.h"
#include "uGridRecords.h"
#include "uValidators.h"

// A fresh data set in a temporary folder, made like a model's template (its Config row, blank
// department and group rows) but with small tables, so that limits are reached with a few
// rows: 5 PLUs, 4 departments, 3 groups, 3 customers unless a test asks for others.
struct TGridSizes {
    int plus = 5;
    int departments = 4;
    int groups = 3;
    int customers = 3;
};

class GridPageDb {
public:
    explicit GridPageDb(TGridSizes sizes = {}) : GridPageDb(SmallTables(sizes)) {}
    // A data set of the model's template sizes.
    explicit GridPageDb(TMachineType model) : GridPageDb(DefaultConfigValues(model)) {}
    explicit GridPageDb(const TConfigValues& configRow) {
        if (!dir.isValid() || !db.open(dir.filePath(QStringLiteral("db.sqlite")))) {
            ADD_FAILURE() << "cannot open a working database";
            return;
        }
        CreateTemplateDataBase(db, configRow);
        ReadDbConfig(db, config);
        ctx.Db = &db;
        ctx.Config = &config;
    }

    static TConfigValues SmallTables(TGridSizes sizes) {
        TConfigValues row = DefaultConfigValues(mtMRX1);
        row.set(QStringLiteral("PLUCount"), sizes.plus);
        row.set(QStringLiteral("departmentCount"), sizes.departments);
        row.set(QStringLiteral("GroupCount"), sizes.groups);
        row.set(QStringLiteral("CustomerCount"), sizes.customers);
        return row;
    }

    // A page's data set, set up as the page does and open.
    std::unique_ptr<TDataSet> page(TPageOption table) const {
        auto set = std::make_unique<TDataSet>(db, table);
        ApplyGridPageSetup(*set, [this] { return ctx; });
        set->Open();
        return set;
    }

    // The page's record object, made as the program makes it (the class registry, by the name
    // its table's descriptor gives), reading this data set's table sizes.
    std::unique_ptr<TDbClass> record(TPageOption table) const {
        RegisterGridRecordClasses();
        std::unique_ptr<TDbClass> object = CreateDbClass(RecordClassName(table));
        object->setConfig(&config);
        return object;
    }

    // Inserts a row: "column=value" pairs, values bound as given.
    void insert(TPageOption table, const QStringList& columns, const QList<Value>& values) const {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
        db.execute(QStringLiteral("INSERT INTO ") + QuotedName(TableName(table)) +
                       QStringLiteral(" (") + QuotedNames(columns) + QStringLiteral(") VALUES (") +
                       marks.join(QLatin1Char(',')) + QLatin1Char(')'),
                   values);
    }

    // The stored rows of the columns, in the page's order: each row's values joined by '|'.
    QStringList rows(TPageOption table, const QStringList& columns) const {
        const std::unique_ptr<TDataSet> set = page(table);
        QStringList out;
        for (int row = 0; row < set->RowCount(); ++row) {
            QStringList cells;
            for (const QString& column : columns) {
                const Value& v = set->Cell(row, set->RequireField(column));
                cells.append(v.isNull() ? QStringLiteral("-") : v.toText());
            }
            out.append(cells.join(QLatin1Char('|')));
        }
        return out;
    }

    QTemporaryDir dir;
    SqliteDb db;
    TDbConfig config;
    TValidatorContext ctx;
};
