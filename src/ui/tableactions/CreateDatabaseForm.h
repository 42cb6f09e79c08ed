#pragma once

#include "ui/tableactions/CreateFormFrame.h"

#include <qcoro/qcorotask.h>

class SegmentedTextToggle;

// Creates a database with the engine's options (PostgreSQL: encoding; MySQL: character set and
// collation); SQLite and Convex see why they cannot. After the create the connection's database
// list is reloaded; then onCreated runs when set, otherwise the new database's window comes up.
class CreateDatabaseForm : public CreateFormFrame {
    Q_OBJECT
public:
    explicit CreateDatabaseForm(ConnectionInstance *instance, QWidget *parent = nullptr);

    std::function<void(const QString &)> onCreated;

    QString encoding() const { return m_encoding; }
    QString charset() const { return m_charset; }
    QString collation() const { return m_collation; }
    SegmentedTextToggle *encodingToggle() const { return m_encodingToggle; }
    SegmentedTextToggle *charsetToggle() const { return m_charsetToggle; }
    SegmentedTextToggle *collationToggle() const { return m_collationToggle; }

protected:
    std::optional<QString> validate(const QString &text) const override;
    void startCreate(const QString &name) override;

private:
    SegmentedTextToggle *addChoice(const QString &caption, const QStringList &choices, const QString &toggleId,
                                   QString &field, std::function<QString(const QString &)> labelTransform = {});
    static QCoro::Task<> create(QPointer<CreateDatabaseForm> form, QString name);

    QString m_encoding = QStringLiteral("UTF8");
    QString m_charset = QStringLiteral("utf8mb4");
    QString m_collation = QStringLiteral("utf8mb4_unicode_ci");
    SegmentedTextToggle *m_encodingToggle = nullptr;
    SegmentedTextToggle *m_charsetToggle = nullptr;
    SegmentedTextToggle *m_collationToggle = nullptr;
};
