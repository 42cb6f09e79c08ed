#include "ui/canvas/CanvasToolbarView.h"

#include "platform/NotificationCenter.h"
#include "model/AppNotification.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

CanvasToolbarView::CanvasToolbarView(NotificationCenter &notifications, QWidget *parent)
    : CanvasPill(parent), m_schemaLabel(new QLabel(tr("Schema"), this)), m_schemaPopup(new QComboBox(this)),
      m_separator(new QWidget(this)),
      m_resetLayoutButton(makeToolbarIconButton(QStringLiteral("rectangle.3.group"), [this] {
          if (onResetLayout)
              onResetLayout();
      }, this))
{
    setObjectName(QStringLiteral("CanvasToolbarView"));
    const auto applyColours = [this] {
        ViewStyle::setTextColor(m_schemaLabel, SystemColors::current(SystemColor::secondaryLabel, m_schemaLabel));
        ViewStyle::setBackground(m_separator, SystemColors::current(SystemColor::separator, m_separator));
    };
    applyColours();
    notifications.observe(this, AppNotification::appAppearanceDidChange,
                          [applyColours](const QVariantMap &) { applyColours(); });

    m_schemaPopup->setAccessibleName(tr("Schema"));
    m_schemaPopup->setMinimumWidth(130);
    m_schemaPopup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_schemaPopup, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            schemaChanged();
    });
    m_separator->setFixedSize(1, 20);
    m_resetLayoutButton->setTooltipText(tr("Reset Layout"));

    QHBoxLayout *layout = contentLayout();
    layout->setContentsMargins(12, 6, 6, 6);
    layout->addWidget(m_schemaLabel);
    layout->addSpacing(6);
    layout->addWidget(m_schemaPopup);
    layout->addSpacing(8);
    layout->addWidget(m_separator, 0, Qt::AlignVCenter);
    layout->addSpacing(6);
    layout->addWidget(m_resetLayoutButton, 0, Qt::AlignVCenter);
}

void CanvasToolbarView::setSchemas(const QStringList &schemas, const std::optional<QString> &selected)
{
    m_filling = true;
    m_schemaPopup->clear();
    if (schemas.isEmpty()) {
        m_schemaPopup->addItem(tr("All Tables"));
        m_filling = false;
        hide();
        return;
    }
    m_schemaPopup->addItems(schemas);
    const qsizetype index = selected ? schemas.indexOf(*selected) : -1;
    m_schemaPopup->setCurrentIndex(int(std::max<qsizetype>(index, 0)));
    m_filling = false;
    show();
    adjustSize();
}

void CanvasToolbarView::schemaChanged()
{
    if (!onSchemaChanged)
        return;
    std::optional<QString> schema;
    if (!isHidden() && m_schemaPopup->currentIndex() >= 0)
        schema = m_schemaPopup->currentText();
    onSchemaChanged(schema);
}
