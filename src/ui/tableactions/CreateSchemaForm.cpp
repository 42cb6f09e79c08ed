/*
 * Fills the shared create form with the schema texts and rules, and runs the create as a coroutine
 * that ends the submit, reports the name and closes the form. A connection that cannot create
 * schemas gets the refusal text at construction.
 */
#include "ui/tableactions/CreateSchemaForm.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "ui/tableactions/CreateFormValidation.h"

namespace {

std::optional<QString> refusalFor(ConnectionInstance *instance)
{
    // Without an instance the type counts as SQLite, which cannot create schemas, so the form
    // shows a refusal instead of a field that could not work.
    const DatabaseType type = instance ? instance->connection()->databaseType() : DatabaseType::sqlite;
    if (CreateFormValidation::canCreateSchema(type))
        return std::nullopt;
    return CreateFormValidation::schemaCreationUnavailableMessage(type);
}

} // namespace

CreateSchemaForm::CreateSchemaForm(ConnectionInstance *instance, QWidget *parent)
    : CreateFormFrame(instance,
                      {.title = tr("Create Schema"), .placeholder = tr("Schema name"), .submit = tr("Create Schema")},
                      refusalFor(instance), parent)
{
    setObjectName(QStringLiteral("CreateSchemaForm"));
}

std::optional<QString> CreateSchemaForm::validate(const QString &text) const
{
    return CreateFormValidation::validateSchemaName(text);
}

void CreateSchemaForm::startCreate(const QString &name)
{
    create(this, name);
}

QCoro::Task<> CreateSchemaForm::create(QPointer<CreateSchemaForm> form, QString name)
{
    QPointer<ConnectionInstance> instance = form->instance();
    auto created = awaitCreate(form.data(), instance->databaseService()->createSchema(name));
    if (!co_await std::move(created) || !form)
        co_return;
    form->endSubmitting();
    if (form->onCreated)
        form->onCreated(name);
    // Tested again because onCreated runs the presenter's code, which may have destroyed the form.
    if (form)
        form->dismiss();
}
