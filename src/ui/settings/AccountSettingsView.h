#pragma once

#include <QWidget>

class QLabel;
class QStackedWidget;
class StyledButton;
class UserDefaults;
class WorkOSAuthService;

// The Account pane: sign up or log in in the browser while signed out, the signed-in address and
// "Sign out" while signed in. It follows the sign-in service's state at every change.
class AccountSettingsView : public QWidget {
    Q_OBJECT
public:
    // signIn may be null (no account features): the pane then says sign-in is not configured.
    AccountSettingsView(WorkOSAuthService *signIn, UserDefaults &defaults, QWidget *parent = nullptr);

    bool showsSignedInPage() const;
    StyledButton *signUpButton() const { return m_signUp; }
    StyledButton *logInButton() const { return m_logIn; }
    StyledButton *signOutButton() const { return m_signOut; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *notConfiguredLabel() const { return m_notConfigured; }
    QWidget *progressIndicator() const { return m_progress; }
    QLabel *signedInLabel() const { return m_signedInAs; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    WorkOSAuthService *m_signIn;
    QStackedWidget *m_pages;
    StyledButton *m_signUp;
    StyledButton *m_logIn;
    StyledButton *m_signOut;
    QWidget *m_progress;
    QLabel *m_error;
    QLabel *m_notConfigured;
    QLabel *m_signedInAs;
};
