#include "ui/databaseheader/ConnectionDetailsPopover.h"

#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConnectionDetailsPopover::ConnectionDetailsPopover(const Details &details, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConnectionDetailsPopover"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    auto *title = new QLabel(tr("Connection Details"), this);
    title->setFont(ViewStyle::font(TextStyle::headline));
    layout->addWidget(title);
    auto *form = new QFormLayout;
    const auto addLine = [&](const QString &label, const QString &value) {
        auto *text = new QLabel(value, this);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, text);
    };
    addLine(tr("Name"), details.name);
    addLine(tr("Type"), rawValue(details.databaseType));
    if (details.environment)
        addLine(tr("Environment"), rawValue(*details.environment));
    addLine(tr("Version"), details.version.value_or(tr("Unknown")));
    addLine(tr("Database"), details.connectedDatabase.value_or(tr("None")));
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    m_disconnect = new QPushButton(tr("Disconnect"), this);
    m_reconnect = new QPushButton(tr("Reconnect"), this);
    m_edit = new QPushButton(tr("Edit"), this);
    buttons->addWidget(m_disconnect);
    buttons->addWidget(m_reconnect);
    buttons->addStretch(1);
    buttons->addWidget(m_edit);
    layout->addLayout(buttons);
    connect(m_disconnect, &QPushButton::clicked, this, [this] {
        if (onDisconnect)
            onDisconnect();
    });
    connect(m_reconnect, &QPushButton::clicked, this, [this] {
        if (onReconnect)
            onReconnect();
    });
    connect(m_edit, &QPushButton::clicked, this, [this] {
        if (onEdit)
            onEdit();
    });
}
