#include "ui/rightpanel/WriteApprovalCardView.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/rightpanel/ColorWithAlpha.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/rightpanel/ApprovalOptionRowView.h"
#include "ui/rightpanel/HighlightedStatementWriter.h"
#include "ui/rightpanel/SidebarValueTextView.h"
#include "ui/rightpanel/StatementHighlighting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <memory>

namespace {

// The rounded block behind the statement.
class QueryBlock : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath block;
        block.addRoundedRect(QRectF(rect()), 8, 8);
        const bool dark = AppearanceService::isDarkFor(this);
        painter.fillPath(block, dark ? withAlpha(SystemColors::color(NamedTint::white, true), 0.08)
                                     : withAlpha(SystemColors::color(NamedTint::black, false), 0.04));
    }
};

} // namespace

WriteApprovalCardView::WriteApprovalCardView(const QString &query, const QString &targetText,
                                             NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_query(query)
{
    setObjectName(QStringLiteral("WriteApprovalCardView"));
    // The focus goes on to the selected option.
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 10);
    layout->setSpacing(0);

    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(6, 0, 6, 0);
    heading->setSpacing(5);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("approvalIcon"));
    auto *title = new QLabel(tr("Approval"), this);
    title->setObjectName(QStringLiteral("approvalTitle"));
    title->setFont(ViewStyle::font(11, QFont::Medium));
    heading->addWidget(icon);
    heading->addWidget(title);
    heading->addStretch(1);
    layout->addLayout(heading);
    layout->addSpacing(8);

    m_questionLabel = new QLabel(tr("Run this statement on ") + targetText + QLatin1Char('?'), this);
    m_questionLabel->setWordWrap(true);
    m_questionLabel->setTextFormat(Qt::PlainText);
    m_questionLabel->setFont(ViewStyle::font(TextStyle::body));
    m_questionLabel->setContentsMargins(6, 0, 6, 0);
    // Shown, the question is announced wherever the keyboard is: the card does not always take it.
    setAccessibleRole(m_questionLabel, QAccessible::Notification);
    m_questionLabel->setAccessibleName(m_questionLabel->text());
    setAccessibleRole(this, QAccessible::Grouping);
    setAccessibleName(m_questionLabel->text());
    setAccessibleDescription(tr("Approval"));
    layout->addWidget(m_questionLabel);
    layout->addSpacing(8);

    m_queryBlock = new QueryBlock(this);
    auto *block = new QVBoxLayout(m_queryBlock);
    block->setContentsMargins(0, 0, 0, 0);
    m_queryLabel = new SidebarValueTextView(m_queryBlock);
    m_queryLabel->setReadOnly(true);
    m_queryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_queryLabel->setFocusPolicy(Qt::NoFocus);
    m_queryLabel->setFont(StatementHighlighting::statementFont());
    m_queryLabel->setAccessibleName(tr("Statement"));
    // A statement longer than the card holds scrolls from its start.
    block->addWidget(m_queryLabel);
    m_statementWriter = new HighlightedStatementWriter(m_query, m_queryLabel->document(), this);
    connect(m_statementWriter, &HighlightedStatementWriter::written, this, &WriteApprovalCardView::statementWritten);
    auto *blockRow = new QHBoxLayout;
    blockRow->setContentsMargins(6, 0, 6, 0);
    blockRow->addWidget(m_queryBlock);
    layout->addLayout(blockRow);
    layout->addSpacing(12);

    const QPointer<WriteApprovalCardView> self(this);
    const struct {
        QString title;
        QString subtitle;
        bool run;
    } options[] = {
        {tr("Run (Recommended)"), tr("Executes this statement on ") + targetText + QLatin1Char('.'), true},
        {tr("Do not run"), tr("Cancels and lets you tell Tavo AI what to do instead."), false},
    };
    for (const auto &option : options) {
        auto *row = new ApprovalOptionRowView(option.title, option.subtitle, this);
        row->onSelect = [self, run = option.run] {
            if (self)
                self->decide(run);
        };
        if (!m_optionRows.isEmpty())
            layout->addSpacing(4);
        layout->addWidget(row);
        m_optionRows.append(row);
    }
    select(runIndex);
    const auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    m_clock = [elapsed] { return elapsed->elapsed(); };
    updateColors();
    notifications.observe(this, AppNotification::appAppearanceDidChange, [this](const QVariantMap &) {
        updateColors();
        for (ApprovalOptionRowView *row : std::as_const(m_optionRows))
            row->updateColors();
    });
}

