#include "ui/connectionsetup/CreateConnectionForm.h"

#include "drivers/sqlite/SQLiteDriver.h"
#include "model/Connection.h"
#include "platform/ObjectStore.h"
#include "services/ConnectionStore.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CreateConnectionForm::CreateConnectionForm(ObjectStore *store, std::optional<DatabaseType> presetType,
                                           const QUrl &sqliteFile, QWidget *parent)
    : QWidget(parent), m_store(store), m_file(sqliteFile)
{
    setObjectName(QStringLiteral("CreateConnectionForm"));
    m_type = sqliteFile.isEmpty() ? presetType.value_or(DatabaseType::postgres) : DatabaseType::sqlite;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    m_title = new QLabel(tr("New %1 Connection").arg(displayName(m_type)), this);
    m_title->setFont(ViewStyle::font(17, QFont::DemiBold));
    layout->addWidget(m_title);
    layout->addSpacing(12);
    layout->addWidget(new QLabel(tr("Name"), this));
    m_name = new QLineEdit(QFileInfo(sqliteFile.toLocalFile()).completeBaseName(), this);
    layout->addWidget(m_name);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(tr("Database File"), this));
    m_path = new QLabel(sqliteFile.toLocalFile(), this);
    m_path->setWordWrap(true);
    ViewStyle::setTextColor(m_path, SystemColors::current(SystemColor::secondaryLabel));
    layout->addWidget(m_path);
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    ViewStyle::setTextColor(m_error, SystemColors::current(SystemColor::systemRed));
    layout->addWidget(m_error);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    auto *cancelButton = new QPushButton(tr("Cancel"), this);
    auto *saveButton = new QPushButton(tr("Save"), this);
    saveButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);
    connect(cancelButton, &QPushButton::clicked, this, &CreateConnectionForm::cancel);
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
}

void CreateConnectionForm::setConnection(std::shared_ptr<Connection> connection)
{
    m_connection = std::move(connection);
    if (!m_connection)
        return;
    m_type = m_connection->databaseType();
    m_title->setText(tr("Edit %1 Connection").arg(displayName(m_type)));
    m_name->setText(m_connection->name());
    const QString url = m_connection->url().value_or(QString());
    if (m_type == DatabaseType::sqlite && url.startsWith(QStringLiteral("sqlite://")))
        m_file = QUrl::fromLocalFile(url.mid(int(qstrlen("sqlite://"))));
    m_path->setText(m_file.toLocalFile());
}

std::optional<QString> CreateConnectionForm::sqliteFileProblem(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return tr("%1 does not exist.").arg(name);
    if (!info.isFile())
        return tr("%1 is not an SQLite database.").arg(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tr("%1 cannot be read: %2.").arg(name, file.errorString());
    // SQLite takes an empty file for an empty database; anything else must carry its header.
    if (file.size() > 0 && !SQLiteDriver::isSQLiteFile(path))
        return tr("%1 is not an SQLite database.").arg(name);
    return std::nullopt;
}

QString CreateConnectionForm::errorText() const
{
    return m_error->text();
}

bool CreateConnectionForm::save()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_error->setText(tr("Enter a name for the connection."));
        return false;
    }
    if (m_type != DatabaseType::sqlite || !m_file.isLocalFile()) {
        m_error->setText(tr("Only SQLite files can be added here."));
        return false;
    }
    if (const auto problem = sqliteFileProblem(m_file.toLocalFile())) {
        m_error->setText(*problem);
        return false;
    }
    const QString url = QStringLiteral("sqlite://") + m_file.toLocalFile();
    const bool edited = m_connection != nullptr;
    std::shared_ptr<Connection> connection = m_connection;
    if (edited) {
        connection->setName(name);
        connection->setUrl(url);
    } else {
        connection = std::make_shared<Connection>(DatabaseType::sqlite, url, name, ConnectionColor::blue);
    }
    try {
        if (!m_store)
            throw ObjectStoreError(tr("No store is open."));
        ConnectionStore(*m_store).save(*connection);
    } catch (const ObjectStoreError &error) {
        m_error->setText(tr("The connection could not be saved: %1").arg(error.reason()));
        return false;
    }
    // The saved record opens again before the old connection lets go of its window.
    if (onSavedConnection)
        onSavedConnection(connection, edited);
    if (edited && onDisconnect)
        onDisconnect();
    if (onClose)
        onClose();
    return true;
}

void CreateConnectionForm::cancel()
{
    if (onClose)
        onClose();
}
