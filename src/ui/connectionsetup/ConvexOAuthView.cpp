#include "ui/connectionsetup/ConvexOAuthView.h"

#include "services/ApplicationEnvironment.h"
#include "ui/connectionsetup/ConvexAuthorizationFlow.h"
#include "ui/connectionsetup/CreateConnectionFormModel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConvexOAuthView::ConvexOAuthView(CreateConnectionFormModel *model, const UserDefaults *defaults, QWidget *parent)
    : QWidget(parent), m_model(model),
      m_flow(new ConvexAuthorizationFlow(ConvexAuthorizationFlow::Settings::read(defaults),
                                         *model->environment().pendingAuthorizations,
                                         *model->environment().notifications, this))
{
    setObjectName(QStringLiteral("ConvexOAuthView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 16, 20, 20);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_back = makeSheetChromeButton(QStringLiteral("chevron.left"), [this] {
        m_model->set(&CreateConnectionFormState::selectedDatabaseType, std::optional<DatabaseType>());
    }, std::nullopt, this);
    m_back->setAccessibleName(tr("Back"));
    header->addWidget(m_back);
    auto *title = new QLabel(tr("Connect Convex"), this);
    QFont titleFont = ViewStyle::font(TextStyle::body);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    layout->addLayout(header);
    layout->addSpacing(24);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("ConvexStatus"));
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_status);
    m_signIn = new QPushButton(tr("Sign in with Convex"), this);
    m_signIn->setObjectName(QStringLiteral("ConvexSignInButton"));
    layout->addWidget(m_signIn, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    connect(m_signIn, &QPushButton::clicked, m_flow, &ConvexAuthorizationFlow::begin);
    connect(m_flow, &ConvexAuthorizationFlow::statusChanged, this, &ConvexOAuthView::sync);
    connect(m_flow, &ConvexAuthorizationFlow::authorized, this, &ConvexOAuthView::authorized);
    connect(model, &CreateConnectionFormModel::changed, this, &ConvexOAuthView::sync);
    sync();
}

void ConvexOAuthView::sync()
{
    using Status = ConvexAuthorizationFlow::Status;
    QString text;
    bool failure = false;
    if (!m_flow->settings().isComplete()) {
        text = tr("Signing in to Convex is not set up on this computer: the Convex authorization and token "
                  "addresses, the management API address and the client id are not set.");
    } else {
        switch (m_flow->status()) {
        case Status::idle: text = tr("Sign in to Convex in your browser to choose the project to connect."); break;
        case Status::waitingForBrowser: text = tr("Waiting for Convex in your browser..."); break;
        case Status::exchanging: text = tr("Connecting to the authorized project..."); break;
        case Status::finished:
            text = m_model->saveError().isEmpty() ? tr("Connected.") : m_model->saveError();
            failure = !m_model->saveError().isEmpty();
            break;
        case Status::failed:
            text = m_flow->errorMessage();
            failure = true;
            break;
        }
    }
    m_status->setText(text);
    ViewStyle::setTextColor(m_status,
                            SystemColors::current(failure ? SystemColor::systemRed : SystemColor::secondaryLabel, this));
    m_signIn->setEnabled(m_flow->settings().isComplete() && m_flow->status() != Status::exchanging);
}

void ConvexOAuthView::authorized(const QString &connectionText, const QString &projectName)
{
    m_model->set(&CreateConnectionFormState::name, projectName);
    m_model->set(&CreateConnectionFormState::password, connectionText);
    m_model->saveConnection();
}
