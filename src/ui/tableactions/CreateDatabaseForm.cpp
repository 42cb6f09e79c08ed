/*
 * Offers the engine's options for a new database and runs the create as a coroutine. The toggles
 * write straight into the form's string fields, and create() turns those fields into the options
 * of the request. The form and the connection may both go away during a wait, so create() holds
 * them by QPointer and tests them again afterwards.
 */
#include "ui/tableactions/CreateDatabaseForm.h"

#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "services/ConnectionService.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/tableactions/CreateFormValidation.h"
#include "ui/tableactions/SegmentedTextToggle.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcCreateDatabase, "tavo.ui.createdatabase")

namespace {

DatabaseType typeOf(ConnectionInstance *instance)
{
    // A form without a connection is treated as one for SQLite, which also avoids a null
    // dereference while the base class is being constructed.
    return instance ? instance->connection()->databaseType() : DatabaseType::sqlite;
}

} // namespace

CreateDatabaseForm::CreateDatabaseForm(ConnectionInstance *instance, QWidget *parent)
    : CreateFormFrame(instance, {.title = tr("Create Database"), .placeholder = tr("Database name"), .submit = tr("Create")},
                      CreateFormValidation::databaseCreationRefusal(typeOf(instance)), parent)
{
    setObjectName(QStringLiteral("CreateDatabaseForm"));
    // A refused form gets no choices, so all three toggle pointers stay null. Otherwise only the
    // toggles of the connection's engine are set.
    if (refusal())
        return;
    if (typeOf(instance) == DatabaseType::postgres) {
        m_encodingToggle = addChoice(tr("Encoding"), CreateFormValidation::encodingChoices, QStringLiteral("encoding"),
                                     m_encoding);
    } else if (typeOf(instance) == DatabaseType::mysql) {
        m_charsetToggle = addChoice(tr("Character Set"), CreateFormValidation::charsetChoices, QStringLiteral("charset"),
                                    m_charset);
        m_collationToggle = addChoice(tr("Collation"), CreateFormValidation::collationChoices,
                                      QStringLiteral("collation"), m_collation, [](const QString &choice) {
                                          // Shortens the label: utf8mb4_unicode_ci becomes
                                          // unicode_ci. The copy is needed because remove() edits
                                          // in place and choice is const.
                                          return QString(choice).remove(QStringLiteral("utf8mb4_"));
                                      });
    }
}

SegmentedTextToggle *CreateDatabaseForm::addChoice(const QString &caption, const QStringList &choices,
                                                   const QString &toggleId, QString &field,
                                                   std::function<QString(const QString &)> labelTransform)
{
    auto *block = new QWidget(this);
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *label = new QLabel(caption, block);
    label->setFont(ViewStyle::font(11));
    ViewStyle::setTextColor(label, SystemColors::current(SystemColor::secondaryLabel, this));
    auto *toggle = new SegmentedTextToggle(choices, toggleId, std::move(labelTransform), block);
    toggle->setAccessibleName(caption);
    toggle->setSelection(field);
    // The callback keeps a reference to field, so callers must pass a member of this form; a local
    // variable would dangle once addChoice() returns.
    toggle->onSelectionChanged = [&field](const QString &choice) { field = choice; };
    layout->addWidget(label);
    layout->addWidget(toggle);
    addFormField(block);
    return toggle;
}

std::optional<QString> CreateDatabaseForm::validate(const QString &text) const
{
    return CreateFormValidation::validateDatabaseName(text);
}

void CreateDatabaseForm::startCreate(const QString &name)
{
    create(this, name);
}

// Being static, the coroutine has no this pointer that could dangle across a wait; the form is
// reached only through its QPointer.
QCoro::Task<> CreateDatabaseForm::create(QPointer<CreateDatabaseForm> form, QString name)
{
    QPointer<ConnectionInstance> instance = form->instance();
    // The options are read before the first wait, so they are the choices as they stood at submit.
    const DatabaseOptions options = CreateFormValidation::databaseCreationOptions(
        typeOf(instance), form->m_encoding, form->m_charset, form->m_collation);
    auto created = awaitCreate(form.data(), instance->databaseService()->createDatabase(name, options));
    // Ends here when the create does not succeed, or when the form was deleted while it ran.
    if (!co_await std::move(created) || !form)
        co_return;
    if (instance) {
        try {
            auto reloading = instance->loadDatabases(QStringLiteral("manual_refresh"));
            co_await std::move(reloading);
        } catch (const std::exception &error) {
            // The database exists; the list catches up on its next load.
            qCWarning(lcCreateDatabase) << "Database list reload failed:" << error.what();
        }
    }
    // The reload was a second wait, so the earlier test of the form no longer counts.
    if (!form)
        co_return;
    if (form->onCreated) {
        form->endSubmitting();
        form->onCreated(name);
        // The host's callback may delete the form, which is why it is tested once more.
        if (form)
            form->dismiss();
        co_return;
    }
    ConnectionService *connections = instance ? instance->environment().connectionService : nullptr;
    // Without a connection or a connection service nothing is opened: the window step is skipped
    // and the form is still dismissed.
    const std::optional<QUuid> opened = connections ? connections->openConnection(instance, name) : std::nullopt;
    form->endSubmitting();
    if (opened && connections->onShowOrOpenWindow)
        connections->onShowOrOpenWindow(TabType::connection(*opened));
    form->dismiss();
}
