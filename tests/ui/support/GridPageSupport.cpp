/*
 * Builds and tears down the global state a grid page needs, makes pages from the program's page
 * table, reads tables back through the data module, and finds a page's grid. GridPageWorld swaps
 * in its own language table and sets the global dm to its module. Its destructor puts both back in
 * reverse order.
 */
#include "GridPageSupport.h"

#include <stdexcept>

#include <QDir>

#include <gtest/gtest.h>

#include "DataSet.h"
#include "DbClassRegistry.h"
#include "GridModel.h"
#include "GridView.h"
#include "Schema.h"
#include "uLangStrings.h"
#include "ufrmSingle.h"

namespace gridtest {

GridPageWorld::GridPageWorld(const TConfigValues& configRow) {
    InitDbClasses();
    m_oldLang = gLangIni;
    // Pages read strings through the global language table, so it is pointed at this world's empty
    // one and the strings are reset over it. The old pointer is kept for the destructor.
    gLangIni = &lang;
    ResetLanguageStrings();
    const QString work = dir.filePath(QStringLiteral("work"));
    EXPECT_TRUE(QDir().mkpath(work));
    const TFileNames files = WorkingFileNames(work, dir.filePath(QStringLiteral("none.Qendal")));
    module = std::make_unique<Tdm>(files, gDbConfig);
    dm = module.get();
    if (!module->SQLConn().open(files.DataBaseFile)) {
        ADD_FAILURE() << "cannot open the working database";
        return;
    }
    CreateTemplateDataBase(module->SQLConn(), configRow);
    module->SQLConnAfterConnect();
}

GridPageWorld::~GridPageWorld() {
    // dm is cleared before the module goes, so it never points at a freed module. The table
    // classes are released last, pairing InitDbClasses.
    dm = nullptr;
    module.reset();
    gLangIni = m_oldLang;
    ResetLanguageStrings();
    DoneDbClasses();
}

std::unique_ptr<TfrmSingle> GridPageWorld::make(TPageOption page) const {
    QString error;
    std::unique_ptr<TfrmBase> made = ProgramPages()[page].Make(&error);
    // A page that is made but is not a TfrmSingle is destroyed here, when made goes out of scope.
    if (!made || !qobject_cast<TfrmSingle*>(made.get())) {
        ADD_FAILURE() << "no grid page: " << error.toStdString();
        return nullptr;
    }
    EXPECT_TRUE(made->RefreshData());
    // The static cast holds because qobject_cast checked the type above.
    return std::unique_ptr<TfrmSingle>(static_cast<TfrmSingle*>(made.release()));
}

QStringList GridPageWorld::rows(TPageOption table, const QStringList& columns) const {
    QStringList out;
    const QString sql = QStringLiteral("SELECT ") + QuotedNames(columns) +
                        QStringLiteral(" FROM ") + QuotedName(TableName(table)) +
                        QStringLiteral(" ORDER BY ") + QuotedName(TableKey(table));
    for (const QList<Value>& row : module->Query(sql)) {
        QStringList cells;
        for (const Value& v : row) cells << (v.isNull() ? QStringLiteral("-") : v.toText());
        out << cells.join(u'|');
    }
    return out;
}

void GridPageWorld::execute(const QString& sql) const {
    module->Execute(sql);
}

void FillGreekRows(const SqliteDb& db) {
    // Departments and groups are updated rather than inserted, because the template already holds
    // their blank rows. An UPDATE that matches no row changes nothing and raises no SQL error.
    const char* statements[] = {
        "INSERT INTO PLU (id, ccName, unitPrice, Stock, depIdx, Barcode, groupIdx, TaxID, "
        "changeprice, numinput, noteprint, PrintMode) VALUES "
        "(1, 'ΚΑΦΕΣ ΕΛΛΗΝΙΚΟΣ', 2.5, 120, 1, '5201234567890', 1, 1, 0, 0, 0, 1),"
        "(2, 'ΦΡΑΠΕ', 3, -4.5, 1, NULL, 1, 2, 1, 0, 0, 1),"
        "(3, 'Τυρόπιτα σπιτική', 2.8, 35.25, 2, '5209876543210', 2, 3, 0, 1, 0, 0),"
        "(5, 'ΝΕΡΟ 0.5L', 0.5, 400, 3, NULL, 3, 1, 0, 0, 1, 1)",
        "UPDATE Department SET ccName='ΡΟΦΗΜΑΤΑ', taxIdx=1, unitPrice=2.5, limitAmt=100, "
        "Print=1, PrintMode=1 WHERE depIdx=1",
        "UPDATE Department SET ccName='ΣΦΟΛΙΑΤΑ', taxIdx=2, unitPrice=0, unitPrice2=1.2, "
        "limitAmt=50 WHERE depIdx=2",
        "UPDATE Department SET ccName='ΑΝΑΨΥΚΤΙΚΑ', taxIdx=1, limitAmt=9999999.99 "
        "WHERE depIdx=3",
        "UPDATE ccGroup SET GroupName='ΚΑΦΕΔΕΣ' WHERE Id=1",
        "UPDATE ccGroup SET GroupName='Γλυκά και αρτοσκευάσματα' WHERE Id=2",
        "INSERT INTO Customer (CustomerID, CustomerName, VatNum, CompanyName, ProfessionName, "
        "Address, Town, TaxOffice, Telephone, CheckFlag) VALUES "
        "('1', 'ΝΙΚΟΣ ΠΑΠΑΔΟΠΟΥΛΟΣ', '123456789', 'ΑΦΟΙ ΠΑΠΑΔΟΠΟΥΛΟΙ ΟΕ', 'ΚΑΦΕΤΕΡΙΑ', "
        "'Ερμού 12', 'ΑΘΗΝΑ', 'Α΄ ΑΘΗΝΩΝ', '2101234567', 0),"
        "('2', 'ΜΑΡΙΑ ΓΕΩΡΓΙΟΥ', '987654321', '', 'ΦΑΡΜΑΚΕΙΟ', 'Αγίου Νικολάου 3', "
        "'ΠΑΤΡΑ', 'Α΄ ΠΑΤΡΩΝ', '2610123456', 1)",
    };
    for (const char* sql : statements) db.execute(QString::fromUtf8(sql));
}

TGridView& ViewOf(const TfrmBase& page) {
    auto* view = page.findChild<TGridView*>(QStringLiteral("grdMaster"));
    // This throws rather than failing the test, because the function must return a reference.
    if (!view) throw std::logic_error("the page has no grid");
    return *view;
}

TDataSet& DataSetOf(const TfrmBase& page) {
    return ViewOf(page).GridModel()->DataSet();
}

}  // namespace gridtest
