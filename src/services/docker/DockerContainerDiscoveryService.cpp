/*
 * Finds database containers by running the docker command-line client and decoding what it prints.
 * discoverCandidates() moves the work to a pool thread, where discoverCandidatesNow() lists the
 * ids and then inspects them all in one call. Each command goes through runDockerCommand(), which
 * looks up the executable, settles the endpoint and leaves the process handling to runDocker().
 * Failures are thrown as DockerContainerDiscoveryError and reach the caller through the future.
 */
#include "services/docker/DockerContainerDiscoveryService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

#include <memory>

Q_LOGGING_CATEGORY(lcDockerDiscovery, "tavo.docker", QtInfoMsg)

DockerContainerDiscoveryError::DockerContainerDiscoveryError(Kind kind, int status, QString description)
    : m_kind(kind), m_status(status), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

DockerContainerDiscoveryError DockerContainerDiscoveryError::dockerUnavailable()
{
    return {Kind::dockerUnavailable, 0, QStringLiteral("Docker is not available or is not running.")};
}

DockerContainerDiscoveryError DockerContainerDiscoveryError::sandboxPermissionDenied()
{
    return {Kind::sandboxPermissionDenied, 0,
            QStringLiteral("Permission denied on the Docker socket. Add your user to the \"docker\" group or "
                           "check the permissions of the socket.")};
}

DockerContainerDiscoveryError DockerContainerDiscoveryError::commandFailed(int status, const QString &standardError)
{
    return {Kind::commandFailed, status, standardError};
}

DockerContainerDiscoveryError DockerContainerDiscoveryError::timedOut()
{
    return {Kind::timedOut, 0, QStringLiteral("Docker did not answer within 10 seconds.")};
}

DockerContainerDiscoveryService::DockerContainerDiscoveryService(std::optional<QStringList> searchFolders,
                                                                 std::chrono::milliseconds timeLimit)
    : m_searchFolders(std::move(searchFolders)), m_timeLimit(timeLimit)
{
}

std::optional<QString> DockerContainerDiscoveryService::findDockerExecutable() const
{
    QStringList folders;
    // Given folders replace the default search entirely; PATH is then not consulted.
    if (m_searchFolders) {
        folders = *m_searchFolders;
    } else {
        // The first hit wins, so PATH entries take precedence over the two fixed folders, which
        // help when the application was started with a short PATH.
        folders = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
        folders << QStringLiteral("/usr/bin") << QStringLiteral("/usr/local/bin");
    }
    for (const QString &folder : std::as_const(folders)) {
        // A relative PATH entry would run whatever the current folder holds.
        if (!QDir::isAbsolutePath(folder))
            continue;
        const QFileInfo candidate(QDir(folder).filePath(QStringLiteral("docker")));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return std::nullopt;
}

QString DockerContainerDiscoveryService::runDocker(const QString &executable, const QStringList &arguments,
                                                   const QProcessEnvironment &environment) const
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    // With the null device as input, the client reads end of file at once instead of waiting for
    // an answer nobody can type.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(int(m_timeLimit.count()))) {
        qCCritical(lcDockerDiscovery, "Failed to start docker process: %s", qUtf8Printable(process.errorString()));
        throw DockerContainerDiscoveryError::dockerUnavailable();
    }
    // Both pipes are drained while waiting, so a large output never stalls the client.
    QByteArray output;
    QByteArray errorOutput;
    // The clock starts after the process has started, and starting had the same limit of its own.
    // With 10000 ms each, a call can block for nearly 20 seconds, plus up to 2 for the kill.
    QDeadlineTimer deadline(m_timeLimit);
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(2000);
            qCCritical(lcDockerDiscovery, "Docker command timed out: %s", qUtf8Printable(arguments.value(0)));
            throw DockerContainerDiscoveryError::timedOut();
        }
        // Waits in slices of at most 200 ms so that the pipes are emptied regularly and the
        // deadline is checked: with 10000 ms left it waits 200, with 50 left only 50.
        process.waitForFinished(int(std::min<qint64>(deadline.remainingTime(), 200)));
        output += process.readAllStandardOutput();
        errorOutput += process.readAllStandardError();
    }
    // Collects what arrived between the last read and the end of the process.
    output += process.readAllStandardOutput();
    errorOutput += process.readAllStandardError();

    // The exit code means nothing after a crash, so -1 marks it as a failure.
    const int status = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
    if (status == 0)
        return QString::fromUtf8(output);

    const QString standardError = QString::fromUtf8(errorOutput);
    qCCritical(lcDockerDiscovery, "Docker command failed status=%d stderr=%s", status,
               qUtf8Printable(standardError.trimmed()));
    auto mentions = [&standardError](const char *phrase) {
        return standardError.contains(QLatin1String(phrase), Qt::CaseInsensitive);
    };
    // Both phrases are required, as a refusal may concern something other than the socket. This
    // test comes first, so a message that also speaks of a failed connection is still reported as
    // a permission problem.
    if (mentions("permission denied") && mentions("docker.sock"))
        throw DockerContainerDiscoveryError::sandboxPermissionDenied();
    if (mentions("failed to connect to the docker API") || mentions("cannot connect to the docker daemon") ||
        mentions("is the docker daemon running"))
        throw DockerContainerDiscoveryError::dockerUnavailable();
    throw DockerContainerDiscoveryError::commandFailed(status, standardError);
}

