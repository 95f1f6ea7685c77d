/*
 * Shows log entries in one of three list widgets, chosen once from the widget's class when the
 * shower is made. AddEntry and Clear wrap their change in a lambda and hand it to onWidget.
 * onWidget runs it at once on the widget's own thread, or otherwise queues it to that thread's
 * event loop, so changes reach the widget in the order they were queued.
 */
#include "LogShowerWidget.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>
#include <QTreeWidget>

#include "KelvorError.h"

namespace {

TLogShowerKind KindOf(QWidget* owner) {
    if (qobject_cast<QPlainTextEdit*>(owner)) return TLogShowerKind::TextBox;
    if (qobject_cast<QListWidget*>(owner)) return TLogShowerKind::ListBox;
    if (qobject_cast<QTreeWidget*>(owner)) return TLogShowerKind::ListView;
    // A null widget fails here too, named "null" in the message.
    throw KelvorError(QStringLiteral("UnSupport this owner:") +
                      QString::fromLatin1(owner ? owner->metaObject()->className() : "null"));
}

}  // namespace

TLogShowerWidget::TLogShowerWidget(QWidget* owner) : m_owner(owner), m_kind(KindOf(owner)) {}

template <class Change>
void TLogShowerWidget::onWidget(Change change) {
    QWidget* owner = m_owner;
    // A widget already destroyed leaves the guarded pointer null, and the change is dropped.
    if (!owner) return;
    if (QThread::currentThread() == owner->thread()) {
        change(owner);
        return;
    }
    QMetaObject::invokeMethod(
        owner,
        [guard = QPointer<QWidget>(owner), change] {
            // The queued call checks again, since the widget may be destroyed before the event is
            // handled.
            if (guard) change(guard.data());
        },
        Qt::QueuedConnection);
}

void TLogShowerWidget::AddEntry(const QString& line, const QString& stamp, const QString& text,
                                int level) {
    // The icon is picked on the caller's thread and copied into the change; a level without an
    // icon, negative or past the list, adds the entry with none.
    const QIcon icon = level >= 0 && level < m_icons.size() ? m_icons.at(level) : QIcon();
    onWidget([kind = m_kind, line, stamp, text, icon](QWidget* owner) {
        switch (kind) {
            case TLogShowerKind::TextBox: {
                auto* box = static_cast<QPlainTextEdit*>(owner);
                box->appendPlainText(line);
                box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
                break;
            }
            case TLogShowerKind::ListBox: {
                auto* list = static_cast<QListWidget*>(owner);
                list->addItem(line);
                list->scrollToBottom();
                break;
            }
            case TLogShowerKind::ListView: {
                auto* view = static_cast<QTreeWidget*>(owner);
                auto* item = new QTreeWidgetItem(view, {stamp, text});
                if (!icon.isNull()) item->setIcon(0, icon);
                view->scrollToItem(item);
                break;
            }
        }
    });
}

void TLogShowerWidget::Clear() {
    onWidget([kind = m_kind](QWidget* owner) {
        switch (kind) {
            case TLogShowerKind::TextBox:
                static_cast<QPlainTextEdit*>(owner)->clear();
                break;
            case TLogShowerKind::ListBox:
                static_cast<QListWidget*>(owner)->clear();
                break;
            case TLogShowerKind::ListView:
                static_cast<QTreeWidget*>(owner)->clear();
                break;
        }
    });
}
