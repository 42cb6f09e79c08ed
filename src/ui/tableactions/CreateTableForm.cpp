#include "ui/tableactions/CreateTableForm.h"

#include "services/ConnectionInstance.h"
#include "ui/tableactions/CreateFormValidation.h"

namespace {

QString labelFor(ConnectionInstance *instance)
{
    return CreateFormValidation::kindLabel(instance ? instance->connection()->databaseType() : DatabaseType::postgres);
}

} // namespace

CreateTableForm::CreateTableForm(ConnectionInstance *instance, QWidget *parent)
    : CreateFormFrame(instance,
                      {.title = tr("Create %1").arg(labelFor(instance)),
                       .placeholder = tr("%1 name").arg(labelFor(instance)),
                       .submit = tr("Create %1").arg(labelFor(instance))},
                      std::nullopt, parent)
{
    setObjectName(QStringLiteral("CreateTableForm"));
}

QString CreateTableForm::kindLabel() const
{
    return labelFor(instance());
}

std::optional<QString> CreateTableForm::validate(const QString &text) const
{
    return CreateFormValidation::validateTableName(text, kindLabel());
}

void CreateTableForm::startCreate(const QString &name)
{
    create(this, name);
}

QCoro::Task<> CreateTableForm::create(QPointer<CreateTableForm> form, QString name)
{
    QPointer<ConnectionInstance> instance = form->instance();
    std::exception_ptr failure;
    try {
        auto creating = instance->databaseService()->createTable(name);
        co_await std::move(creating);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!form)
        co_return;
    if (failure) {
        form->fail(failure);
        co_return;
    }
    form->endSubmitting();
    if (form->onCreated)
        form->onCreated(name);
    else if (instance)
        instance->openTableTab(name, std::nullopt, std::nullopt, instance->databaseService()->currentSchema());
    if (form)
        form->dismiss();
}
