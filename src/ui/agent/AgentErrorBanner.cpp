/*
 * Shows an error message beside an icon, wrapped by hand and cut after a maximum of lines.
 * wrappedLines is the one source of line breaks: heightForWidth counts its lines and layoutLabels
 * shows them, both at the width messageWidth gives, so the height a layout reserves fits the text
 * drawn. The icon and background are painted, while title and message are labels that layoutLabels
 * places at each resize.
 */
#include "ui/agent/AgentErrorBanner.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace {

constexpr int inset = 12;
constexpr int trailingInset = 14;
constexpr int iconToTitle = 10;
constexpr int titleToMessage = 2;
constexpr int iconContainerRadius = 8;
constexpr int symbolSize = 13;

// The lines of the text at a width, at most a maximum, the last one ending in an ellipsis when
// text remains.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maximum)
{
    QStringList lines;
    if (width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    // Lets a word too long for the line, such as a path, break inside instead of running over the
    // edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's length is read; it decides how much text the
        // line takes.
        line.setLineWidth(width);
        // The last allowed line gets all the remaining text, white space collapsed, and elidedText
        // adds the ellipsis only if it does not fit. With a maximum of 3 this happens at the third
        // line, when two are stored.
        if (lines.size() == maximum - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

} // namespace

AgentErrorBanner::AgentErrorBanner(const QString &message, QWidget *parent)
    : QWidget(parent), m_message(message), m_title(new QLabel(tr("Something went wrong"), this)),
      m_body(new QLabel(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth instead of relying on sizeHint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(ViewStyle::font(13, QFont::Medium));
    m_body->setTextFormat(Qt::PlainText);
    m_body->setFont(ViewStyle::font(12));
    ViewStyle::followTextColor(m_body, SystemColor::secondaryLabel);
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAccessibleName(m_title->text());
    setAccessibleDescription(message);
}

QString AgentErrorBanner::title() const
{
    return m_title->text();
}

QString AgentErrorBanner::message() const
{
    return m_message;
}

// Empty until the first resize, since layoutLabels fills the label.
QString AgentErrorBanner::shownMessage() const
{
    return m_body->text();
}

int AgentErrorBanner::messageWidth(int bannerWidth) const
{
    return std::max(0, bannerWidth - inset - iconContainerSide - iconToTitle - trailingInset);
}

int AgentErrorBanner::heightForWidth(int width) const
{
    const QStringList lines = wrappedLines(m_message, m_body->font(), messageWidth(width), maximumMessageLines);
    const int body = int(lines.size()) * QFontMetrics(m_body->font()).lineSpacing();
    const int content = inset - 1 + m_title->sizeHint().height() + titleToMessage + body + inset;
    return std::max(minimumHeight, content);
}

QSize AgentErrorBanner::sizeHint() const
{
    const int width = 300;
    return {width, heightForWidth(width)};
}

QSize AgentErrorBanner::minimumSizeHint() const
{
    // At this width messageWidth comes to exactly zero.
    return {inset + iconContainerSide + iconToTitle + trailingInset, minimumHeight};
}

void AgentErrorBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLabels();
}

void AgentErrorBanner::layoutLabels()
{
    const int left = inset + iconContainerSide + iconToTitle;
    const int width = messageWidth(this->width());
    const QSize title = m_title->sizeHint();
    m_title->setGeometry(left, inset - 1, std::min(title.width(), width), title.height());
    // The breaks are already chosen, so the label gets them as newlines and does no wrapping of
    // its own.
    m_body->setText(wrappedLines(m_message, m_body->font(), width, maximumMessageLines).join(u'\n'));
    // QRect::bottom() is the last row inside, hence the + 1: a title at 11 and 16 high has its
    // bottom at 26, and the message starts at 29.
    m_body->setGeometry(left, m_title->geometry().bottom() + 1 + titleToMessage, width,
                        std::max(0, height() - (m_title->geometry().bottom() + 1 + titleToMessage) - inset));
}

void AgentErrorBanner::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::color(NamedTint::agentErrorFill, dark));
    painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    const QRectF container(inset, inset, iconContainerSide, iconContainerSide);
    painter.setBrush(SystemColors::color(NamedTint::agentErrorIconPlate, dark));
    painter.drawRoundedRect(container, iconContainerRadius, iconContainerRadius);
    const QColor tint = SystemColors::color(NamedTint::agentErrorSymbol, dark);
    const QPixmap icon =
        SymbolImage::pixmap(QStringLiteral("exclamationmark.circle"), symbolSize, tint, devicePixelRatioF());
    if (icon.isNull())
        return;
    const QRectF target(container.center().x() - symbolSize / 2.0, container.center().y() - symbolSize / 2.0,
                        symbolSize, symbolSize);
    painter.drawPixmap(target, icon, QRectF(icon.rect()));
}
