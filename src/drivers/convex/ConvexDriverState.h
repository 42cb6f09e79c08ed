#pragma once

#include "convex-client/bindings/ConvexClient.h"
#include "drivers/convex/ConvexDriver.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMap>

#include <condition_variable>
#include <mutex>

class ConvexResultBuilder;

// Everything the driver keeps. Its calls run on one thread at a time, but live pages arrive on the
// client's thread, so every field is read and written under `mutex`, held for no wait.
struct ConvexDriver::State {
    struct CachedSchemas {
        QVariantMap payload;
        qint64 cacheTime = 0; // milliseconds since the epoch
    };
    struct Subscription {
        QString table;
        std::shared_ptr<convex::ConvexSubscription> live;
    };

    mutable std::mutex mutex;
    std::optional<QString> accessToken;
    std::optional<QString> projectName;
    std::optional<QString> teamName;
    std::optional<qint64> projectId;
    QList<DatabaseWrapper> deployments;
    std::optional<DatabaseWrapper> selectedDeployment;
    bool isConnected = false;
    std::shared_ptr<convex::ConvexClient> client;
    // Grows with every new client: warm-up answers for an earlier one are dropped.
    quint64 clientGeneration = 0;

    QHash<QString, CachedSchemas> schemaCache; // by component key
    qint64 schemaCacheTimeoutMs = 300000;
    // Page cursors by deployment, component, table, filters and page size; page number -> cursor.
    QHash<QString, QMap<qint64, QString>> tablePageCursors;
    QHash<QString, QString> componentIdMapping;
    bool componentsLoaded = false;
    std::optional<QFuture<void>> componentsFetch;
    // The fingerprint of the last page handed on, by subscription.
    QHash<QUuid, QString> lastSubscriptionPayloadHash;
    QHash<QUuid, Subscription> subscriptions;

    static QString componentKey(const std::optional<QString> &component)
    {
        return component && !component->isEmpty() ? *component : ConvexQueryText::rootComponent;
    }
    QString cursorKey(const std::optional<QString> &component, const QString &table, const QString &filters, qint64 limit) const
    {
        const QString deployment = selectedDeployment ? selectedDeployment->deploymentUrl.value_or(QString()) : QString();
        return QStringList{deployment, componentKey(component), table, filters, QString::number(limit)}.join(QChar(0x1f));
    }
};

// One page as the table-page function answers it.
struct ConvexDriver::PageRead {
    QVariantList documents;
    qint64 totalCount = 0;
    std::optional<QString> continueCursor;
    bool isDone = false;
};

namespace convex_driver_detail {

DatabaseError failure(DatabaseError::Code code, const QString &message);
inline DatabaseError operationFailed(const QString &message) { return failure(DatabaseError::Code::operationFailed, message); }
// The response body of a table-page read: its "value" member or the whole result.
QVariantMap responseBody(const QVariant &result);
// Parses text as one JSON object or array (no top-level fragments).
std::optional<QVariant> parseJsonContainer(const QString &text);
// The system fields every document has.
inline const QString idName = QStringLiteral("_id");
inline const QString creationTimeName = QStringLiteral("_creationTime");

// A copy of the result's cells into a builder of at least its columns.
void copyCells(const QueryResult &source, ConvexResultBuilder &builder, const QList<qint64> &rows);
// The "componentId" argument of a system function; none for the root component.
convex::ConvexArguments componentArguments(const std::optional<QString> &componentId);

} // namespace convex_driver_detail

template <typename T>
T ConvexDriver::waitFor(QFuture<T> future, const QString &function, bool writes) const
{
    struct Signal {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto signal = std::make_shared<Signal>();
    auto finish = [signal] {
        std::lock_guard lock(signal->mutex);
        signal->finished = true;
        signal->done.notify_all();
    };
    QFuture<void> watched = future.then(QtFuture::Launch::Sync, [finish](QFuture<T>) { finish(); }).onCanceled(finish);
    Q_UNUSED(watched)
    {
        std::unique_lock lock(signal->mutex);
        if (!signal->done.wait_for(lock, m_endpoints.callTimeLimit, [&signal] { return signal->finished; })) {
            future.cancel();
            const QString limit = QString::number(double(m_endpoints.callTimeLimit.count()) / 1000.0);
            throw convex_driver_detail::operationFailed(
                QStringLiteral("The Convex deployment did not answer %1 within %2 seconds").arg(function, limit)
                + (writes ? QStringLiteral("; the change may still be applied") : QString()));
        }
    }
    try {
        future.waitForFinished(); // rethrows the call's failure
        if constexpr (std::is_void_v<T>) {
            return;
        } else {
            if (future.resultCount() == 0)
                throw convex_driver_detail::operationFailed(QStringLiteral("The Convex client stopped before %1 was answered").arg(function));
            return future.result();
        }
    } catch (const convex::ClientError &error) {
        throw convex_driver_detail::operationFailed(functionErrorMessage(error));
    } catch (const convex::ConvexDecodingError &error) {
        throw convex_driver_detail::operationFailed(QStringLiteral("Unexpected answer from %1: %2").arg(function, QString::fromUtf8(error.what())));
    }
}
