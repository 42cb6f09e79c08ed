/*
 * Keeps one expected state per flow: beginning a flow again replaces its earlier state, and after
 * its end no state is expected.
 */
#include "services/account/PendingAuthorizations.h"

void PendingAuthorizations::begin(AuthorizationFlow flow, const QString &state)
{
    m_states.insert(int(flow), state);
}

void PendingAuthorizations::end(AuthorizationFlow flow)
{
    m_states.remove(int(flow));
}

std::optional<QString> PendingAuthorizations::expectedState(AuthorizationFlow flow) const
{
    const auto it = m_states.constFind(int(flow));
    if (it == m_states.constEnd())
        return std::nullopt;
    return *it;
}
