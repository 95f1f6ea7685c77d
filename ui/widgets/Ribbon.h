#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;

// A command's tooltip: its caption and, when it has one, its first shortcut, as the platform
// writes it ("UpLoad (Alt+U)").
QString ActionToolTip(const QAction& action);

// One group of a ribbon tab: large buttons side by side and the group's caption under them.
// The caption is part of the ribbon's look, not a translated text.
class TRibbonGroup : public QFrame {
    Q_OBJECT

public:
    TRibbonGroup(const QString& name, const QString& caption, QWidget* parent = nullptr);

    QString Caption() const;
    // A large button that takes its caption, picture, hint and enabled state from the action.
    QToolButton* AddLargeButton(const QString& name, QAction* action);
    // A large button of its own (no action): caption, hint and picture.
    QToolButton* AddLargeButton(const QString& name, const QString& caption, const QIcon& icon);
    QList<QToolButton*> Buttons() const { return m_buttons; }

private:
    QToolButton* addButton(const QString& name);

    QHBoxLayout* m_row;
    QLabel* m_caption;
    QList<QToolButton*> m_buttons;
};

// A ribbon: an application button with its menu, a row of tabs, and under the selected tab
// its groups of large buttons. A mouse button released over the ribbon (its buttons included,
// as they take only the left button) is reported with the keys held.
//
// The keyboard reaches it as in other programs: F10, or Alt pressed and released alone, opens
// the application menu with its first entry active (arrows, Enter and Escape work there);
// Tab and Shift+Tab reach the application button and the large buttons, which show the focus
// and are pressed with Space or Enter.
class TRibbon : public QFrame {
    Q_OBJECT

public:
    static constexpr int ButtonImageSize = 32;

    explicit TRibbon(QWidget* parent = nullptr);

    QToolButton* ApplicationButton() const { return m_appButton; }
    QMenu* ApplicationMenu() const { return m_appMenu; }
    // A small menu entry bound to the action.
    void AddMenuAction(QAction* action);
    // Opens the application menu under its button, its first enabled entry active.
    void OpenApplicationMenu();

    // A tab named like its page; returns its index.
    int AddTab(const QString& name, const QString& caption);
    int TabCount() const;
    QString TabCaption(int index) const;
    void SetTabCaption(int index, const QString& caption);
    // Appends a group to the tab.
    TRibbonGroup* AddGroup(int tab, const QString& name, const QString& caption);
    QList<TRibbonGroup*> Groups(int tab) const;

Q_SIGNALS:
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // Watches the keys of the ribbon's window for Alt pressed and released alone.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inMyActiveWindow(const QObject* object) const;

    QToolButton* m_appButton;
    QMenu* m_appMenu;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    // Alt went down with no other key and no mouse button since.
    bool m_altAlone = false;
};
