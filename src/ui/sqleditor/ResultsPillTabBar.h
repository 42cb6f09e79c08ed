#pragma once

#include "ui/kit/PaintedButton.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QVariantAnimation;

// One tab of the result bar: "Result N" and the row count in parentheses. The bar gives a tab
// another result as the row scrolls, so a tab stands for whichever result it shows now.
class ResultPillTab : public PaintedButton {
    Q_OBJECT
public:
    ResultPillTab(int index, qint64 rowCount, QWidget *parent = nullptr);
    int index() const { return m_index; }
    void showResult(int index, qint64 rowCount);
    QString titleText() const;
    QString countText() const;
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;

private:
    int m_index;
    qint64 m_rowCount;
};

// The row of tabs over the shown result when a run returned two or more; the selection
// background slides to the chosen tab. Every tab keeps its whole label: when they do not all fit,
// the row scrolls (by the mouse wheel, by its scroll buttons at either end, and to the tab that
// takes the keyboard), and the selected tab stays in view whenever the row's room changes, so a row
// built anew opens on it. Left and Right choose the neighbouring result, Home and End the first and
// the last; a tab checked in any way (a click, a screen reader's Toggle) is chosen, and only the
// chosen tab is checked.
// A run may return hundreds of thousands of results, so the row costs by what it shows: tab widgets
// exist only for the results in view (and the one holding the keyboard), and each result's place in
// the row is kept as a number.
class ResultsPillTabBar : public QWidget {
    Q_OBJECT
public:
    ResultsPillTabBar(const QList<qint64> &rowCounts, int selectedIndex, std::function<void(int)> onSelect,
                      QWidget *parent = nullptr);
    ~ResultsPillTabBar() override;
    int selectedIndex() const { return m_selectedIndex; }
    // The tab showing that result, or none while it is out of view.
    ResultPillTab *tab(int index) const;
    // The tabs in view, in the row's order.
    QList<ResultPillTab *> shownTabs() const;
    int count() const;
    // Moves the selection background (animated) without calling back.
    void setSelectedIndex(int index);
    // Scrolls the row so that the result's tab shows whole, with room for its neighbour.
    void revealTab(int index);
    // The tabs do not all fit, and the scroll buttons show.
    bool isScrollable() const;
    QAbstractButton *scrollBackButton() const;
    QAbstractButton *scrollForwardButton() const;
    // How far the row is scrolled, in pixels from its start.
    int scrollOffset() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Private;
    QRectF tabFrame(int index) const;
    void choose(int index);
    void tabToggled(ResultPillTab *tab, bool checked);
    void placeTabs();
    void updateScrollButtons();

    int m_selectedIndex;
    std::function<void(int)> m_onSelect;
    QRectF m_pill;
    QVariantAnimation *m_animation;
    std::unique_ptr<Private> d;
};
