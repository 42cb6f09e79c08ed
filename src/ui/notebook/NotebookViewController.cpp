#include "ui/notebook/NotebookViewController.h"

#include "platform/NotificationCenter.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "services/NotebookDataController.h"

#include <QLabel>
#include <QVBoxLayout>

NotebookViewController::NotebookViewController(NotebookDataController *dataController,
                                               NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_dataController(dataController)
{
    setObjectName(QStringLiteral("NotebookViewController"));
    dataController->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 24, 32, 24);
    m_title = new QLabel(tr("Notebook"), this);
    m_title->setFont(ViewStyle::font(22, QFont::Bold));
    layout->addWidget(m_title);
    layout->addStretch(1);
    applyColors();
    m_notifications.observe(this, QStringLiteral("appAppearanceDidChange"),
                            [this](const QVariantMap &) { applyColors(); });
}

void NotebookViewController::applyColors()
{
    ViewStyle::setTextColor(m_title, SystemColors::current(SystemColor::label, this));
}
