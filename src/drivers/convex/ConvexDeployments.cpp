// The deployments of ConvexDriver: the project's deployments as its databases, read from the
// access token or the management API.
#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexDriverState.h"
#include "drivers/convex/ConvexError.h"
#include "drivers/convex/ConvexManagementClient.h"

#include <QCollator>

#include <algorithm>

using namespace convex_driver_detail;

namespace {

// Stable, by deployment type, localized and case-insensitive: "dev" before "preview" before "prod".
template <typename T, typename Type>
void sortByDeploymentType(QList<T> &records, Type typeOf)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Equal types compare as neither less, so records of one type keep the order they came in, and
    // "Prod" and "prod" count as the same type.
    std::stable_sort(records.begin(), records.end(),
                     [&](const T &a, const T &b) { return collator.compare(typeOf(a), typeOf(b)) < 0; });
}

// Titles are for showing; a title two deployments share gets the deployment's own name after it.
void makeTitlesDistinct(QList<DatabaseWrapper> &deployments, const QStringList &labels)
{
    // The titles are counted before the first one is changed. Counting while renaming would leave
    // the last of a shared pair without its suffix.
    QHash<QString, int> uses;
    for (const DatabaseWrapper &deployment : std::as_const(deployments))
        ++uses[deployment.name];
    // labels runs parallel to deployments, one label per index. Two deployments titled "dev" with
    // the labels "a-1" and "b-2" become "dev (a-1)" and "dev (b-2)"; an empty title becomes the
    // bare label.
    for (qsizetype i = 0; i < deployments.size(); ++i)
        if (uses.value(deployments[i].name) > 1 || deployments[i].name.isEmpty())
            deployments[i].name = deployments[i].name.isEmpty() ? labels.at(i) : deployments[i].name + QStringLiteral(" (") + labels.at(i) + u')';
}

} // namespace

// Answers from the list that loadDeployments or refreshDeployments stored last, without a request.
// The caller gets a copy, so a later refresh does not change it.
QList<DatabaseWrapper> ConvexDriver::listDatabases()
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->isConnected)
        throw failure(DatabaseError::Code::connectionFailed, notConnected);
    return m_state->deployments;
}

QList<DatabaseWrapper> ConvexDriver::listDatabasesWithMetadata()
{
    return listDatabases();
}

// Asks the management API and builds the list without storing it; loadDeployments and
// refreshDeployments do that. A ConvexError passes through here, and both callers turn it into a
// DatabaseError.
QList<DatabaseWrapper> ConvexDriver::listedDeployments(qint64 projectId) const
{
    QString key;
    {
        // The lock covers only the copy of the key. Holding it during the request would block
        // other users of the state for as long as the network takes.
        std::lock_guard lock(m_state->mutex);
        key = m_state->accessToken.value_or(QString());
    }
    ConvexManagementClient management(key, QString(), m_endpoints.managementApiBaseUrl, m_endpoints.callTimeLimit);
    QList<ConvexDeployment> records = management.listDeployments(projectId);
    sortByDeploymentType(records, [](const ConvexDeployment &record) { return record.deploymentType; });
    QList<DatabaseWrapper> deployments;
    QStringList labels;
    for (const ConvexDeployment &record : std::as_const(records)) {
        DatabaseWrapper wrapper;
        wrapper.name = ConvexConnectionText::deploymentTitle(record);
        wrapper.deploymentType = record.deploymentType;
        wrapper.projectId = record.projectId;
        wrapper.deploymentUrl = deploymentUrl(record.name);
        deployments.append(wrapper);
        // Appended in the same pass as the wrapper, because makeTitlesDistinct pairs the two lists
        // by index.
        labels.append(record.name);
    }
    makeTitlesDistinct(deployments, labels);
    return deployments;
}

// Takes the deployments from the metadata when it lists some and asks the management API
// otherwise. An empty embedded list counts as none. The result is stored for listDatabases and
// also returned, so connect can choose from it without another lock.
QList<DatabaseWrapper> ConvexDriver::loadDeployments(const std::optional<QList<ConvexEmbeddedDeployment>> &embedded, qint64 projectId)
{
    QList<DatabaseWrapper> deployments;
    if (!embedded || embedded->isEmpty()) {
        try {
            deployments = listedDeployments(projectId);
        } catch (const ConvexError &error) {
            throw error.databaseError();
        }
    } else {
        QList<ConvexEmbeddedDeployment> entries = *embedded;
        sortByDeploymentType(entries, [](const ConvexEmbeddedDeployment &entry) { return entry.deploymentType; });
        for (const ConvexEmbeddedDeployment &entry : std::as_const(entries)) {
            DatabaseWrapper wrapper;
            wrapper.name = entry.name;
            wrapper.deploymentType = entry.deploymentType;
            wrapper.projectId = entry.projectId;
            // Here the label is deploymentId, as name holds the shown title; listedDeployments
            // builds the URL from the record's name instead.
            wrapper.deploymentUrl = deploymentUrl(entry.deploymentId);
            deployments.append(wrapper);
        }
    }
    std::lock_guard lock(m_state->mutex);
    m_state->deployments = deployments;
    return deployments;
}

// Unlike loadDeployments, this goes to the management API without looking at embedded metadata.
// The selected deployment and its client stay as they are, even if the new list no longer holds
// that deployment.
QList<DatabaseWrapper> ConvexDriver::refreshDeployments()
{
    std::optional<qint64> projectId;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->accessToken)
            throw failure(DatabaseError::Code::configurationError, QStringLiteral("No access token available"));
        if (!m_state->projectId)
            throw failure(DatabaseError::Code::configurationError, QStringLiteral("No project ID available"));
        // Copied so that the request below can run without the lock.
        projectId = m_state->projectId;
    }
    QList<DatabaseWrapper> deployments;
    try {
        deployments = listedDeployments(*projectId);
    } catch (const ConvexError &error) {
        throw error.databaseError();
    }
    // Reached only after the request succeeded, so a failed refresh keeps the previous list.
    std::lock_guard lock(m_state->mutex);
    m_state->deployments = deployments;
    return deployments;
}

// Builds the text that connect can read back, including the deployments, so that the next connect
// needs no management request. testConnection relies on this to restore the session it is about to
// clear.
std::optional<QString> ConvexDriver::accessTokenWithMetadata() const
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->accessToken || !m_state->projectId)
        return std::nullopt;
    ConvexEmbeddedMeta metadata;
    metadata.projectId = *m_state->projectId;
    metadata.teamName = m_state->teamName;
    metadata.projectName = m_state->projectName;
    QList<ConvexEmbeddedDeployment> entries;
    for (const DatabaseWrapper &deployment : std::as_const(m_state->deployments)) {
        QString label = deployment.deploymentUrl.value_or(QString());
        label.remove(m_endpoints.deploymentScheme);
        label.remove(m_endpoints.deploymentSuffix);
        entries.append({deployment.name, deployment.deploymentType.value_or(QString()), deployment.projectId.value_or(0), label});
    }
    // With no deployments loaded the field stays unset, and loadDeployments then asks the
    // management API.
    if (!entries.isEmpty())
        metadata.deployments = entries;
    return ConvexConnectionText::write(*m_state->accessToken, metadata);
}
