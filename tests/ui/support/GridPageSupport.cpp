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
    dm = nullptr;
    module.reset();
    gLangIni = m_oldLang;
    ResetLanguageStrings();
    DoneDbClasses();
}

std::unique_ptr<TfrmSingle> GridPageWorld::make(TMainPage page) const {
    QString error;
    std::unique_ptr<TfrmBase> made = ProgramPages()[page].Make(&error);
    if (!made || !qobject_cast<TfrmSingle*>(made.get())) {
        ADD_FAILURE() << "no grid page: " << error.toStdString();
        return nullptr;
    }
    EXPECT_TRUE(made->RefreshData());
    return std::unique_ptr<TfrmSingle>(static_cast<TfrmSingle*>(made.release()));
}

QStringList GridPageWorld::rows(TDbTable table, const QStringList& columns) const {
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

TGridView& ViewOf(const TfrmBase& page) {
    auto* view = page.findChild<TGridView*>(QStringLiteral("grdMaster"));
    if (!view) throw std::logic_error("the page has no grid");
    return *view;
}

TDataSet& DataSetOf(const TfrmBase& page) {
    return ViewOf(page).GridModel()->DataSet();
}

}  // namespace gridtest