bool WriteApprovalCardView::isWritingStatement() const
{
    return m_statementWriter->isWriting();
}

QString WriteApprovalCardView::question() const
{
    return m_questionLabel->text();
}

void WriteApprovalCardView::updateColors()
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    findChild<QLabel *>(QStringLiteral("approvalIcon"))
        ->setPixmap(SymbolImage::pixmap(QStringLiteral("hand.raised"), 10, secondary, devicePixelRatioF()));
    ViewStyle::setTextColor(findChild<QLabel *>(QStringLiteral("approvalTitle")), secondary);
    ViewStyle::setTextColor(m_questionLabel, SystemColors::color(SystemColor::label, dark));
    m_statementWriter->write(dark);
    update();
    m_queryBlock->update();
}

void WriteApprovalCardView::select(int index)
{
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_selectedRowIndex = std::clamp(index, 0, int(m_optionRows.size()) - 1);
    ApprovalOptionRowView *selected = m_optionRows[m_selectedRowIndex];
    // Checked first: the rows are exclusive, so no moment has none checked.
    selected->setSelected(true);
    for (ApprovalOptionRowView *row : std::as_const(m_optionRows))
        if (row != selected)
            row->setSelected(false);
    setFocusProxy(selected);
    if (hadFocus)
        selected->setFocus(Qt::OtherFocusReason);
}

void WriteApprovalCardView::placeIn(const QRect &room)
{
    const auto needed = [this](int width) {
        // A new height of the statement reaches the card's height only as the layouts between them
        // next run, which they would on a later turn.
        m_queryBlock->layout()->activate();
        layout()->activate();
        return hasHeightForWidth() ? heightForWidth(width) : sizeHint().height();
    };
    // What the card holds besides its statement, at this width.
    const int around = needed(room.width()) - m_queryLabel->height();
    m_queryLabel->setHeightLimit(room.height() - around);
    // A room too short even for a line of the statement keeps the question in view, the options
    // going past the room's bottom.
    const int height = needed(room.width());
    setGeometry(room.x(), room.y() + std::max(0, room.height() - height), room.width(), height);
}

void WriteApprovalCardView::placeInTabOrderAfter(QWidget *previous)
{
    // Qt orders only widgets that take Tab, so every row does for as long as this takes.
    for (ApprovalOptionRowView *row : std::as_const(m_optionRows)) {
        row->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
    for (int i = 0; i < m_optionRows.size(); ++i)
        m_optionRows[i]->setSelected(i == m_selectedRowIndex);
}

void WriteApprovalCardView::decide(bool run)
{
    if (onDecision)
        onDecision(run);
}

void WriteApprovalCardView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down: select(m_selectedRowIndex + 1); return;
    case Qt::Key_Up: select(m_selectedRowIndex - 1); return;
    // The keypad's Enter is another key and decides nothing.
    case Qt::Key_Return:
        if (!event->isAutoRepeat() && m_shownAt && m_clock() - *m_shownAt >= strayReturnMilliseconds)
            decide(m_selectedRowIndex == runIndex);
        return;
    case Qt::Key_Escape: decide(false); return;
    // The options keep the keyboard; the statement scrolls under them.
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: QCoreApplication::sendEvent(m_queryLabel->verticalScrollBar(), event); return;
    default: QWidget::keyPressEvent(event);
    }
}

void WriteApprovalCardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_shownAt = m_clock();
}

void WriteApprovalCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    const bool dark = AppearanceService::isDarkFor(this);
    // The faint edge stands in for the card's one-point shadow.
    painter.setPen(QPen(withAlpha(SystemColors::color(NamedTint::black, dark), 0.1), 1));
    // Opaque: without a blur behind it, a translucent ground would let the chat's text show through.
    painter.setBrush(SystemColors::color(NamedTint::approvalCardFill, dark));
    painter.drawPath(card);
}
