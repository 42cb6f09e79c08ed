/*
 * Draws one kind of list row through a single paint function that two routes share. A standalone
 * widget keeps its own strings and hover state and calls it from its paint event. For the list,
 * the model resolves a row number through its positions into a candidate list it does not own and
 * hands the fields out under private roles; the delegate reads those roles back and calls the same
 * function. The model must therefore be given new matches whenever the candidate list changes.
 */
#include "ui/tabs/OpenQuicklyRows.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Icon box and gap put the title 10 + 20 + 8 = 38 to the right of the row's left edge.
constexpr int iconLeading = 10;
constexpr int iconWidth = 20;
constexpr int iconHeight = 16;
constexpr int titleGap = 8;
constexpr int subtitleGap = 6;
constexpr int badgeTrailing = 12;
constexpr int badgeGap = 8;
constexpr int badgeHeight = 22;
constexpr int rowRadius = 10;

// Shared by the model, which answers these roles, and the delegate, which asks for them; they
// start above Qt::UserRole to stay clear of Qt's own roles.
enum Role { typeRole = Qt::UserRole + 1, schemaRole, activeRole };

} // namespace

// Lowers the rest of each word as well, so "BASE table" becomes "Base Table". Only white space
// starts a new word, so a letter after an underscore stays small.
QString OpenQuicklyRow::badgeText(const QString &type)
{
    QString text = type;
    bool startOfWord = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        text[i] = startOfWord ? c.toUpper() : c.toLower();
        startOfWord = c.isSpace();
    }
    return text;
}

// A text 40.2 wide gives 41 + 16 = 57, while one 15 wide gives 31 and is raised to 35.
int OpenQuicklyRow::badgeWidth(const QString &type)
{
    const qreal textWidth = QFontMetricsF(ViewStyle::font(11)).horizontalAdvance(badgeText(type));
    return std::max(int(std::ceil(textWidth)) + 16, 35);
}

void OpenQuicklyRow::paint(QPainter &painter, const QRect &rect, const QString &title, const QString &type,
                           const std::optional<QString> &subtitle, bool highlighted, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlighted) {
        QPainterPath background;
        background.addRoundedRect(QRectF(rect), rowRadius, rowRadius);
        painter.fillPath(background, SystemColors::withOpacity(SystemColors::color(SystemColor::separator, dark), 0.5));
    }
    const int centreY = rect.center().y();
    const QPixmap icon = SymbolImage::pixmap(type == QLatin1String("view") ? QStringLiteral("eye.fill")
                                                                            : QStringLiteral("tablecells"),
                                             iconHeight, SystemColors::color(SystemColor::secondaryLabel, dark),
                                             painter.device()->devicePixelRatioF());
    if (!icon.isNull()) {
        const QSizeF size = icon.deviceIndependentSize();
        painter.drawPixmap(QPointF(rect.left() + iconLeading + (iconWidth - size.width()) / 2,
                                   centreY + 0.5 - size.height() / 2),
                           icon);
    }

    const int badgeW = badgeWidth(type);
    // QRect::right() is left + width - 1, hence the + 1: in a row 200 wide that starts at 0, a
    // badge 57 wide runs from 131 to 188. The + 1 on centreY does the same vertically: in a row 38
    // high centreY is 18, so the badge starts at 8 and leaves 8 above and below.
    const QRect badge(rect.right() + 1 - badgeTrailing - badgeW, centreY + 1 - badgeHeight / 2, badgeW, badgeHeight);
    painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the one-wide outline on pixel centres instead of across two rows
    // of pixels.
    painter.drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    painter.setFont(ViewStyle::font(11));
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter.drawText(badge, Qt::AlignCenter, badgeText(type));

    // Measured with the painter's own metrics, so a text that fits is never cut.
    painter.setFont(ViewStyle::font(11));
    const QFontMetrics subtitleMetrics = painter.fontMetrics();
    painter.setFont(ViewStyle::font(13));
    const QFontMetrics titleMetrics = painter.fontMetrics();
    const int titleLeft = rect.left() + iconLeading + iconWidth + titleGap;
    const int available = std::max(0, badge.left() - badgeGap - titleLeft);
    const bool hasSubtitle = subtitle && !subtitle->isEmpty();
    const int titleNatural = titleMetrics.horizontalAdvance(title) + 1;
    int titleWidth = std::min(titleNatural, available);
    int subtitleWidth = 0;
    if (hasSubtitle) {
        // Name and schema give way alike: the name keeps at least half of the room when both are long.
        const int subtitleNatural = subtitleMetrics.horizontalAdvance(*subtitle) + 1;
        const int room = std::max(0, available - subtitleGap);
        if (titleNatural + subtitleNatural > room) {
            // With a room of 79, a name of 100 and a schema of 60 get 39 and 40. A schema of only
            // 20 leaves the name 59, and a name of only 30 leaves the other 49 to the schema.
            titleWidth = std::min(titleNatural, std::max(room / 2, room - subtitleNatural));
            subtitleWidth = std::max(0, room - titleWidth);
        } else {
            titleWidth = titleNatural;
            subtitleWidth = subtitleNatural;
        }
    }
    painter.setPen(SystemColors::color(SystemColor::label, dark));
    const QRect titleRect(titleLeft, rect.top(), titleWidth, rect.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(title, Qt::ElideMiddle, titleWidth));
    if (hasSubtitle && subtitleWidth > 0) {
        painter.setFont(ViewStyle::font(11));
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
        const QRect subtitleRect(titleRect.right() + 1 + subtitleGap, rect.top(), subtitleWidth, rect.height());
        painter.drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(*subtitle, Qt::ElideRight, subtitleWidth));
    }
    painter.restore();
}

