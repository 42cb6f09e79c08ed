/*
 * Shows one line's diagnostics as a small tab that a click swaps for a pop-up. The container owns
 * the messages, theme and geometry and gives the tab its own copies; the pop-up exists only while
 * expanded and is built anew when the geometry or the invalidated state changes. Size changes go
 * through resizeToContent(), which measures both children and then moves the container so that its
 * right edge stays at the point last given to placeAt(). The measuring and the painting of the tab
 * add up the same offsets and must agree.
 */
#include "ui/editor/MessageViews.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

QFont smallFont()
{
    QFont font;
    font.setPixelSize(11);
    return font;
}

// Traces a tab with its left corners rounded and a straight vertical edge at right. Qt measures
// arc angles counter-clockwise from three o'clock, so the negative sweeps run from 270 to 180 and
// from 180 to 90: bottom edge to left side, left side to top edge.
QPainterPath tabShape(const QRectF &bounds, qreal right)
{
    const qreal r = 5;
    QPainterPath path;
    path.moveTo(right, bounds.top());
    path.lineTo(right, bounds.bottom());
    path.lineTo(bounds.left() + r, bounds.bottom());
    path.arcTo(QRectF(bounds.left(), bounds.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
    path.lineTo(bounds.left(), bounds.top() + r);
    path.arcTo(QRectF(bounds.left(), bounds.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

MessageTheme standardMessageTheme()
{
    return [](MessageCategory category) {
        struct Entry {
            NamedTint tint;
            const char *symbol;
        };
        static const auto entry = [](MessageCategory c) -> Entry {
            switch (c) {
            case MessageCategory::live: return {NamedTint::messageLive, "line.horizontal.3"};
            case MessageCategory::error: return {NamedTint::messageError, "xmark.octagon.fill"};
            case MessageCategory::hole: return {NamedTint::messageHole, "questionmark.circle.fill"};
            case MessageCategory::warning: return {NamedTint::messageWarning, "exclamationmark.triangle.fill"};
            case MessageCategory::informational: return {NamedTint::messageInformational, "info.circle.fill"};
            }
            // Reached only by a value outside the enumerators, which then takes the error tint.
            return {NamedTint::messageError, ""};
        };
        const Entry e = entry(category);
        const QString symbol = QString::fromLatin1(e.symbol);
        // Message colours are the same in both appearances.
        const QColor white = SystemColors::color(NamedTint::white, false);
        // A symbol that does not exist gives a null icon; the tab and the pop-up leave it out, and
        // preferredWidth() reserves no space for it.
        return MessagePresentation{SystemColors::color(e.tint, false),
                                   SymbolImage::exists(symbol) ? SymbolImage::icon(symbol, 14, white) : QIcon()};
    };
}

MessageInlineView::MessageInlineView(std::vector<EditorMessage> messages, MessageTheme theme, QColor background,
                                     bool invalidated, QWidget *parent)
    : QWidget(parent), invalidated(invalidated), m_messages(std::move(messages)), m_theme(std::move(theme)),
      m_background(background)
{
}

// Must use the same offsets as paintEvent(). With one message, one icon and a height of 15, the
// icon is 13 wide and takes 17, and the total is 17 + 9 + summary + 10; painting then leaves the
// summary its own width plus 5. The icon size comes from height(), so the height has to be set
// before this is called.
int MessageInlineView::preferredWidth() const
{
    const auto groups = groupMessagesByCategory(m_messages);
    if (groups.empty())
        return 0;
    const QFontMetrics metrics(smallFont());
    int x = 0;
    if (m_messages.size() >= 2)
        x = metrics.horizontalAdvance(QString::number(m_messages.size())) + 6;
    const int iconSize = std::min(height() - 2, 14);
    for (const auto &group : groups) {
        if (!m_theme(group.first).icon.isNull())
            x += iconSize + 4;
    }
    QString summary;
    for (const EditorMessage &message : m_messages) {
        if (message.category == groups.front().first) {
            summary = message.summary;
            break;
        }
    }
    return x + 9 + metrics.horizontalAdvance(summary) + 10;
}

// Paints from left to right with x as the running edge: count, icons, then the summary, elided to
// the room left. Nothing is drawn when there are no messages or the leading summary is empty.
void MessageInlineView::paintEvent(QPaintEvent *)
{
    const auto groups = groupMessagesByCategory(m_messages);
    if (groups.empty())
        return;
    const MessageCategory leading = groups.front().first;
    const EditorMessage *shown = nullptr;
    for (const EditorMessage &message : m_messages) {
        if (message.category == leading) {
            shown = &message;
            break;
        }
    }
    if (!shown || shown->summary.isEmpty())
        return;
    std::vector<MessagePresentation> presentations;
    for (const auto &group : groups)
        presentations.push_back(m_theme(group.first));
    const QColor tint = invalidated ? SystemColors::current(NamedTint::messageInvalidated, this) : presentations.front().colour;

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const qreal h = bounds.height();
    painter.fillPath(tabShape(bounds, bounds.right() + 1), m_background);

    painter.setFont(smallFont());
    const QFontMetricsF metrics(smallFont());
    qreal x = 0;
    if (m_messages.size() >= 2) {
        const QString count = QString::number(m_messages.size());
        painter.setPen(SystemColors::current(NamedTint::white, this));
        painter.drawText(QPointF(3, (h - metrics.height()) / 2 + metrics.ascent()), count);
        x = metrics.horizontalAdvance(count) + 6;
    }
    const qreal iconSize = std::min(h - 2, 14.0);
    const qreal iconTop = (h - iconSize) / 2;
    for (const MessagePresentation &presentation : presentations) {
        if (presentation.icon.isNull())
            continue;
        presentation.icon.paint(&painter, QRectF(x + 2, iconTop, iconSize, iconSize).toRect());
        x += iconSize + 4;
    }
    // The tint is laid in two pieces with a 2-pixel strip of plain background between them: with x
    // at 17, the count and icons end at 19, the message part starts at 21 and its text at 26.
    painter.fillPath(tabShape(bounds, x + 2), withAlpha(tint, 0.5));
    painter.fillRect(QRectF(x + 4, 0, bounds.width() - (x + 4), h), withAlpha(tint, 0.5));
    painter.setPen(SystemColors::current(NamedTint::white, this));
    const QRectF textRect(x + 9, 0, bounds.width() - (x + 4) - 10, h);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(shown->summary, Qt::ElideRight, textRect.width()));
}

// Reads the messages, the theme and the invalidated flag once, while building its labels, so a
// change to any of them needs a new pop-up.
MessagePopupView::MessagePopupView(const std::vector<EditorMessage> &messages, const MessageTheme &theme,
                                   bool invalidated, int maximumWidth, QWidget *parent)
    : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    const bool dark = SystemColors::current(SystemColor::label, this).lightness() > 128;
    for (const auto &[category, members] : groupMessagesByCategory(messages)) {
        const MessagePresentation presentation = theme(category);
        const QColor colour = invalidated ? SystemColors::current(NamedTint::messageInvalidated, this) : presentation.colour;
        auto *row = new QWidget(this);
        // The name lets the style sheet select this widget alone; without the # selector the
        // border would also apply to the child widgets.
        row->setObjectName(QStringLiteral("MessagePopupRow"));
        row->setStyleSheet(QStringLiteral("#MessagePopupRow { border: 1px solid %1; border-radius: 10px; }")
                               .arg(SystemColors::current(SystemColor::separator, this).name(QColor::HexArgb)));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        auto *iconColumn = new QLabel(row);
        iconColumn->setFixedWidth(26);
        iconColumn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        iconColumn->setContentsMargins(0, 5, 0, 0);
        if (!presentation.icon.isNull())
            iconColumn->setPixmap(presentation.icon.pixmap(16, 16));
        iconColumn->setStyleSheet(
            QStringLiteral("background: %1; border-top-left-radius: 10px; border-bottom-left-radius: 10px;")
                .arg(withAlpha(colour, 0.5).name(QColor::HexArgb)));
        auto *textColumn = new QWidget(row);
        textColumn->setObjectName(QStringLiteral("MessagePopupText"));
        textColumn->setStyleSheet(QStringLiteral("#MessagePopupText { background: %1; border-top-right-radius: 10px; "
                                                 "border-bottom-right-radius: 10px; }")
                                      .arg(withAlpha(colour, 0.3).name(QColor::HexArgb)));
        auto *texts = new QVBoxLayout(textColumn);
        texts->setContentsMargins(5, 3, 5, 3);
        texts->setSpacing(6);
        for (const EditorMessage &message : members) {
            auto *summary = new QLabel(message.summary, textColumn);
            summary->setFont(smallFont());
            summary->setWordWrap(true);
            summary->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                       .arg(SystemColors::color(SystemColor::label, dark).name(QColor::HexArgb)));
            texts->addWidget(summary);
            if (message.description) {
                auto *description = new QLabel(*message.description, textColumn);
                description->setFont(smallFont());
                description->setWordWrap(true);
                description->setStyleSheet(
                    QStringLiteral("color: %1; background: transparent;")
                        .arg(SystemColors::color(SystemColor::secondaryLabel, dark).name(QColor::HexArgb)));
                texts->addWidget(description);
            }
        }
        rowLayout->addWidget(iconColumn);
        rowLayout->addWidget(textColumn, 1);
        stack->addWidget(row);
    }
    setMaximumWidth(maximumWidth);
    // The width is fixed before adjustSize(), so the wrapped labels settle their height for it; a
    // maximum below 60 is raised to 60.
    setFixedWidth(std::max(60, maximumWidth));
    adjustSize();
}

// The tab is built from the members because the parameters have been moved from by then. This
// relies on m_messages, m_theme and m_background being declared before m_inline, as members are
// initialised in declaration order.
MessageContainerView::MessageContainerView(std::vector<EditorMessage> messages, MessageTheme theme,
                                           QColor background, qreal fontSize, MessageGeometry geometry,
                                           QWidget *parent)
    : QWidget(parent), m_messages(std::move(messages)), m_theme(std::move(theme)), m_background(background),
      m_fontSize(fontSize), m_geometry(geometry),
      m_inline(new MessageInlineView(m_messages, m_theme, m_background, false, this))
{
    setObjectName(QStringLiteral("MessageContainerView"));
    setCursor(Qt::PointingHandCursor);
    resizeToContent();
}

// The tab gets its height first, since preferredWidth() reads it. With a line width of 100 the tab
// is 60 to 100 wide; expanded with a pop-up 300 wide, the container is 300 wide too and its left
// edge lies at m_right - 300.
void MessageContainerView::resizeToContent()
{
    const int lineHeight = qRound(m_geometry.lineHeight);
    m_inline->resize(m_inline->width(), lineHeight);
    // The upper bound is raised to at least 60 because std::clamp is undefined when it is below
    // the lower one.
    const int inlineWidth = std::clamp(m_inline->preferredWidth(), 60, std::max(60, int(m_geometry.lineWidth)));
    m_inline->setFixedSize(inlineWidth, lineHeight);
    int width = inlineWidth;
    int height = lineHeight;
    if (m_popup) {
        m_popup->adjustSize();
        width = std::max(width, m_popup->width());
        height = std::max(height, qRound(m_geometry.popupOffset) + m_popup->height());
    }
    resize(width, height);
    m_inline->move(width - inlineWidth, 0);
    if (m_popup)
        m_popup->move(0, qRound(m_geometry.popupOffset));
    move(m_right - width, m_top);
}

void MessageContainerView::placeAt(int right, int top)
{
    m_right = right;
    m_top = top;
    move(m_right - width(), m_top);
}

// The old pop-up goes even when the state stays the same, so a repeated call with true rebuilds
// it. The tab is only hidden and still counts towards the size. raise() puts the view above
// siblings that the pop-up may overlap.
void MessageContainerView::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_inline->setHidden(expanded);
    delete m_popup;
    m_popup = nullptr;
    if (expanded)
        showPopup();
    resizeToContent();
    raise();
}

void MessageContainerView::showPopup()
{
    m_popup = new MessagePopupView(m_messages, m_theme, m_invalidated, int(m_geometry.popupWidth), this);
    m_popup->show();
}

// The tab reads its flag at each paint, so a repaint is enough, but the pop-up took its colours
// when it was built and must be replaced. Nothing in this class clears the flag again.
void MessageContainerView::invalidate()
{
    m_invalidated = true;
    m_inline->invalidated = true;
    m_inline->update();
    if (m_popup) {
        delete m_popup;
        m_popup = nullptr;
        if (m_expanded)
            showPopup();
        resizeToContent();
    }
}

// The pop-up's width is fixed when it is built, so an expanded view needs a new one. Returning
// early for equal sizes avoids a needless rebuild.
void MessageContainerView::setMessageGeometry(const MessageGeometry &geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    if (m_expanded) {
        delete m_popup;
        m_popup = nullptr;
        showPopup();
    }
    resizeToContent();
}

// The tab and pop-up classes override no mouse handler, so Qt passes presses on them up to here.
void MessageContainerView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        setExpanded(!m_expanded);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
