// What the main window tells the operator besides the pages: the summary of the last command
// in the status bar, what an upload stopped midway left on the register, and whether a
// register answers at the configured connection.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QTime>

#include "IniConfig.h"
#include "GridTables.h"
#include "Schema.h"
#include "dbDm.h"
#include "uDeviceTransfer.h"
#include "uLangStrings.h"
#include "uParameter.h"
#include "uUtils.h"
#include "ufrmMain.h"

namespace {

// More parameter tables than this are summed up as a count.
constexpr int ParameterTitlesShown = 3;
const char* const OffReasonProperty = "offReason";

// A navigation title without the dots of a title that opens a page ("Logo...").
QString PlainTitle(const QString& title) {
    QString plain = title;
    while (plain.endsWith(QLatin1Char('.'))) plain.chop(1);
    return plain;
}

QString Now() {
    return QTime::currentTime().toString(QStringLiteral("HH:mm"));
}

// The rows the working database holds for a grid table; filled: only those with a name (a
// row with a blank name is an empty slot of the register).
qint64 RowCount(TPageOption table, bool filled) {
    if (!dm) return 0;
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ") + QuotedName(TableName(table));
    if (const char* name = GridTable(table).NameColumn; filled && name)
        sql += QStringLiteral(" WHERE TRIM(COALESCE(") + QuotedName(QLatin1String(name)) +
               QStringLiteral(", '')) <> ''");
    const QList<QList<Value>> rows = dm->Query(sql);
    return rows.isEmpty() || rows.first().isEmpty() ? 0 : qint64(rows.first().first().toNumber());
}

// The register's identity as the fiscal-code pane shows it.
QString RegisterText(const TECRProp& prop) {
    return FormatText(QStringLiteral("%s[%s]"),
                      {Value(prop.FisCode), Value(MachineTypeCaption(prop.MachineType))});
}

}  // namespace

// ---- the summary of a command ----

void TfrmMain::buildSummaryPane() {
    m_summaryPane = new QLabel(statusBar());
    m_summaryPane->setObjectName(QStringLiteral("spSummary"));
    m_summaryPane->setFrameShape(QFrame::Panel);
    m_summaryPane->setFrameShadow(QFrame::Sunken);
    m_summaryPane->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // A long summary must not widen the window; its tooltip holds it whole.
    m_summaryPane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // It takes twice the room of the data file's pane, which is often the same file.
    statusBar()->addPermanentWidget(m_summaryPane, 2);
}

QString TfrmMain::SummaryText() const {
    return m_summaryPane ? m_summaryPane->text() : QString();
}

void TfrmMain::showSummary(const QString& text) {
    m_summaryPane->setText(text);
    m_summaryPane->setToolTip(text);
}

QList<TNoteItem> TfrmMain::noteItemsOf(const QList<TPageOption>& pages) {
    QList<TNoteItem> items;
    for (const TNoteItem& item : gNoteItems)
        if (item.Page != poNULL && item.Visible && pages.contains(MainPageOf(item.Page)))
            items << item;
    return items;
}

QString TfrmMain::tablesSummary(const QList<TNoteItem>& items, bool upload) const {
    QStringList done, nothingSent, parameters;
    for (const TNoteItem& item : items) {
        const QString title = PlainTitle(item.Title);
        if (IsParameterPage(item.Page)) {
            parameters << title;
        } else if (IsGridPage(item.Page)) {
            // An upload sends no block of an empty table: the register's table stays.
            if (upload && RowCount(item.Page, false) == 0)
                nothingSent << FormatText(SNothingSent, {Value(title)});
            else
                done << title + QLatin1Char(' ') + QLocale().toString(RowCount(item.Page, true));
        } else if (item.Page != poNULL) {
            done << title;
        }
    }
    if (parameters.size() > ParameterTitlesShown)
        done << FormatText(SParameterTables, {Value(qint64(parameters.size()))});
    else
        done << parameters;
    QStringList parts;
    if (!done.isEmpty()) parts << done.join(QStringLiteral(", "));
    parts << nothingSent;
    return parts.join(QStringLiteral("; "));
}

void TfrmMain::showDoneSummary(const QString& actionName, const QList<TNoteItem>& items,
                               bool upload, const QString& file) {
    const QString command = Action(actionName)->text();
    const QString tables = tablesSummary(items, upload);
    showSummary(
        file.isEmpty()
            ? FormatText(SCommandDone, {Value(command), Value(tables), Value(Now())})
            : FormatText(SCommandDoneFile, {Value(command), Value(tables),
                                            Value(QDir::toNativeSeparators(file)), Value(Now())}));
}

// ---- an upload stopped midway ----

QString TfrmMain::uploadStopState(const TNoteItem& item) const {
    const TTransferBlocks blocks = LastTransferBlocks();
    // Nothing of the table went out, or all of it did: the register holds one whole table.
    if (blocks.Total == 0 || blocks.Done >= blocks.Total) return {};
    return FormatText(SUploadStoppedIn, {Value(PlainTitle(item.Title)), Value(qint64(blocks.Done)),
                                         Value(qint64(blocks.Total))});
}

void TfrmMain::showUploadStopped(const QList<TNoteItem>& sent, const QString& state) {
    const QString command = Action(QStringLiteral("actUpLoad"))->text();
    const QString tables = tablesSummary(sent, true);
    showSummary(FormatText(
        SCommandStopped,
        {Value(command), Value(tables.isEmpty() ? state : tables + QStringLiteral("; ") + state),
         Value(Now())}));
}

// ---- the register's state ----

QString TfrmMain::connectionText() const {
    return StatusText(spConnect);
}

void TfrmMain::showRegisterState() {
    const bool connected = m_connectState == 0;
    const QString reason =
        connected ? QString() : FormatText(SNoRegisterAt, {Value(connectionText())});
    for (const char* name : {"actDownLoad", "actUpLoad"})
        setOffReason(Action(QLatin1String(name)), reason);
    QLabel* pane = m_panes[size_t(spFicalCode)];
    if (!m_registerLost) {
        pane->setToolTip(QString());
        return;
    }
    pane->setText(SNoRegister);
    QString tip = reason.isEmpty() ? FormatText(SNoRegisterAt, {Value(connectionText())}) : reason;
    if (!FECRProp.FisCode.isEmpty())
        tip += QStringLiteral("; ") + FormatText(SLastRegister, {Value(RegisterText(FECRProp))});
    pane->setToolTip(tip);
}

void TfrmMain::setOffReason(QAction* action, const QString& reason) {
    // Only what was appended here is taken away: the rest of the tooltip is the action's own.
    const QString previous = action->property(OffReasonProperty).toString();
    QString tip = action->toolTip();
    const QString appended = QLatin1Char('\n') + previous;
    if (!previous.isEmpty() && tip.endsWith(appended)) tip.chop(appended.size());
    action->setProperty(OffReasonProperty, reason);
    action->setToolTip(reason.isEmpty() ? tip : tip + QLatin1Char('\n') + reason);
}

QString TfrmMain::machineMismatchText(TMachineType reported) {
    return SMachineNotMatch + QLatin1Char('\n') +
           FormatText(SMachineModels, {Value(MachineTypeCaption(ConfiguredMachineType())),
                                       Value(MachineTypeCaption(reported))});
}
