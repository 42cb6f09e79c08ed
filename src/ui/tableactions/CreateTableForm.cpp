/*
 * Fills the shared create form with table or collection wording and runs the create as a
 * coroutine. There is no refusal here, so the name field is present for every database type.
 */
#include "ui/tableactions/CreateTableForm.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "ui/tableactions/CreateFormValidation.h"

namespace {

QString labelFor(ConnectionInstance *instance)
{
    // Without an instance the type counts as PostgreSQL, which gives the label "Table".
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
    // Held separately from the form, and weakly, since the connection can go away during the wait;
    // it is tested again before a tab is opened.
    QPointer<ConnectionInstance> instance = form->instance();
    auto created = awaitCreate(form.data(), instance->databaseService()->createTable(name));
    if (!co_await std::move(created) || !form)
        co_return;
    form->endSubmitting();
    if (form->onCreated)
        form->onCreated(name);
    else if (instance)
        instance->openTableTab(name, std::nullopt, std::nullopt, instance->databaseService()->currentSchema());
    // Either branch above may have led to the form's destruction, so the pointer is tested once
    // more.
    if (form)
        form->dismiss();
}
