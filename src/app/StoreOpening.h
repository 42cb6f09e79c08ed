#pragma once

#include "platform/ObjectStore.h"

#include <future>
#include <memory>

class QThread;

// The object store, opened on a thread of its own while the start-up goes on (a first start
// builds it): main starts it before the display connection is made.
class StoreOpening {
public:
    StoreOpening(const QString &filePath, const QList<StoreModel> &models);
    // Waits for the opening thread.
    ~StoreOpening();
    StoreOpening(const StoreOpening &) = delete;
    StoreOpening &operator=(const StoreOpening &) = delete;

    // Waits for the store and hands it to the thread that started the opening; throws what opening
    // it threw (ObjectStoreError). Once only.
    std::unique_ptr<ObjectStore> take();

private:
    std::future<std::unique_ptr<ObjectStore>> m_store;
};
