#include "ui/settings/SettingsSection.h"

#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

SettingsSection::SettingsSection(const QString &title, QWidget *parent) : QWidget(parent), m_box(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!title.isEmpty()) {
        m_title = new QLabel(title, this);
        m_title->setFont(ViewStyle::font(11, QFont::DemiBold));
        m_title->setContentsMargins(10, 0, 10, 0);
        ViewStyle::followTextColor(m_title, SystemColor::secondaryLabel);
        layout->addWidget(m_title);
    }
    m_rows = new QVBoxLayout(m_box);
    m_rows->setContentsMargins(12, 6, 12, 6);
    m_rows->setSpacing(0);
    layout->addWidget(m_box);
}

void SettingsSection::addRow(QWidget *row)
{
    if (m_rows->count() > 0) {
        auto *hairline = new QWidget(m_box);
        hairline->setFixedHeight(1);
        hairline->setObjectName(QStringLiteral("SettingsSectionSeparator"));
        hairline->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_rows->addWidget(hairline);
    }
    row->setParent(m_box);
    row->setContentsMargins(0, 6, 0, 6);
    m_rows->addWidget(row);
}

QRect SettingsSection::boxRect() const
{
    return m_box->geometry();
}

void SettingsSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(boxRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    painter.fillPath(path, SystemColors::current(SystemColor::controlBackground, this));
    painter.setPen(QPen(SystemColors::current(SystemColor::separator, this), 1));
    painter.drawPath(path);
    // The hairlines between rows.
    for (QObject *child : m_box->children()) {
        auto *line = qobject_cast<QWidget *>(child);
        if (!line || line->objectName() != QLatin1String("SettingsSectionSeparator"))
            continue;
        const QRect r = line->geometry().translated(m_box->pos());
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), SystemColors::current(SystemColor::separator, this));
    }
}

void SettingsSection::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}
