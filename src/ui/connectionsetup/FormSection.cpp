/*
 * Draws a titled group of form rows: a header line above a rounded box whose QFormLayout receives
 * what the two addRow() overloads are given. Colours are read once, in the constructor.
 */
#include "ui/connectionsetup/FormSection.h"

#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

FormSection::FormSection(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(10, 0, 10, 0);
    // An empty title adds no label, but the header layout is still there, so m_header is valid
    // either way.
    if (!title.isEmpty()) {
        auto *label = new QLabel(title, this);
        label->setObjectName(QStringLiteral("FormSectionTitle"));
        label->setFont(ViewStyle::font(11, QFont::DemiBold));
        ViewStyle::setTextColor(label, SystemColors::current(SystemColor::secondaryLabel, this));
        m_header->addWidget(label);
    }
    layout->addLayout(m_header);
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("FormSectionBox"));
    const QColor fill = SystemColors::current(SystemColor::controlBackground, this);
    const QColor edge = SystemColors::current(SystemColor::separator, this);
    // The selector limits the border and fill to the box; without it the fields inside would
    // inherit them. HexArgb keeps the alpha of the colours, so half-transparent black is written
    // as #80000000.
    box->setStyleSheet(QStringLiteral("#FormSectionBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    m_rows = new QFormLayout(box);
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setHorizontalSpacing(12);
    m_rows->setVerticalSpacing(8);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_rows->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(box);
}

void FormSection::addRow(const QString &label, QWidget *field)
{
    m_rows->addRow(label, field);
}

void FormSection::addRow(QWidget *wholeRow)
{
    m_rows->addRow(wholeRow);
}
