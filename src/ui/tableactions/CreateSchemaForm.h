#pragma once

#include "ui/tableactions/CreateFormFrame.h"

#include <qcoro/qcorotask.h>

// Creates a schema on PostgreSQL and Supabase; other kinds see why they cannot. The presenter's
// onCreated reloads and selects; the form only creates and closes.
class CreateSchemaForm : public CreateFormFrame {
    Q_OBJECT
public:
    explicit CreateSchemaForm(ConnectionInstance *instance, QWidget *parent = nullptr);

    std::function<void(const QString &)> onCreated;

protected:
    std::optional<QString> validate(const QString &text) const override;
    void startCreate(const QString &name) override;

private:
    static QCoro::Task<> create(QPointer<CreateSchemaForm> form, QString name);
};
