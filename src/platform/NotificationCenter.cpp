/*
 * Relays each posted name with its userInfo through one signal, which every observer's connection
 * receives and filters by name.
 */
#include "platform/NotificationCenter.h"

NotificationCenter::NotificationCenter(QObject *parent)
    : QObject(parent)
{
}

void NotificationCenter::post(const QString &name, const QVariantMap &userInfo)
{
    emit notified(name, userInfo);
}

QMetaObject::Connection NotificationCenter::observe(QObject *receiver, const QString &name,
                                                    std::function<void(const QVariantMap &)> handler)
{
    return connect(this, &NotificationCenter::notified, receiver,
                   [name, handler = std::move(handler)](const QString &posted, const QVariantMap &userInfo) {
                       // Names match exactly, case included, and each post runs this test once per
                       // live connection.
                       if (posted == name)
                           handler(userInfo);
                   });
}
