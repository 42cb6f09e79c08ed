#include "ui/tabs/DatabaseSelectorModal.h"

#include "services/DatabaseService.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/SidebarAlerts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

DatabaseSelectorModal::DatabaseSelectorModal(DatabaseService *databaseService, DatabaseType, QWidget *parent)
    : QWidget(parent), m_databaseService(databaseService)
{
    setObjectName(QStringLiteral("DatabaseSelectorModal"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    auto *title = new QLabel(tr("Select a Database"), this);
    title->setFont(ViewStyle::font(TextStyle::title3));
    m_status = new QLabel(tr("Loading databases…"), this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("DatabaseList"));
    auto *create = new QPushButton(tr("Create New Database"), this);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    auto *open = new QPushButton(tr("Open"), this);
    open->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(create);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(open);
    layout->addWidget(title);
    layout->addWidget(m_status);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    connect(open, &QPushButton::clicked, this, &DatabaseSelectorModal::chooseCurrent);
    connect(m_list, &QListWidget::itemActivated, this, &DatabaseSelectorModal::chooseCurrent);
    connect(create, &QPushButton::clicked, this, [this] {
        if (onCreateNew)
            onCreateNew();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (onCancel)
            onCancel();
    });
    load();
}

void DatabaseSelectorModal::chooseCurrent()
{
    const int row = m_list->currentRow();
    if (row >= 0 && row < m_databases.size() && onSelection)
        onSelection(m_databases.at(row));
}

QCoro::Task<> DatabaseSelectorModal::load()
{
    QPointer<DatabaseSelectorModal> self(this);
    if (!m_databaseService)
        co_return;
    QList<DatabaseWrapper> databases;
    std::exception_ptr failure;
    try {
        auto fetch = m_databaseService->fetchDatabases();
        databases = co_await std::move(fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_loading = false;
    m_databases = databases;
    m_list->clear();
    for (const DatabaseWrapper &database : std::as_const(databases))
        m_list->addItem(database.name);
    if (failure)
        m_loadError = SidebarAlerts::describe(failure);
    m_status->setText(failure ? m_loadError : databases.isEmpty() ? tr("No databases") : QString());
    m_status->setVisible(!m_status->text().isEmpty());
    if (!databases.isEmpty())
        m_list->setCurrentRow(0);
}
