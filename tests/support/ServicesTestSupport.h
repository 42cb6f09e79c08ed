#pragma once

#include "support/QStringPrinting.h"

#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "model/QueryHistoryEntry.h"
#include "model/RecentTableEntry.h"
#include "platform/KeychainHelper.h"
#include "platform/ObjectStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// A fresh store with the two models of the services, in a temporary folder.
struct TemporaryStore {
    QTemporaryDir folder;
    std::unique_ptr<ObjectStore> store;
    TemporaryStore()
        : store(std::make_unique<ObjectStore>(folder.filePath(QStringLiteral("default.store")),
                                              QList<StoreModel>{QueryHistoryEntry::storeModel(),
                                                                RecentTableEntry::storeModel()}))
    {
    }
};

inline std::shared_ptr<Connection> makeConnection(DatabaseType type, const QString &url,
                                                  const std::optional<QString> &defaultDatabase = std::nullopt)
{
    return std::make_shared<Connection>(type, url, QStringLiteral("Test"), ConnectionColor::blue, std::nullopt,
                                        defaultDatabase);
}

namespace detail {
template <typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline QCoro::Task<void> runInto(QCoro::Task<void> task, std::exception_ptr *error, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
inline void pumpUntil(const bool &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!done)
        throw std::runtime_error("task did not finish within 60 seconds");
}
} // namespace detail

// Runs the event loop until the task ends; returns its result or rethrows its error.
template <typename T>
T awaitTask(QCoro::Task<T> &&task)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    detail::runInto(std::move(task), &result, &error, &done);
    detail::pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void awaitTask(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    bool done = false;
    detail::runInto(std::move(task), &error, &done);
    detail::pumpUntil(done);
    if (error)
        std::rethrow_exception(error);
}

// The error a finished task threw, as its message; empty when it succeeded.
template <typename T>
QString failureOf(QCoro::Task<T> &&task)
{
    try {
        awaitTask(std::move(task));
        return {};
    } catch (const DatabaseError &error) {
        return error.message;
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}


