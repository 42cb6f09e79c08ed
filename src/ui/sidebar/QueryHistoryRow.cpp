/*
 * Paints one history entry as a card from its own copy of the entry, without child widgets.
 * badges(), metadata() and errorLine() turn the entry into text, and paintEvent lays that text out
 * downwards by advancing y. sizeHint adds up the same paddings and line heights, so a spacing
 * changed in one has to change in the other.
 */
#include "ui/sidebar/QueryHistoryRow.h"

#include "ui/kit/AppearanceService.h"
#include "ui/sidebar/SidebarColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/QueryHistoryBuckets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

SidebarTint typeTint(QueryType type)
{
    switch (type) {
    case QueryType::select:
        return SidebarTint::blue;
    case QueryType::insert:
        return SidebarTint::green;
    case QueryType::update:
        return SidebarTint::orange;
    case QueryType::delete_:
        return SidebarTint::red;
    case QueryType::ddl:
        return SidebarTint::purple;
    case QueryType::raw:
        return SidebarTint::gray;
    }
    return SidebarTint::gray;
}

// sizeHint measures with this font and paintEvent draws the statement with it, so the reserved
// height fits. The Monospace hint steers Qt to a fixed-width fallback when the family name finds
// no font.
QFont monospacedBody()
{
    QFont font = ViewStyle::font(TextStyle::body);
    font.setFamilies({QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

QueryHistoryRow::QueryHistoryRow(const QueryHistoryEntryViewModel &entry, std::function<void(const QString &)> onReExecute,
                                 QWidget *parent)
    : QWidget(parent), m_entry(entry), m_onReExecute(std::move(onReExecute))
{
    setObjectName(QStringLiteral("QueryHistoryRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QueryHistoryRow::Badge QueryHistoryRow::typeBadge(QueryType type)
{
    // Indexed by the numeric value of the type, so the order has to follow the enumerators of
    // QueryType, and a new type needs an entry here too.
    static const char *symbols[] = {"magnifyingglass", "plus.circle", "pencil", "trash", "hammer", "terminal"};
    return Badge{QString::fromLatin1(symbols[int(type)]), rawValue(type)};
}

QString QueryHistoryRow::sourceLabel(QuerySource source)
{
    switch (source) {
    case QuerySource::sqlEditor:
        return QStringLiteral("SQL Editor");
    case QuerySource::documentUpdate:
        return QStringLiteral("Document Update");
    case QuerySource::documentCreate:
        return QStringLiteral("Document Create");
    case QuerySource::documentDelete:
        return QStringLiteral("Document Delete");
    case QuerySource::schemaOperation:
        return QStringLiteral("Schema Operation");
    case QuerySource::filterQuery:
        return QStringLiteral("Filter Query");
    }
    return {};
}

// The type badge has to stay first: paintEvent tints index 0 by query type and the others by their
// text.
QList<QueryHistoryRow::Badge> QueryHistoryRow::badges() const
{
    QList<Badge> list{typeBadge(m_entry.queryType)};
    if (m_entry.wasSanitized)
        list.append(Badge{QStringLiteral("eye.slash"), tr("Sanitized")});
    if (!m_entry.wasSuccessful)
        list.append(Badge{QStringLiteral("exclamationmark.triangle"), tr("Failed")});
    return list;
}

// Absent values are left out and the source always comes last, so the list is never empty.
// paintEvent relies on this order to pair items with symbols.
QStringList QueryHistoryRow::metadata() const
{
    QStringList items;
    if (m_entry.tableName)
        items.append(*m_entry.tableName);
    if (m_entry.formattedDuration)
        items.append(*m_entry.formattedDuration);
    if (m_entry.rowsAffected)
        items.append(QString::number(*m_entry.rowsAffected) + tr(" rows"));
    items.append(sourceLabel(m_entry.querySource));
    return items;
}

// A message on a successful entry is ignored, and a failure without a message yields nothing;
// either way sizeHint reserves no error line.
std::optional<QString> QueryHistoryRow::errorLine() const
{
    if (m_entry.wasSuccessful || !m_entry.errorMessage)
        return std::nullopt;
    return m_entry.errorMessage;
}

QSize QueryHistoryRow::sizeHint() const
{
    const int statement = QFontMetrics(monospacedBody()).lineSpacing() * 2;
    const int caption = QFontMetrics(ViewStyle::font(TextStyle::caption)).height();
    // With a statement line spacing of 18 and a caption height of 14 this is 10 + 20 + 6 + 36 + 6
    // + 14 + 10 = 102, or 122 with an error line.
    return QSize(320, 10 + 20 + 6 + statement + 6 + caption + (errorLine() ? 6 + caption : 0) + 10);
}

void QueryHistoryRow::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int left = 12;
    const int right = width() - 12;
    int y = 10;

    // Header: badges, then the time on the right.
    const QFont caption = ViewStyle::font(TextStyle::caption);
    QFont badgeFont = caption;
    badgeFont.setWeight(QFont::Medium);
    int x = left;
    const QList<Badge> list = badges();
    for (int i = 0; i < list.size(); ++i) {
        const SidebarTint tint = i == 0 ? typeTint(m_entry.queryType) : list.at(i).text == tr("Failed") ? SidebarTint::red : SidebarTint::orange;
        const QColor colour = SidebarColors::tint(tint, dark);
        const QFontMetrics metrics(badgeFont);
        // Padding, symbol slot, gap, text, padding: a text 40 wide gives a capsule of 72, and the
        // next badge starts 80 further right.
        const int width = 8 + 12 + 4 + metrics.horizontalAdvance(list.at(i).text) + 8;
        const QRectF capsule(x, y, width, 20);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(colour, 0.15));
        painter.drawRoundedRect(capsule, 10, 10);
        const QPixmap symbol = SymbolImage::pixmap(list.at(i).symbol, 11, colour, devicePixelRatioF());
        painter.drawPixmap(QPointF(x + 8, y + (20 - symbol.deviceIndependentSize().height()) / 2), symbol);
        painter.setFont(badgeFont);
        painter.setPen(colour);
        painter.drawText(QRect(x + 8 + 12 + 4, y, width - 8 - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, list.at(i).text);
        x += width + 8;
    }
    painter.setFont(caption);
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    // The age is worked out against the clock at each paint, so the text moves on only when the
    // row repaints.
    painter.drawText(QRect(x, y, right - x, 20), Qt::AlignRight | Qt::AlignVCenter,
                     relativeTimeText(m_entry.executedAt, QDateTime::currentDateTime()));
    y += 20 + 6;

    // The statement, at most two lines.
    const QFont statementFont = monospacedBody();
    const QFontMetrics statementMetrics(statementFont);
    painter.setFont(statementFont);
    painter.setPen(SystemColors::color(m_entry.wasSuccessful ? SystemColor::label : SystemColor::systemRed, dark));
    QTextLayout layout(m_entry.preview(), statementFont);
    layout.beginLayout();
    for (int line = 0; line < 2; ++line) {
        QTextLine text = layout.createLine();
        if (!text.isValid())
            break;
        // The width has to be set before the next createLine(), because it decides how much text
        // this line takes and where the next one starts.
        text.setLineWidth(right - left);
        text.setPosition(QPointF(0, line * statementMetrics.lineSpacing()));
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(left, y));
    // Advances by two lines even for a one-line statement, so the metadata sits at the height
    // sizeHint counted on.
    y += statementMetrics.lineSpacing() * 2 + 6;

    // Table, duration and rows on the left, the source on the right.
    const QFontMetrics captionMetrics(caption);
    const QStringList items = metadata();
    const QStringList symbols{QStringLiteral("table"), QStringLiteral("clock"), QStringLiteral("number")};
    x = left;
    int symbolIndex = 0;
    const QList<bool> present{m_entry.tableName.has_value(), m_entry.formattedDuration.has_value(), m_entry.rowsAffected.has_value()};
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    for (int i = 0; i + 1 < items.size(); ++i) {
        // Skips the symbols of absent values. Without a table name, but with duration and rows,
        // item 0 moves past "table" to "clock" and item 1 gets "number". The loop stops before the
        // last item, the source, which has no symbol.
        while (symbolIndex < 3 && !present.at(symbolIndex))
            ++symbolIndex;
        const QPixmap symbol = SymbolImage::pixmap(symbols.value(symbolIndex++), 10, secondary, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, y + (captionMetrics.height() - symbol.deviceIndependentSize().height()) / 2), symbol);
        painter.setPen(secondary);
        painter.drawText(QPoint(x + 14, y + captionMetrics.ascent()), items.at(i));
        x += 14 + captionMetrics.horizontalAdvance(items.at(i)) + 12;
    }
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter.drawText(QRect(left, y, right - left, captionMetrics.height()), Qt::AlignRight | Qt::AlignVCenter, items.last());
    y += captionMetrics.height() + 6;

    if (const auto error = errorLine()) {
        painter.setPen(SystemColors::color(SystemColor::systemRed, dark));
        painter.drawText(QRect(left, y, right - left, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         captionMetrics.elidedText(*error, Qt::ElideRight, right - left));
    }
}

void QueryHistoryRow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Calling an empty std::function throws, so a row without a callback ignores the double click.
    if (event->button() == Qt::LeftButton && m_onReExecute)
        m_onReExecute(m_entry.query);
}
