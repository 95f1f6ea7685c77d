#pragma once

#include <optional>

#include <QColor>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QKeyEvent;
struct TColumnEditor;

// The colours of the grid: odd rows (row 1, 3...) light grey, even rows white; the column
// header teal with white text.
inline constexpr QRgb GridOddRowColor = qRgb(239, 239, 239);
inline constexpr QRgb GridEvenRowColor = qRgb(255, 255, 255);
inline constexpr QRgb GridHeaderColor = qRgb(150, 184, 176);
inline constexpr QRgb GridHeaderTextColor = qRgb(255, 255, 255);
// The background of a data row (from 0), as its row number counts from 1.
QColor GridRowColor(int row);

// The cell painter and editors of the grid, one editor per column kind of the model's
// column table (TGridModel::Column()):
// - text: a line edit that stops at the column's maximum length;
// - number: a line edit taking a number as text (sign, digits, point); the text goes to the
//   model as typed, never clamped, cut or rounded, after the column's minimum and maximum
//   are checked (the column's decimals and display format are the model's display text);
// - check box: no editor, a click on the box or Space toggles it;
// - combo: the captions of the column's items, storing the chosen item's code.
//
// A value the model refuses (setData() false) is not lost: the refusal is kept for the view
// (TakeRefusal()), which leaves the editor open with the typed text. Tab, Backtab, Enter and
// Return in an editor ask the view to move (moveRequested) instead of Qt's own handling; with
// Ctrl, Tab and Backtab ask it to leave the grid.
class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // To a cell of the grid, or (Ctrl+Tab, Ctrl+Shift+Tab) out of the grid to the next or
    // previous widget.
    enum class Move { NextCell, PreviousCell, NextWidget, PreviousWidget };

    explicit TGridDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The open cell editor and its cell; null and invalid when none is open.
    QWidget* OpenEditor() const { return m_editor; }
    QModelIndex EditedIndex() const { return m_edited; }
    // The message of a value refused since the last call, once.
    std::optional<QString> TakeRefusal() const;
    // The editor's text, as typed.
    static QString EditorText(const QWidget* editor);
    // The move a key asks for: Tab, Backtab, Enter and Return; none for other keys.
    static std::optional<Move> MoveOfKey(const QKeyEvent& key);

Q_SIGNALS:
    void moveRequested(QWidget* editor, TGridDelegate::Move move);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Refuses a number outside the column's minimum and maximum; empty when it fits or is no
    // number at all (the model then judges the text).
    static QString rangeError(const TColumnEditor& editor, const QString& text);
    void refuse(const QString& message) const { m_refusal = message; }
    static QRect checkRect(const QStyleOptionViewItem& option);
    bool toggle(QAbstractItemModel* model, const QModelIndex& index);

    mutable QPointer<QWidget> m_editor;
    mutable QPersistentModelIndex m_edited;
    mutable std::optional<QString> m_refusal;
};
