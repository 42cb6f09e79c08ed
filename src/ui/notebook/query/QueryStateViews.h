#pragma once

#include "model/DatabaseType.h"

#include <QWidget>

#include <optional>

class QLabel;

// The hint a query block shows before it has a result: write a statement and press the run keys.
class QueryEmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit QueryEmptyStateView(std::optional<DatabaseType> databaseType, QWidget *parent = nullptr);

    // The hint's texts, left to right.
    QStringList texts() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    QLabel *m_lead;
    QLabel *m_keyCap;
    QLabel *m_trail;
};

// A failed query: a warning sign, "Error:" and the message as the server gave it, wrapped.
class QueryErrorStateView : public QWidget {
    Q_OBJECT
public:
    explicit QueryErrorStateView(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString message() const;
    QLabel *messageLabel() const { return m_message; }
    QLabel *icon() const { return m_icon; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();

    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_message;
};
