/*
 * Draws the suggested prompts of an empty chat and passes a chosen one on. A click on a row runs
 * the action given at its construction, which calls the view's onSuggestionSelected with the row's
 * text. The rows measure and paint themselves from the same constants, so a change to one of these
 * alters both the size hint and the drawing.
 */
#include "ui/agent/AgentEmptyStateView.h"

#include "ui/kit/HoverBackground.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int inset = 8;
constexpr int iconWidth = 20;
constexpr int symbolSide = 14;
constexpr int gap = 8;
constexpr qreal cornerRadius = 8;
} // namespace

AgentSuggestionRowView::AgentSuggestionRowView(const AgentSuggestion &suggestion, std::function<void()> action,
                                               QWidget *parent)
    : AgentPanelButton(parent), m_suggestion(suggestion), m_action(std::move(action))
{
    setAccessibleName(suggestion.text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The action is called without a test, so it must not be empty.
    connect(this, &QAbstractButton::clicked, this, [this] { m_action(); });
}

QFont AgentSuggestionRowView::textFont() const
{
    QFont font = this->font();
    font.setPixelSize(11);
    return font;
}

QSize AgentSuggestionRowView::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // Rounded up so that a fraction of the text is not cut off: a prompt 100.4 wide gives 8 + 20 +
    // 8 + 100.4 + 8 = 144.4, hence 145.
    const int width = int(std::ceil(inset + iconWidth + gap + metrics.horizontalAdvance(m_suggestion.text) + inset));
    const int height = int(std::ceil(std::max<qreal>(metrics.height(), symbolSide))) + 2 * inset;
    return {width, height};
}

void AgentSuggestionRowView::paintButton(QPainter &painter, bool dark)
{
    const QColor tint = SystemColors::color(SystemColor::secondaryLabel, dark);
    const QPixmap icon = SymbolImage::pixmap(m_suggestion.symbolName, symbolSide, tint, devicePixelRatioF());
    // Without a symbol the text still starts at 36, so rows stay aligned. The 14-wide symbol is
    // centred in its 20-wide column, at 8 + 3 = 11.
    if (!icon.isNull())
        painter.drawPixmap(QRectF(inset + (iconWidth - symbolSide) / 2.0, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
                           icon, QRectF(icon.rect()));
    painter.setFont(textFont());
    painter.setPen(tint);
    painter.drawText(QRectF(inset + iconWidth + gap, 0, width() - (inset + iconWidth + gap), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_suggestion.text);
}

void AgentSuggestionRowView::setHovering(bool hovering)
{
    // The base call comes first, because isHovering() is read right after it.
    AgentPanelButton::setHovering(hovering);
    applyHoverBackground(*this, isHovering(), cornerRadius);
}

AgentEmptyStateView::AgentEmptyStateView(const QList<AgentSuggestion> &suggestions, QWidget *parent) : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(10, 0, 10, 10);
    stack->setSpacing(0);
    // Spare height stays above the rows, which sit on the composer.
    stack->addStretch(1);
    QPointer<AgentEmptyStateView> self(this);
    for (const AgentSuggestion &suggestion : suggestions) {
        // The text is copied into the action, since the loop's reference points into the caller's
        // list. The callback is read at click time, so the owner may set it after building the
        // view.
        auto *row = new AgentSuggestionRowView(suggestion, [self, text = suggestion.text] {
            if (self)
                self->onSuggestionSelected(text);
        }, this);
        stack->addWidget(row, 0, Qt::AlignLeft);
        m_rows.append(row);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QList<AgentSuggestion> AgentEmptyStateView::notebookSuggestions()
{
    return {
        {QStringLiteral("chart.bar.xaxis"), QStringLiteral("Analyze trends over time")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("Explore and visualize this data")},
        {QStringLiteral("text.below.photo"), QStringLiteral("Build a dashboard with insights")},
    };
}

QList<AgentSuggestion> AgentEmptyStateView::tableChatSuggestions()
{
    return {
        {QStringLiteral("tablecells"), QStringLiteral("Summarize this table")},
        {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("Find interesting patterns in this data")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("Explain what each column means")},
    };
}
