#include "ui/connectionsetup/ServerFieldsView.h"

#include "ui/connectionsetup/FormBinding.h"
#include "ui/connectionsetup/FormSection.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QStringList sslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                           QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};

QLineEdit *textField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    return field;
}

} // namespace

ServerFieldsView::ServerFieldsView(CreateConnectionFormModel *model, bool withSSLFiles, const QString &hostPlaceholder,
                                   const QString &portPlaceholder, QWidget *parent)
    : QWidget(parent)
{
    using State = CreateConnectionFormState;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new FormSection(tr("Connection Details"), this);
    layout->addWidget(section);
    section->header()->addStretch(1);
    m_importButton = new QPushButton(tr("Import from URI"), section);
    m_importButton->setObjectName(QStringLiteral("ImportFromURIButton"));
    m_importButton->setFlat(true);
    m_importButton->setCursor(Qt::PointingHandCursor);
    section->header()->addWidget(m_importButton);
    connect(m_importButton, &QPushButton::clicked, this, &ServerFieldsView::showImportPopover);

    auto *hostRow = new QWidget(section);
    auto *hostLayout = new QHBoxLayout(hostRow);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(4);
    auto *host = textField(hostPlaceholder, hostRow);
    host->setObjectName(QStringLiteral("HostField"));
    host->setAccessibleName(tr("Host"));
    auto *colon = new QLabel(QStringLiteral(":"), hostRow);
    // Two dots draw too faint to read at 4.5:1 unless full-coloured and bold.
    colon->setFont(ViewStyle::font(13, QFont::Bold));
    ViewStyle::setTextColor(colon, SystemColors::current(SystemColor::label, this));
    auto *port = textField(portPlaceholder, hostRow);
    port->setObjectName(QStringLiteral("PortField"));
    port->setAccessibleName(tr("Port"));
    port->setFixedWidth(60);
    hostLayout->addWidget(host, 1);
    hostLayout->addWidget(colon);
    hostLayout->addWidget(port);
    FormBinding::bindText(host, model, &State::hostname);
    FormBinding::bindText(port, model, &State::port);
    section->addRow(tr("Host"), hostRow);

    auto *database = textField(withSSLFiles ? QStringLiteral("postgres") : tr("optional"), section);
    database->setObjectName(QStringLiteral("DatabaseField"));
    FormBinding::bindText(database, model, &State::defaultDatabase);
    section->addRow(tr("Database"), database);
    auto *user = textField(withSSLFiles ? QStringLiteral("postgres") : QStringLiteral("root"), section);
    user->setObjectName(QStringLiteral("UsernameField"));
    FormBinding::bindText(user, model, &State::username);
    section->addRow(tr("Username"), user);
    auto *password = textField(tr("password"), section);
    password->setObjectName(QStringLiteral("PasswordField"));
    password->setEchoMode(QLineEdit::Password);
    FormBinding::bindText(password, model, &State::password);
    section->addRow(tr("Password"), password);

    auto *sslMode = new QComboBox(section);
    sslMode->setObjectName(QStringLiteral("SSLModeChoice"));
    for (const QString &mode : sslModes)
        sslMode->addItem(mode, mode);
    // A mode read from an imported URI that is not one of the list still shows.
    const auto addUnlisted = [sslMode, model] {
        const QString current = model->state().sslMode;
        if (sslMode->findData(current) < 0)
            sslMode->addItem(current.isEmpty() ? tr("(none)") : current, current);
    };
    addUnlisted();
    connect(model, &CreateConnectionFormModel::changed, sslMode, addUnlisted);
    FormBinding::bindChoice(sslMode, model, &State::sslMode);
    section->addRow(tr("SSL Mode"), sslMode);

    if (withSSLFiles) {
        const auto addFileRow = [this, model, section](const QString &label, QString State::*member,
                                                       const QString &placeholder) {
            section->addRow(label, fileRow(model, member, label, placeholder));
        };
        addFileRow(tr("SSL Key"), &State::sslKeyPath, tr("client key file"));
        addFileRow(tr("SSL Certificate"), &State::sslCertPath, tr("client certificate file"));
        addFileRow(tr("SSL CA Certificate"), &State::sslRootCertPath, tr("CA certificate file"));
    }
}

QWidget *ServerFieldsView::fileRow(CreateConnectionFormModel *model, QString CreateConnectionFormState::*member,
                                   const QString &label, const QString &placeholder)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *field = textField(placeholder, row);
    // The row's label names the field's whole row, not the field.
    field->setAccessibleName(label);
    FormBinding::bindText(field, model, member);
    auto *choose = new QPushButton(tr("Choose..."), row);
    connect(choose, &QPushButton::clicked, row, [row, model, member] {
        const QString path = QFileDialog::getOpenFileName(row->window(), tr("Choose File"));
        if (!path.isEmpty())
            model->set(member, path);
    });
    layout->addWidget(field, 1);
    layout->addWidget(choose);
    return row;
}

void ServerFieldsView::showImportPopover()
{
    if (m_importPopover) {
        m_importPopover->close();
        return;
    }
    auto *popover = new QFrame(this, Qt::Popup);
    popover->setObjectName(QStringLiteral("ImportURIPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(popover);
    layout->setContentsMargins(12, 12, 12, 12);
    auto *title = new QLabel(tr("Paste a connection URI"), popover);
    title->setFont(ViewStyle::font(TextStyle::headline));
    layout->addWidget(title);
    auto *field = new QLineEdit(popover);
    field->setObjectName(QStringLiteral("ImportURIField"));
    field->setMinimumWidth(320);
    field->setPlaceholderText(QStringLiteral("postgresql://user:password@host:5432/database"));
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(tr("Cancel"), popover);
    auto *import = new QPushButton(tr("Import"), popover);
    import->setObjectName(QStringLiteral("ImportURIConfirm"));
    import->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(import);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, popover, &QWidget::close);
    const auto confirm = [this, popover, field] {
        const QString text = field->text();
        popover->close();
        if (onImportURI)
            onImportURI(text);
    };
    connect(import, &QPushButton::clicked, popover, confirm);
    connect(field, &QLineEdit::returnPressed, popover, confirm);
    m_importPopover = popover;
    popover->adjustSize();
    popover->move(m_importButton->mapToGlobal(QPoint(m_importButton->width() - popover->width(), m_importButton->height())));
    popover->show();
    field->setFocus();
}

PostgreSQLFieldsView::PostgreSQLFieldsView(CreateConnectionFormModel *model, QWidget *parent)
    : ServerFieldsView(model, true, QStringLiteral("localhost"), QStringLiteral("5432"), parent)
{
    onImportURI = [model](const QString &uri) { model->importPostgreSQLURI(uri); };
}

MySQLFieldsView::MySQLFieldsView(CreateConnectionFormModel *model, QWidget *parent)
    : ServerFieldsView(model, false, QStringLiteral("127.0.0.1"), QStringLiteral("3306"), parent)
{
    onImportURI = [model](const QString &uri) { model->importMySQLURI(uri); };
}
