#pragma once

#include <QWidget>

class ConvexAuthorizationFlow;
class CreateConnectionFormModel;
class QLabel;
class QPushButton;
class IconButton;
class UserDefaults;

// The Convex page of a new connection: signs in to Convex in the browser and saves the
// connection of the authorized project, named after it, with its connection text as the secret.
class ConvexOAuthView : public QWidget {
    Q_OBJECT
public:
    ConvexOAuthView(CreateConnectionFormModel *model, const UserDefaults *defaults, QWidget *parent = nullptr);

    ConvexAuthorizationFlow *flow() const { return m_flow; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *signInButton() const { return m_signIn; }
    IconButton *backButton() const { return m_back; }

private:
    void sync();
    void authorized(const QString &connectionText, const QString &projectName);

    CreateConnectionFormModel *m_model;
    ConvexAuthorizationFlow *m_flow;
    QLabel *m_status;
    QPushButton *m_signIn;
    IconButton *m_back;
};
