/*
 * Two small views that stand in for the results of a query: a centred hint on how to run it, and
 * an error message with a warning sign. Each builds its labels and layout once in the constructor.
 * Colours are set apart from that in applyColours, which the constructor calls and a palette
 * change calls again, since they are fixed values that do not follow the appearance on their own.
 */
#include "ui/notebook/query/QueryStateViews.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QueryEmptyStateView::QueryEmptyStateView(std::optional<DatabaseType> databaseType, QWidget *parent)
    : QWidget(parent),
      m_lead(new QLabel(databaseType == DatabaseType::convex ? tr("Write a query and press") : tr("Write a SQL query and press"), this)),
      m_keyCap(new QLabel(tr("Ctrl ↵"), this)), m_trail(new QLabel(tr("to execute"), this))
{
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(m_lead);
    row->addWidget(m_keyCap);
    row->addWidget(m_trail);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below, and the pair added to the row further down, keep the hint
    // in the middle at any size.
    column->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    row->insertStretch(0, 1);
    row->addStretch(1);
    m_lead->setFont(ViewStyle::font(TextStyle::body));
    m_trail->setFont(ViewStyle::font(TextStyle::body));
    m_keyCap->setFont(ViewStyle::font(TextStyle::callout));
    applyColours();
}

QStringList QueryEmptyStateView::texts() const
{
    return {m_lead->text(), m_keyCap->text(), m_trail->text()};
}

void QueryEmptyStateView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void QueryEmptyStateView::applyColours()
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    ViewStyle::setTextColor(m_lead, secondary);
    ViewStyle::setTextColor(m_trail, secondary);
    // The colours are written into the style sheet text, so the whole string has to be built again
    // when the appearance changes.
    m_keyCap->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 4px; "
                                           "padding: 2px 6px; }")
                                .arg(SystemColors::styleSheetValue(SystemColors::color(SystemColor::label, dark)),
                                     SystemColors::styleSheetValue(SystemColors::color(SystemColor::controlBackground, dark)),
                                     SystemColors::styleSheetValue(SystemColors::color(SystemColor::separator, dark))));
}

QueryErrorStateView::QueryErrorStateView(QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_title(new QLabel(tr("Error:"), this)), m_message(new QLabel(this))
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);
    // The stretch takes the spare height, so the message stays at the top.
    column->addStretch(1);
    m_icon->setContentsMargins(0, 1, 0, 0);
    m_title->setFont(ViewStyle::font(13, QFont::Medium));
    m_message->setFont(ViewStyle::font(12));
    m_message->setWordWrap(true);
    // Plain text shows a message containing something like <b> literally; QLabel would otherwise
    // detect and render it as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignoring the label's width hint lets the layout decide the width, so a long message wraps
    // instead of widening the block.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyColours();
}

void QueryErrorStateView::setMessage(const QString &message)
{
    m_message->setText(message);
}

QString QueryErrorStateView::message() const
{
    return m_message->text();
}

void QueryErrorStateView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColours();
}

void QueryErrorStateView::applyColours()
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor red = SystemColors::color(SystemColor::systemRed, dark);
    // The tint is part of the pixmap, so a new one is drawn for each change of colour.
    m_icon->setPixmap(SymbolImage::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, red, devicePixelRatioF()));
    ViewStyle::setTextColor(m_title, red);
    ViewStyle::setTextColor(m_message, SystemColors::color(SystemColor::secondaryLabel, dark));
}
