/*
 * Paints the whole table in one widget without children: cell rectangles are worked out from the
 * width, the header count and the row index whenever they are needed, and texts are cut to fit
 * while painting. Every update first brings the rows to the header's length, which the cell
 * lookups and the paint loop rely on. The height follows from the number of rows alone, so it is
 * fixed while the width is free.
 */
#include "ui/agent/markdown/MarkdownTableView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int cellHorizontalInset = 8;
constexpr int cellVerticalInset = 4;
constexpr int separatorHeight = 1;
constexpr qreal cornerRadius = 6;

} // namespace

MarkdownTableView::MarkdownTableView(const QStringList &headers, const QList<QStringList> &rows, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    update(headers, rows);
}

void MarkdownTableView::update(const QStringList &headers, const QList<QStringList> &rows)
{
    m_headers = headers;
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (QStringList row : rows) {
        // With three headers, a row of two cells gains an empty one and a row of five loses its
        // last two.
        row.resize(headers.size());
        m_rows.append(row);
    }
    updateGeometry();
    // Asked for separately, since new text in the same number of rows changes no geometry but must
    // still be drawn.
    QWidget::update();
}

QFont MarkdownTableView::cellFont(bool header)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(header ? QFont::DemiBold : QFont::Normal);
    return font;
}

int MarkdownTableView::rowHeight() const
{
    // The header's font measures every row, so body rows and header share one step.
    return QFontMetrics(cellFont(true)).height() + 2 * cellVerticalInset;
}

QRect MarkdownTableView::cellRect(int row, int column) const
{
    // Without headers there are no columns to divide the width by.
    if (m_headers.isEmpty())
        return {};
    const qreal columnWidth = qreal(width()) / m_headers.size();
    const int top = row < 0 ? 0 : rowHeight() + separatorHeight + row * rowHeight();
    // Both edges are rounded from the same product, so neighbours meet without gap or overlap: 100
    // wide with three columns gives edges 0, 33, 67 and 100.
    const int left = int(std::round(column * columnWidth));
    const int right = int(std::round((column + 1) * columnWidth));
    return {left, top, right - left, rowHeight()};
}

QString MarkdownTableView::shownText(int row, int column) const
{
    // The row must lie between -1 and the last row and the column within the headers; neither is
    // checked here.
    const QString &text = row < 0 ? m_headers.at(column) : m_rows.at(row).at(column);
    const int room = cellRect(row, column).width() - 2 * cellHorizontalInset;
    QString line = text;
    line.replace(u'\n', u' ');
    return QFontMetrics(cellFont(row < 0)).elidedText(line, Qt::ElideRight, std::max(0, room));
}

QSize MarkdownTableView::sizeHint() const
{
    // The extra row is the header: three rows of height 22 need 4 * 22 + 1 = 89.
    return {200, rowHeight() * int(m_rows.size() + 1) + separatorHeight};
}

QSize MarkdownTableView::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void MarkdownTableView::paintEvent(QPaintEvent *event)
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor separator = SystemColors::color(SystemColor::separator, dark);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    // Only the rows in the part being painted: a long table in a scrolled chat shows a few.
    const QRect dirty = event->rect();
    const int step = std::max(1, rowHeight());
    // The spare row at each end makes up for division rounding toward zero: with rows 22 high and
    // painting from 5, (5 - 23) / 22 is 0, and only the further -1 brings in the header.
    const int firstShown = std::max(-1, (dirty.top() - rowHeight() - separatorHeight) / step - 1);
    const int lastShown = std::min(int(m_rows.size()) - 1, (dirty.bottom() - rowHeight() - separatorHeight) / step + 1);
    for (int row = firstShown; row <= lastShown; ++row) {
        painter.setFont(cellFont(row < 0));
        for (int column = 0; column < m_headers.size(); ++column) {
            const QRect text = cellRect(row, column).adjusted(cellHorizontalInset, cellVerticalInset,
                                                              -cellHorizontalInset, -cellVerticalInset);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText(row, column));
        }
    }
    painter.fillRect(QRect(0, rowHeight(), width(), separatorHeight), separator);
    QPainterPath frame;
    // Half a pixel inward, the 1-wide pen centred on the path stays within the widget.
    frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.setPen(QPen(separator, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(frame);
}
