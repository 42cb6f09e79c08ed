#include "ui/connectionsetup/SSHTunnelFieldsView.h"

#include "ui/connectionsetup/FormBinding.h"
#include "ui/connectionsetup/FormSection.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


SSHTunnelFieldsView::SSHTunnelFieldsView(CreateConnectionFormModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    using State = CreateConnectionFormState;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_section = new FormSection(tr("SSH"), this);
    layout->addWidget(m_section);

    m_enabled = new QCheckBox(tr("Use SSH Tunnel"), m_section);
    m_enabled->setObjectName(QStringLiteral("UseSSHTunnel"));
    FormBinding::bindCheck(m_enabled, model, &State::sshEnabled);
    m_section->addRow(m_enabled);

    auto *hostRow = new QWidget(m_section);
    auto *hostLayout = new QHBoxLayout(hostRow);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    hostLayout->setSpacing(4);
    auto *host = new QLineEdit(hostRow);
    host->setObjectName(QStringLiteral("SSHHostField"));
    host->setPlaceholderText(QStringLiteral("bastion.example.com"));
    host->setAlignment(Qt::AlignRight);
    auto *colon = new QLabel(QStringLiteral(":"), hostRow);
    // Two dots draw too faint to read at 4.5:1 unless full-coloured and bold.
    colon->setFont(ViewStyle::font(13, QFont::Bold));
    ViewStyle::setTextColor(colon, SystemColors::current(SystemColor::label, this));
    auto *port = new QLineEdit(hostRow);
    port->setObjectName(QStringLiteral("SSHPortField"));
    port->setPlaceholderText(QStringLiteral("22"));
    port->setAlignment(Qt::AlignRight);
    port->setFixedWidth(50);
    hostLayout->addWidget(host, 1);
    hostLayout->addWidget(colon);
    hostLayout->addWidget(port);
    FormBinding::bindText(host, model, &State::sshHost);
    FormBinding::bindText(port, model, &State::sshPort);

    auto *user = new QLineEdit(m_section);
    user->setObjectName(QStringLiteral("SSHUsernameField"));
    user->setPlaceholderText(tr("Username"));
    FormBinding::bindText(user, model, &State::sshUsername);

    m_authMethod = new QComboBox(m_section);
    m_authMethod->setObjectName(QStringLiteral("SSHAuthMethodChoice"));
    m_authMethod->addItem(QStringLiteral("SSH Agent"), QVariant::fromValue(SSHAuthMethod::sshAgent));
    m_authMethod->addItem(QStringLiteral("Private Key"), QVariant::fromValue(SSHAuthMethod::privateKey));
    m_authMethod->addItem(QStringLiteral("Password"), QVariant::fromValue(SSHAuthMethod::password));
    FormBinding::bindChoice(m_authMethod, model, &State::sshAuthMethod);

    auto *keyRow = new QWidget(m_section);
    auto *keyLayout = new QHBoxLayout(keyRow);
    keyLayout->setContentsMargins(0, 0, 0, 0);
    keyLayout->setSpacing(8);
    auto *keyPath = new QLineEdit(keyRow);
    keyPath->setObjectName(QStringLiteral("SSHPrivateKeyField"));
    keyPath->setPlaceholderText(QStringLiteral("~/.ssh/id_ed25519"));
    keyPath->setAlignment(Qt::AlignRight);
    FormBinding::bindText(keyPath, model, &State::sshPrivateKeyPath);
    m_chooseKey = new QPushButton(tr("Choose..."), keyRow);
    keyLayout->addWidget(keyPath, 1);
    keyLayout->addWidget(m_chooseKey);
    connect(m_chooseKey, &QPushButton::clicked, this, [this] {
        QFileDialog panel(window(), tr("Choose SSH Private Key"));
        panel.setFileMode(QFileDialog::ExistingFile);
        if (panel.exec() == QDialog::Accepted && !panel.selectedFiles().isEmpty())
            m_model->set(&CreateConnectionFormState::sshPrivateKeyPath, panel.selectedFiles().constFirst());
    });

    auto *passphrase = new QLineEdit(m_section);
    passphrase->setObjectName(QStringLiteral("SSHKeyPassphraseField"));
    passphrase->setPlaceholderText(tr("optional"));
    passphrase->setEchoMode(QLineEdit::Password);
    FormBinding::bindText(passphrase, model, &State::sshKeyPassphrase);
    auto *password = new QLineEdit(m_section);
    password->setObjectName(QStringLiteral("SSHPasswordField"));
    password->setPlaceholderText(tr("password"));
    password->setEchoMode(QLineEdit::Password);
    FormBinding::bindText(password, model, &State::sshPassword);

    m_rows = {{tr("SSH Host"), hostRow},          {tr("SSH Username"), user},
              {tr("Authentication"), m_authMethod}, {tr("Private Key"), keyRow},
              {tr("Key Passphrase"), passphrase},   {tr("SSH Password"), password}};
    for (const auto &[label, field] : m_rows)
        m_section->addRow(label, field);
    sync();
    connect(model, &CreateConnectionFormModel::changed, this, &SSHTunnelFieldsView::sync);
}

void SSHTunnelFieldsView::sync()
{
    const CreateConnectionFormState &state = m_model->state();
    const auto shows = [&state](int row) {
        if (!state.sshEnabled)
            return false;
        if (row == 3 || row == 4)
            return state.sshAuthMethod == SSHAuthMethod::privateKey;
        if (row == 5)
            return state.sshAuthMethod == SSHAuthMethod::password;
        return true;
    };
    for (int row = 0; row < m_rows.size(); ++row)
        m_section->rows()->setRowVisible(m_rows.at(row).second, shows(row));
}

QStringList SSHTunnelFieldsView::visibleRowLabels() const
{
    QStringList labels{tr("Use SSH Tunnel")};
    for (const auto &[label, field] : m_rows)
        if (m_section->rows()->isRowVisible(field))
            labels << label;
    return labels;
}
