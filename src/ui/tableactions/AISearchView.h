#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AIClients;
class ConnectionInstance;
class QLabel;
class QLineEdit;
class StyledButton;

// The stage of an AI search; everything but idle counts as busy.
enum class ProcessingStage { idle, writingQuery, fetchingData };

// The AI search mode of a table tab's floating bar: the user says in plain words what to find,
// the engine's own prompt for the tab's table goes to the model with it, and the answer becomes
// the tab's filter. The answer is shown for review and loads rows only when the user runs it.
class AISearchView : public QWidget {
    Q_OBJECT
public:
    AISearchView(ConnectionInstance *instance, QString tableName, QWidget *parent = nullptr);
    ~AISearchView() override;

    std::function<void()> onBack;
    // Loads the tab's rows with the reviewed query.
    std::function<void(const QString &query)> onLoadDocuments;
    std::function<void()> onRefresh;
    // The tab's filter text changed to a generated query.
    std::function<void(const QString &filter)> onFilterChanged;

    ProcessingStage processingStage() const { return m_stage; }
    QString filter() const { return m_filter; }
    bool isSubmitAnimating() const { return m_submitAnimating; }
    QLineEdit *promptField() const { return m_prompt; }
    QLineEdit *queryField() const { return m_query; }
    StyledButton *sendButton() const { return m_send; }
    StyledButton *stopButton() const { return m_stop; }
    StyledButton *runButton() const { return m_run; }
    // The line shown in place of an answer when AI is not set up; empty otherwise.
    QString statusText() const;

    // Return in the prompt: a prompt of spaces is sent, an empty one is not.
    void submit();
    void stop();
    void runQuery();
    // Takes the focus for the prompt unless a search runs (the host calls it on each new request).
    void requestFocus();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setStage(ProcessingStage stage);
    void applyGeneratedQuery(const QString &query);
    static QCoro::Task<> runSearch(QPointer<AISearchView> view, QString prompt, quint64 attempt);
    static QCoro::Task<QString> fetchAISearchQuery(QPointer<ConnectionInstance> instance, AIClients *clients,
                                                   QString prompt);

    QPointer<ConnectionInstance> m_instance;
    QString m_tableName;
    QString m_filter;
    ProcessingStage m_stage = ProcessingStage::idle;
    bool m_submitAnimating = false;
    // Each search takes the next number; Stop, Close and a newer search make older answers stale.
    quint64 m_attempt = 0;
    QLineEdit *m_prompt = nullptr;
    QWidget *m_review = nullptr;
    QLineEdit *m_query = nullptr;
    StyledButton *m_run = nullptr;
    QLabel *m_status = nullptr;
    StyledButton *m_send = nullptr;
    StyledButton *m_stop = nullptr;
};
