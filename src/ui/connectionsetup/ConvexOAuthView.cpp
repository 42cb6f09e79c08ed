#include "ui/connectionsetup/ConvexOAuthView.h"

#include "ui/connectionsetup/CreateConnectionFormModel.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConvexOAuthView::ConvexOAuthView(CreateConnectionFormModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("ConvexOAuthView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 16, 20, 20);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_back = new SheetChromeButton(QStringLiteral("chevron.left"), [this] {
        m_model->set(&CreateConnectionFormState::selectedDatabaseType, std::optional<DatabaseType>());
    }, std::nullopt, this);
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
    ViewStyle::setTextColor(m_status, SystemColors::current(SystemColor::secondaryLabel));
    m_status->setText(tr("Signing in to Convex is not available in this version of Tavo."));
    layout->addWidget(m_status);
    m_signIn = new QPushButton(tr("Sign in with Convex"), this);
    m_signIn->setObjectName(QStringLiteral("ConvexSignInButton"));
    m_signIn->setEnabled(false);
    layout->addWidget(m_signIn, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}
