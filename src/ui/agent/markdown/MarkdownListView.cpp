/*
 * Turns a list of items into rows of marker and label, and when the list is handed over again
 * rebuilds only from the first row whose marker differs. Items, marker texts and labels are
 * parallel lists indexed by row, in step with the rows of the layout. The constructor fills them
 * through the same row builder that an update uses for its tail, so both number the items alike.
 */
#include "ui/agent/markdown/MarkdownListView.h"

#include "ui/agent/markdown/MarkdownLabel.h"
#include "ui/agent/markdown/MarkdownTextBlockView.h"
#include "ui/kit/AppearanceService.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int markerWidth = 20;

// Right-aligned on the baseline of the item's first line.
class ListMarker : public QWidget
{
public:
    // The text is fixed for the marker's life, so a row whose marker changes has to be built anew.
    ListMarker(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
    {
        setFixedWidth(markerWidth);
        setMinimumHeight(QFontMetrics(MarkdownTextBlockView::paragraphFont()).height());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QFont font = MarkdownTextBlockView::paragraphFont();
        QPainter painter(this);
        painter.setFont(font);
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)));
        const QFontMetrics metrics(font);
        // The text ends at the right edge: one 12 wide starts at 8 in the 20-wide column, and one
        // wider than 20 loses its beginning.
        painter.drawText(width() - metrics.horizontalAdvance(m_text), metrics.ascent(), m_text);
    }

private:
    QString m_text;
};

} // namespace

MarkdownListView::MarkdownListView(const QList<ListItem> &items, bool ordered, QWidget *parent)
    : QWidget(parent), m_stack(new QVBoxLayout(this)), m_isOrdered(ordered)
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(4);
    buildRows(items);
}

void MarkdownListView::update(const QList<ListItem> &items, bool ordered)
{
    m_isOrdered = ordered;
    // Rows keep their widgets while their marker stays; only a changed text is set again, so a
    // list growing at its end while an answer streams touches its last row only.
    qsizetype kept = 0;
    // Ticking the third task of five keeps two rows and rebuilds three; turning bullets into
    // numbers keeps none.
    while (kept < items.size() && kept < m_items.size()
           && m_markerTexts[kept] == markerText(items[kept], ordered, int(kept) + 1)) {
        if (m_items[kept].text != items[kept].text)
            m_itemLabels[kept]->setMarkdown(items[kept].text, MarkdownTextBlockView::paragraphFont(), SystemColor::label);
        m_items[kept] = items[kept];
        ++kept;
    }
    // Deleting a layout item leaves its widget alive, so both are deleted. The row takes its
    // marker and label with it, which leaves the label pointers past kept dangling until the lists
    // are cut below.
    while (m_stack->count() > kept) {
        QLayoutItem *item = m_stack->takeAt(m_stack->count() - 1);
        delete item->widget();
        delete item;
    }
    // The lists must be cut before the new rows are built, because numbering goes on from
    // m_items.size().
    m_markerTexts.resize(kept);
    m_itemLabels.resize(kept);
    m_items.resize(kept);
    buildRows(items.mid(kept));
    updateGeometry();
}

QString MarkdownListView::markerText(const ListItem &item, bool ordered, int position)
{
    // A task shows its box in a numbered list too but still uses up a position, so a plain item, a
    // task and a plain item read "1.", "☐", "3.".
    if (item.isTask)
        return item.isChecked ? QStringLiteral("☑") : QStringLiteral("☐");
    if (ordered)
        return QString::number(position) + u'.';
    return QStringLiteral("•");
}

void MarkdownListView::buildRows(const QList<ListItem> &items)
{
    int position = int(m_items.size()) + 1;
    for (const ListItem &item : items) {
        m_items.append(item);
        auto *row = new QWidget(this);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        m_markerTexts.append(markerText(item, m_isOrdered, position++));
        rowLayout->addWidget(new ListMarker(m_markerTexts.last(), row), 0, Qt::AlignTop);
        auto *label = new MarkdownLabel(row);
        m_itemLabels.append(label);
        label->setMarkdown(item.text, MarkdownTextBlockView::paragraphFont(), SystemColor::label);
        rowLayout->addWidget(label, 1);
        m_stack->addWidget(row);
        row->show();
    }
}
