#include "ui/tableactions/CreateTableForm.h"

#include "services/ConnectionInstance.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/sidebar/SidebarAlerts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CreateTableForm::CreateTableForm(ConnectionInstance *instance, QWidget *parent) : QWidget(parent), m_instance(instance)
{
    setObjectName(QStringLiteral("CreateTableForm"));
    const bool documents = instance && instance->connection()->databaseType() == DatabaseType::mongodb;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    auto *title = new QLabel(documents ? tr("New Collection") : tr("New Table"), this);
    title->setFont(ViewStyle::font(TextStyle::headline));
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(documents ? tr("Collection name") : tr("Table name"));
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
    connect(m_create, &QPushButton::clicked, this, &CreateTableForm::submit);
    connect(m_name, &QLineEdit::returnPressed, this, &CreateTableForm::submit);
}

QString CreateTableForm::errorText() const
{
    return m_error->isVisible() ? m_error->text() : QString();
}

void CreateTableForm::submit()
{
    const QString name = m_name->text().trimmed();
    if (m_submitting || !m_instance)
        return;
    if (name.isEmpty()) {
        m_error->setText(tr("Table name cannot be empty"));
        m_error->show();
        return;
    }
    runCreate(name);
}

QCoro::Task<> CreateTableForm::runCreate(QString name)
{
    QPointer<CreateTableForm> self(this);
    QPointer<ConnectionInstance> instance = m_instance;
    m_submitting = true;
    m_create->setEnabled(false);
    m_error->hide();
    std::exception_ptr failure;
    try {
        auto create = instance->databaseService()->createTable(name);
        co_await std::move(create);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_submitting = false;
    m_create->setEnabled(true);
    if (failure) {
        m_error->setText(SidebarAlerts::describe(failure));
        m_error->show();
        co_return;
    }
    if (onCreated)
        onCreated(name);
    else if (instance)
        instance->openTableTab(name, std::nullopt, std::nullopt, instance->databaseService()->currentSchema());
    if (onDismiss)
        onDismiss();
}
