#include "app/InstanceCheck.h"

#include <QThread>

InstanceCheck::InstanceCheck(const QString &socketPath)
{
    // A QThread, not a plain one: the listening socket's notifier needs an event dispatcher until
    // the forwarder moves to the owner's thread.
    QThread *owner = QThread::currentThread();
    m_thread.reset(QThread::create([this, socketPath, owner, arguments = m_arguments.get_future().share()] {
        m_forwarder = std::make_unique<InstanceForwarder>(socketPath);
        m_start = m_forwarder->startAskingForArguments([&arguments] { return arguments.get(); });
        m_forwarder->moveToThread(owner);
    }));
    m_thread->start();
}

InstanceCheck::~InstanceCheck()
{
    if (!m_argumentsGiven)
        m_arguments.set_value({});
    m_thread->wait();
}

InstanceForwarder::Start InstanceCheck::finish(const QStringList &arguments)
{
    m_arguments.set_value(arguments);
    m_argumentsGiven = true;
    m_thread->wait();
    return m_start;
}
