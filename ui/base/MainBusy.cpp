/*
 * Implements the busy bookkeeping of the main window. TBusy's constructor fills the shared
 * TBusyState with the command's name and caption. When given an area, it also installs an
 * application-wide filter that swallows the operator's input aimed there, and its destructor
 * removes the filter and clears the state. While busy, detection reports are recorded in the held
 * record instead of being applied, and TakeHeld hands them back.
 */
#include "MainBusy.h"

#include <utility>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "uUtils.h"

namespace {

// Only buttons, keys, the wheel, context menus and shortcut overrides count, so paint, focus and
// hover events still pass and the guarded widgets keep redrawing.
bool IsOperatorInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::ShortcutOverride:
            return true;
        default:
            return false;
    }
}

// Drops the operator's input aimed at the guarded widget or anything inside it.
class TInputGuard : public QObject {
public:
    explicit TInputGuard(QWidget* guarded) : m_guarded(guarded) {}

protected:
    // Installed on qApp, this filter sees the events of every object; returning true swallows the
    // event. Events for non-widgets or for widgets outside the guarded tree pass, and once the
    // guarded widget is gone the QPointer is null and everything passes.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_guarded || !IsOperatorInput(event->type())) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && (widget == m_guarded || m_guarded->isAncestorOf(widget));
    }

private:
    QPointer<QWidget> m_guarded;
};

}  // namespace

QString TBusyState::RefusalText() const {
    return FormatText(QStringLiteral("Please wait: \"%s\" is still running."), {Value(m_caption)});
}

bool TBusyState::HoldDeviceChanged(const TECRProp& prop) {
    if (!m_busy) return false;
    // A later report overwrites the earlier one, so only the identity of the last answered probe
    // survives.
    m_held.LastChanged = prop;
    m_held.Connected = true;
    return true;
}

bool TBusyState::HoldDisConnected() {
    if (!m_busy) return false;
    // LastChanged stays as it was, so a disconnect after an answer leaves both the identity and
    // Connected false.
    m_held.Connected = false;
    return true;
}

TBusyState::THeldReports TBusyState::TakeHeld() {
    // The held record is returned and replaced by an empty one, so a second call with no new
    // reports gives two empty optionals.
    return std::exchange(m_held, THeldReports());
}

TBusy::TBusy(TBusyState& state, const QString& name, const QString& caption, QWidget* guarded)
    : m_state(state) {
    m_state.m_busy = true;
    m_state.m_name = name;
    m_state.m_caption = caption;
    // Without a guarded widget or a QApplication the state is still marked busy, but no input is
    // dropped.
    if (guarded && qApp) {
        m_inputGuard = std::make_unique<TInputGuard>(guarded);
        qApp->installEventFilter(m_inputGuard.get());
    }
}

TBusy::~TBusy() {
    m_inputGuard.reset();  // removes itself from the application's filters
    // The held reports are not cleared here; only TakeHeld forgets them.
    m_state.m_busy = false;
    m_state.m_name.clear();
    m_state.m_caption.clear();
}
