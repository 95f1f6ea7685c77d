#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "LogShower.h"

// The log's shower over a list of the window: a multi-line text box (QPlainTextEdit), a list
// box (QListWidget) or a list view (QTreeWidget: the date and time in the first column, the
// text in the second). Any other widget is refused. Entries logged on another thread reach
// the widget through its own thread's events, in their order; a widget that is gone takes
// nothing. Not owned by the logger: it must outlive the logger's use of it (TLogger::SetShower).
class TLogShowerWidget : public ILogShower {
public:
    // Throws KelvorError "UnSupport this owner:<class name>" for a widget of no supported kind.
    explicit TLogShowerWidget(QWidget* owner);

    TLogShowerKind Kind() const override { return m_kind; }
    void AddEntry(const QString& line, const QString& stamp, const QString& text,
                  int level) override;
    void Clear() override;

    // The list view's small pictures, one per level from 0: an entry whose level has one
    // shows it.
    void SetLevelIcons(const QList<QIcon>& icons) { m_icons = icons; }

private:
    // Runs the change on the widget's thread (at once when that is the caller's).
    template <class Change>
    void onWidget(Change change);

    QPointer<QWidget> m_owner;
    TLogShowerKind m_kind;
    QList<QIcon> m_icons;
};
