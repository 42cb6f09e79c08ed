#pragma once

#include "ui/kit/PaintedButton.h"

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVariantAnimation;

// One tab of the result bar: "Result N" and the row count in parentheses.
class ResultPillTab : public PaintedButton {
    Q_OBJECT
public:
    ResultPillTab(int index, qint64 rowCount, QWidget *parent = nullptr);
    int index() const { return m_index; }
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
// background slides to the chosen tab.
class ResultsPillTabBar : public QWidget {
    Q_OBJECT
public:
    ResultsPillTabBar(const QList<qint64> &rowCounts, int selectedIndex, std::function<void(int)> onSelect,
                      QWidget *parent = nullptr);
    int selectedIndex() const { return m_selectedIndex; }
    ResultPillTab *tab(int index) const { return m_tabs.value(index); }
    int count() const { return int(m_tabs.size()); }
    // Moves the selection background (animated) without calling back.
    void setSelectedIndex(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF tabFrame(int index) const;

    QList<ResultPillTab *> m_tabs;
    int m_selectedIndex;
    std::function<void(int)> m_onSelect;
    QRectF m_pill;
    QVariantAnimation *m_animation;
};