ClickableRowView::ClickableRowView(const QString &title, const QString &type, const std::optional<QString> &subtitle,
                                   std::function<void()> action, QWidget *parent)
    : QWidget(parent), m_title(title), m_type(type), m_subtitle(subtitle), m_action(std::move(action))
{
    setObjectName(QStringLiteral("ClickableRowView"));
    setFixedHeight(OpenQuicklyRow::height);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
}

void ClickableRowView::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    update();
}

void ClickableRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    OpenQuicklyRow::paint(painter, rect(), m_title, m_type, m_subtitle, m_isHovering || m_isActive,
                          AppearanceService::isDarkFor(this));
}

void ClickableRowView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    update();
}

void ClickableRowView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_isHovering = false;
    update();
}

// QWidget's own handler would ignore the press and let it travel to the parent; accepting it keeps
// the click with this row.
void ClickableRowView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void ClickableRowView::mouseReleaseEvent(QMouseEvent *event)
{
    // No pressed state: a release outside the row does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

// Keeps the pointer to candidates, not a copy, so the list must outlive the model's use of it and
// every position in matches must be valid in it. The reset makes views drop their indexes and read
// the rows again.
void OpenQuicklyMatchModel::setMatches(const QList<CollectionWrapper> *candidates, QList<int> matches, int activeIndex)
{
    beginResetModel();
    m_candidates = candidates;
    m_matches = std::move(matches);
    m_activeIndex = activeIndex;
    endResetModel();
}

// Signals only the row that loses the mark and the one that gains it. An index outside the rows,
// such as -1, is stored but signals nothing for itself, which leaves no row active.
void OpenQuicklyMatchModel::setActiveIndex(int index)
{
    const int old = m_activeIndex;
    m_activeIndex = index;
    for (int row : {old, index})
        if (row >= 0 && row < rowCount())
            emit dataChanged(this->index(row), this->index(row), {activeRole});
}

QVariant OpenQuicklyMatchModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const CollectionWrapper &entry = match(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.name;
    case typeRole:
        return entry.type;
    case schemaRole:
        // An invalid variant stands for a missing schema; the delegate turns it back into nullopt.
        return entry.schema ? QVariant(*entry.schema) : QVariant();
    case activeRole:
        return index.row() == m_activeIndex;
    default:
        return {};
    }
}

void OpenQuicklyMatchDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // option.rect also holds the gap that sizeHint adds below the row, so the height is fixed here
    // and the highlight does not spill into the gap.
    const QRect row(option.rect.left(), option.rect.top(), option.rect.width(), OpenQuicklyRow::height);
    const QVariant schema = index.data(schemaRole);
    const bool highlighted = (option.state & QStyle::State_MouseOver) || index.data(activeRole).toBool();
    OpenQuicklyRow::paint(*painter, row, index.data(Qt::DisplayRole).toString(), index.data(typeRole).toString(),
                          schema.isValid() ? std::optional<QString>(schema.toString()) : std::nullopt, highlighted,
                          AppearanceService::isDarkFor(option.widget));
}

QSize OpenQuicklyMatchDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The gap below every row but the last belongs to the row above it.
    const bool last = index.row() == index.model()->rowCount() - 1;
    return QSize(100, OpenQuicklyRow::height + (last ? 0 : OpenQuicklyRow::spacing));
}
