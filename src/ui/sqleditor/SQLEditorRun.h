#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseError.h"
#include "ui/sqleditor/SQLEditorViewState.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class DatabaseService;

// The runs of one query tab: each run carries an id and only the newest one reports. It times the
// call and keeps the outcome the results area shows; the progress stays on a moment after the
// rows arrive. Free of widgets: the view draws what it holds.
class SQLEditorRun : public QObject {
    Q_OBJECT
public:
    // True when the time is up; false when the run must end without touching anything.
    using Sleep = std::function<QCoro::Task<bool>(std::chrono::milliseconds)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    struct Error {
        QString description;
        std::optional<DatabaseError> databaseError;
        // How long the failed run took, from before the call to its failure.
        double seconds = 0;
    };
    // How long the progress stays after the rows of a run arrive.
    static constexpr std::chrono::milliseconds progressLinger{250};

    explicit SQLEditorRun(QObject *parent = nullptr);

    // Starts a run of the text over the service (none fails the run), in the schema when given;
    // gives the run's id. The state is loading before this returns. With readOnly the text runs as
    // one statement that may only read, within those bounds; the driver refuses anything else.
    quint64 start(QPointer<DatabaseService> service, const QString &text, std::optional<QString> schema,
                  std::optional<ReadOnlyQueryLimits> readOnly = std::nullopt);
    // Whether the run of this id is still the newest.
    bool isCurrent(quint64 runId) const { return runId == m_runId; }

    bool isExecuting() const { return m_isExecuting; }
    const SQLEditorViewState &state() const { return m_state; }
    // Seconds the newest finished run took, and the rows of all its results.
    double lastExecutionTime() const { return m_lastExecutionTime; }
    qint64 lastRowCount() const { return m_lastRowCount; }
    const std::optional<Error> &lastError() const { return m_lastError; }

    // Tests put fakes here.
    Sleep sleep;
    Clock clock;

signals:
    // A run began or its rows arrived.
    void outcomeChanged();
    // The newest run failed; the state shows the error.
    void failed(quint64 runId, const QString &text, const QString &description);
    // The progress of the newest run ended.
    void executionEnded();

private:
    static QCoro::Task<void> perform(QPointer<SQLEditorRun> self, QPointer<DatabaseService> service, QString text,
                                     std::optional<QString> schema, std::optional<ReadOnlyQueryLimits> readOnly,
                                     quint64 runId);

    quint64 m_runId = 0;
    bool m_isExecuting = false;
    SQLEditorViewState m_state;
    double m_lastExecutionTime = 0;
    qint64 m_lastRowCount = 0;
    std::optional<Error> m_lastError;
};
