#pragma once

#include <QWidget>

class CreateConnectionFormModel;
class QLabel;
class QPushButton;
class SheetChromeButton;

// The Convex page of a new connection: signs in to Convex in the browser and creates the
// connection from the authorized project.
class ConvexOAuthView : public QWidget {
    Q_OBJECT
public:
    ConvexOAuthView(CreateConnectionFormModel *model, QWidget *parent = nullptr);

    QLabel *statusLabel() const { return m_status; }
    QPushButton *signInButton() const { return m_signIn; }
    SheetChromeButton *backButton() const { return m_back; }

private:
    CreateConnectionFormModel *m_model;
    QLabel *m_status;
    QPushButton *m_signIn;
    SheetChromeButton *m_back;
};
