#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

// The authorization flows that wait for a callback, each with the state value it sent out.
// A callback is only accepted while its flow waits and carries that exact state.
enum class AuthorizationFlow { signIn, convexAuthorization };

// One per application environment: the flows started in its windows and the callbacks it routes.
class PendingAuthorizations : public QObject {
    Q_OBJECT
public:
    void begin(AuthorizationFlow flow, const QString &state);
    void end(AuthorizationFlow flow);
    std::optional<QString> expectedState(AuthorizationFlow flow) const;

private:
    QHash<int, QString> m_states;
};
