#pragma once

#include "model/notebook/NotebookKinds.h"
#include "ui/kit/PaintedButton.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

// One button of the insert bar: a block kind's symbol and name.
class NotebookActionButtonView : public PaintedButton {
    Q_OBJECT
public:
    NotebookActionButtonView(NotebookBlockKind kind, QWidget *parent = nullptr);

    NotebookBlockKind kind() const { return m_kind; }
    bool isHighlighted() const { return isHovering() || isDown() || hasFocus(); }
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    NotebookBlockKind m_kind;
};

// The insert bar: a rounded pill with one button per block kind that can be added (Query, Text,
// Chart, Single Value). In append mode the new block goes after the last one; in insert mode before
// the block at the bar's index. The owner makes the block; `onDidInsert` runs after every click.
// Left and right arrows move between the buttons.
class NotebookActionBarView : public QWidget {
    Q_OBJECT
public:
    // The kinds offered, in bar order.
    static const std::array<NotebookBlockKind, 4> &offeredKinds();
    static QString label(NotebookBlockKind kind);
    static QString symbolName(NotebookBlockKind kind);

    static constexpr int chromeHeight = 46;
    // In append mode the bar's slot is 56 high and its pill reaches 16 above the slot, over what lies
    // there; a widget cannot draw outside itself, so the bar is 16 taller and its owner places it
    // 16 above the slot.
    static constexpr int appendModeHeight = 56;
    static constexpr int appendModeOverhang = 16;

    // Makes a block of the kind: appended when the index is absent, else inserted before it.
    using InsertBlock = std::function<void(NotebookBlockKind, std::optional<int>)>;

    NotebookActionBarView(InsertBlock insertBlock, std::optional<int> insertionIndex,
                          std::function<void()> onDidInsert, QWidget *parent = nullptr);

    std::optional<int> insertionIndex() const { return m_insertionIndex; }
    QList<NotebookActionButtonView *> buttons() const { return m_buttons; }
    // The pill, in the bar's coordinates: centred, at the bar's top.
    QRect chromeRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void perform(NotebookBlockKind kind);
    QSize chromeSize() const;

    InsertBlock m_insertBlock;
    std::optional<int> m_insertionIndex;
    std::function<void()> m_onDidInsert;
    QList<NotebookActionButtonView *> m_buttons;
};
