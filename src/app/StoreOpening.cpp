#include "app/StoreOpening.h"

#include <QThread>

namespace {

std::unique_ptr<ObjectStore> openFor(QString filePath, QList<StoreModel> models, QThread *owner)
{
    auto store = std::make_unique<ObjectStore>(filePath, models);
    store->moveToThread(owner);
    return store;
}

} // namespace

StoreOpening::StoreOpening(const QString &filePath, const QList<StoreModel> &models)
    // Asking for the current thread first also makes this one Qt's main thread, before the opening
    // thread creates an object.
    : m_store(std::async(std::launch::async, openFor, filePath, models, QThread::currentThread()))
{
}

StoreOpening::~StoreOpening()
{
    if (m_store.valid())
        m_store.wait();
}

std::unique_ptr<ObjectStore> StoreOpening::take()
{
    return m_store.get();
}
