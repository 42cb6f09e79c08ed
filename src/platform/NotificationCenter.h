#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// The named notifications of one running application, delivered synchronously on the posting
// thread's connections (queued for receivers on other threads). The application builds one and
// hands it to its posters and observers; a test builds its own.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    explicit NotificationCenter(QObject *parent = nullptr);

    void post(const QString &name, const QVariantMap &userInfo = {});

    // Calls handler for every post of name; the connection is dropped with receiver.
    QMetaObject::Connection observe(QObject *receiver, const QString &name,
                                    std::function<void(const QVariantMap &)> handler);

signals:
    void notified(const QString &name, const QVariantMap &userInfo);
};
