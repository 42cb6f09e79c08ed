#pragma once

#include "ui/tableactions/CreateFormFrame.h"

#include <qcoro/qcorotask.h>

// Creates a table, or a collection on MongoDB. After the create it hands the name to onCreated
// when set, and otherwise opens the new table's tab itself; then it closes.
class CreateTableForm : public CreateFormFrame {
    Q_OBJECT
public:
    explicit CreateTableForm(ConnectionInstance *instance, QWidget *parent = nullptr);

    std::function<void(const QString &)> onCreated;

protected:
    std::optional<QString> validate(const QString &text) const override;
    void startCreate(const QString &name) override;

private:
    QString kindLabel() const;
    static QCoro::Task<> create(QPointer<CreateTableForm> form, QString name);
};
