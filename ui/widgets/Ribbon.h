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
class TRibbon : public QFrame {
    Q_OBJECT

public:
    static constexpr int ButtonImageSize = 32;

    explicit TRibbon(QWidget* parent = nullptr);

    QToolButton* ApplicationButton() const { return m_appButton; }
    QMenu* ApplicationMenu() const { return m_appMenu; }
    // A small menu entry bound to the action.
    void AddMenuAction(QAction* action);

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

private:
    QToolButton* m_appButton;
    QMenu* m_appMenu;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
};
