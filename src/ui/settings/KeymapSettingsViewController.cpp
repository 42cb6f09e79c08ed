#include "ui/settings/KeymapSettingsViewController.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/settings/KeymapShortcutBadge.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// One line of text in a system colour read at paint time; it truncates at its tail rather than
// pushing what follows it out of the row.
class KeymapText : public QLabel {
public:
    KeymapText(const QString &text, const QFont &font, SystemColor color, QWidget *parent = nullptr)
        : QLabel(text, parent), m_color(color)
    {
        setFont(font);
        setTextFormat(Qt::PlainText);
    }

    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(SystemColors::current(m_color, this));
        painter.setFont(font());
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }

private:
    SystemColor m_color;
};

// The card behind a section's rows: the content background with corners of 12 points.
class KeymapCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(card, SystemColors::current(SystemColor::controlBackground, this));
    }
};

// The hairline between two rows of a card.
class KeymapSeparator : public QWidget {
public:
    explicit KeymapSeparator(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("KeymapRowSeparator"));
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), SystemColors::current(SystemColor::separator, this));
    }
};

} // namespace

KeymapSettingsViewController::KeymapSettingsViewController(QWidget *parent)
    : QWidget(parent), m_scrollView(new QScrollArea(this)), m_documentView(new QWidget),
      m_contentStackView(new QVBoxLayout(m_documentView))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_scrollView);
    // A region, not a stop: Tab goes to the shortcuts it holds.
    m_scrollView->setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(m_scrollView, QAccessible::Grouping);
    m_scrollView->setAccessibleName(tr("Keyboard shortcuts"));
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_documentView->setAutoFillBackground(false);
    // The document is as wide as the viewport: the list scrolls only vertically.
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setWidget(m_documentView);

    // Each section fills the width inside the 20-point insets.
    m_contentStackView->setContentsMargins(20, 20, 20, 20);
    m_contentStackView->setSpacing(20);
    for (const KeymapShortcutSection &section : keymapShortcutSections())
        m_contentStackView->addWidget(makeSectionView(section.title, section.items));
    m_contentStackView->addStretch(1);
}

QWidget *KeymapSettingsViewController::makeSectionView(const QString &title, const QList<KeymapShortcutItem> &items)
{
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("KeymapSectionView"));
    section->setAccessibleName(title);
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *heading = new KeymapText(title, ViewStyle::font(13, QFont::DemiBold), SystemColor::secondaryLabel, section);
    heading->setObjectName(QStringLiteral("KeymapSectionTitle"));
    stack->addWidget(heading);
    stack->addSpacing(10);

    auto *card = new KeymapCard(section);
    card->setObjectName(QStringLiteral("KeymapSectionCard"));
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            rows->addWidget(new KeymapSeparator(card));
        rows->addWidget(makeRow(items.at(i).action, items.at(i).shortcut));
    }
    stack->addWidget(card);
    return section;
}

QWidget *KeymapSettingsViewController::makeRow(const QString &action, const QString &shortcut)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("KeymapRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(12);
    auto *label = new KeymapText(action, ViewStyle::font(13), SystemColor::label, row);
    label->setObjectName(QStringLiteral("KeymapAction"));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout->addWidget(label);
    // The flexible gap between the action and its badge.
    layout->addStretch(1);
    layout->addWidget(new KeymapShortcutBadge(shortcut, row), 0, Qt::AlignVCenter);
    return row;
}