// Asks the client for the endpoint of its current context. Any failure, a timeout included, gives
// no value rather than an error, so the lookup can go on to the socket file.
std::optional<QString> DockerContainerDiscoveryService::contextDockerHost(const QString &executable,
                                                                          const QProcessEnvironment &environment) const
{
    try {
        const QString answer =
            runDocker(executable,
                      {QStringLiteral("context"), QStringLiteral("inspect"), QStringLiteral("--format"),
                       QStringLiteral("{{.Endpoints.docker.Host}}")},
                      environment)
                .trimmed();
        // The client's templates print "<no value>" for a missing field, which must not be taken
        // for an address.
        if (answer.isEmpty() || answer == QStringLiteral("<no value>"))
            return std::nullopt;
        return answer;
    } catch (const DockerContainerDiscoveryError &) {
        return std::nullopt; // already logged; the next endpoint rule applies
    }
}

// Settles the endpoint in a fixed order: a non-empty DOCKER_HOST, then the client's context, then
// the socket file. No value means that none of them gave one.
std::optional<QString> DockerContainerDiscoveryService::resolveDockerHost(const QString &executable,
                                                                          const QProcessEnvironment &environment) const
{
    const QString fromEnvironment = environment.value(QStringLiteral("DOCKER_HOST"));
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (std::optional<QString> fromContext = contextDockerHost(executable, environment))
        return fromContext;
    const QFileInfo socket(m_socketPath);
    if (socket.isSymLink()) {
        const QString target = socket.symLinkTarget();
        if (!target.isEmpty())
            return QStringLiteral("unix://") + target;
    }
    if (socket.exists())
        return QStringLiteral("unix://") + m_socketPath;
    return std::nullopt;
}

QProcessEnvironment DockerContainerDiscoveryService::dockerEnvironment(const QString &executable) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // When nothing was found the variable stays as it was, and the client falls back on its own
    // default.
    if (std::optional<QString> host = resolveDockerHost(executable, environment))
        environment.insert(QStringLiteral("DOCKER_HOST"), *host);
    return environment;
}

QString DockerContainerDiscoveryService::runDockerCommand(const QStringList &arguments) const
{
    const std::optional<QString> executable = findDockerExecutable();
    if (!executable) {
        qCCritical(lcDockerDiscovery, "Docker executable not found in supported paths");
        throw DockerContainerDiscoveryError::dockerUnavailable();
    }
    // The endpoint is settled anew for each command. Without DOCKER_HOST, one discovery therefore
    // starts up to four processes: context, ps, context and inspect, each with its own time limit.
    return runDocker(*executable, arguments, dockerEnvironment(*executable));
}

QList<DockerDatabaseCandidate> DockerContainerDiscoveryService::discoverCandidatesNow() const
{
    // The -a option includes stopped containers, which the connection sync needs in order to tell
    // them from missing ones.
    const QString listing = runDockerCommand(
        {QStringLiteral("ps"), QStringLiteral("-a"), QStringLiteral("--format"), QStringLiteral("{{.ID}}")});
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    // Skipping empty parts also makes a carriage return and line feed count as one break:
    // "a1\r\nb2\n" gives a1 and b2.
    const QStringList ids = listing.split(lineBreaks, Qt::SkipEmptyParts);
    // With no containers there is nothing to describe, and inspect fails when called without a
    // name or id.
    if (ids.isEmpty())
        return {};
    // The ids are the daemon's output: "--" keeps any of them from being read as an option.
    const QString described = runDockerCommand(QStringList{QStringLiteral("inspect"), QStringLiteral("--")} + ids);
    const std::optional<QList<DockerInspectContainer>> containers =
        DockerInspectContainer::decodeArray(described.toUtf8());
    if (!containers) {
        qCCritical(lcDockerDiscovery, "Failed to decode docker inspect output");
        return {};
    }
    QList<DockerDatabaseCandidate> candidates;
    for (const DockerInspectContainer &container : *containers) {
        // Containers for which no candidate can be made are left out; the others keep docker's
        // order.
        if (std::optional<DockerDatabaseCandidate> candidate = DockerDatabaseCandidate::makeCandidate(container))
            candidates.append(*candidate);
    }
    return candidates;
}

QFuture<QList<DockerDatabaseCandidate>> DockerContainerDiscoveryService::discoverCandidates() const
{
    // Shared because a QPromise can only be moved, while the pool stores its task as a copyable
    // function.
    auto promise = std::make_shared<QPromise<QList<DockerDatabaseCandidate>>>();
    QFuture<QList<DockerDatabaseCandidate>> future = promise->future();
    promise->start();
    // The service is copied into the task, so the task does not depend on this object staying
    // alive.
    QThreadPool::globalInstance()->start([promise, service = *this] {
        try {
            promise->addResult(service.discoverCandidatesNow());
        } catch (...) {
            // Carries the exception over to whoever waits on the future, with its type kept, so a
            // caller can still catch DockerContainerDiscoveryError and read its kind.
            promise->setException(std::current_exception());
        }
        // Reached after a result and after an error alike, so the waiting side is released in both
        // cases.
        promise->finish();
    });
    return future;
}
