#pragma once

// A list block of an answer: one row per item, a 20-point marker column (bullet, number or
// check box) and the item's inline markdown wrapping beside it.

#include "ui/agent/markdown/MarkdownBlock.h"

#include <QWidget>

class MarkdownLabel;
class QVBoxLayout;

class MarkdownListView : public QWidget
{
    Q_OBJECT
public:
    MarkdownListView(const QList<ListItem> &items, bool ordered, QWidget *parent = nullptr);

    // Rows whose marker stays are kept (their text set again when it changed); the rest are built.
    void update(const QList<ListItem> &items, bool ordered);
    using QWidget::update;

    bool isOrdered() const { return m_isOrdered; }
    int rowCount() const { return int(m_itemLabels.size()); }
    const QStringList &markerTexts() const { return m_markerTexts; }
    MarkdownLabel *itemLabel(int row) const { return m_itemLabels.at(row); }

    // Task items show their box, numbered items their position from 1, others a bullet.
    static QString markerText(const ListItem &item, bool ordered, int position);

private:
    // Appends rows for the items after those shown.
    void buildRows(const QList<ListItem> &items);

    QVBoxLayout *m_stack;
    bool m_isOrdered;
    QList<ListItem> m_items;
    QStringList m_markerTexts;
    QList<MarkdownLabel *> m_itemLabels;
};
