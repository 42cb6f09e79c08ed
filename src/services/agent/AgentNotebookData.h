#pragma once

#include "services/agent/AgentRoundTypes.h"

#include <QObject>

// What an agent turn reads and changes of its notebook: the blocks a round sees, the streaming
// flag the notebook window shows, and the title and description the agent may set.
class AgentNotebookData : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isAgentStreaming() const = 0;
    // Emits isAgentStreamingChanged only on a change.
    virtual void setAgentStreaming(bool streaming) = 0;
    // The notebook's blocks in notebook order.
    virtual AgentBlocks blocks() const = 0;
    virtual void setNotebookTitle(const QString &title) = 0;
    virtual void setNotebookDescription(const QString &description) = 0;

signals:
    void isAgentStreamingChanged();
};
