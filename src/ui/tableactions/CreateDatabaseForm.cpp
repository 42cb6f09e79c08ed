#include "ui/tableactions/CreateDatabaseForm.h"

#include "services/ConnectionInstance.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/SidebarAlerts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CreateDatabaseForm::CreateDatabaseForm(ConnectionInstance *instance, QWidget *parent)
    : QWidget(parent), m_instance(instance)
{
    setObjectName(QStringLiteral("CreateDatabaseForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    auto *title = new QLabel(tr("New Database"), this);
    title->setFont(ViewStyle::font(TextStyle::headline));
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(tr("Database name"));
    m_name->setMinimumWidth(240);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    ViewStyle::setTextColor(m_error, SystemColors::current(SystemColor::systemRed));
    m_error->hide();
    m_create = new QPushButton(tr("Create"), this);
    m_create->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_create);
    layout->addWidget(title);
    layout->addWidget(m_name);
    layout->addWidget(m_error);
    layout->addLayout(buttons);
    connect(m_create, &QPushButton::clicked, this, &CreateDatabaseForm::submit);
    connect(m_name, &QLineEdit::returnPressed, this, &CreateDatabaseForm::submit);
}

QString CreateDatabaseForm::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

void CreateDatabaseForm::submit()
{
    const QString name = m_name->text().trimmed();
    if (m_submitting || !m_instance)
        return;
    if (name.isEmpty()) {
        m_error->setText(tr("Database name cannot be empty"));
        m_error->show();
        return;
    }
    runCreate(this, name);
}

QCoro::Task<> CreateDatabaseForm::runCreate(QPointer<CreateDatabaseForm> self, QString name)
{
    QPointer<ConnectionInstance> instance = self->m_instance;
    self->m_submitting = true;
    self->m_create->setEnabled(false);
    self->m_error->hide();
    std::exception_ptr failure;
    try {
        auto create = instance->databaseService()->createDatabase(name);
        co_await std::move(create);
        if (instance) {
            auto reload = instance->loadDatabases(QStringLiteral("create_database"));
            co_await std::move(reload);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->m_submitting = false;
    self->m_create->setEnabled(true);
    if (failure) {
        self->m_error->setText(SidebarAlerts::describe(failure));
        self->m_error->show();
        co_return;
    }
    if (self->onCreated)
        self->onCreated(name);
    if (self && self->onDismiss)
        self->onDismiss();
}
