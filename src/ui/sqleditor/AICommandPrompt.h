#pragma once

#include "model/DatabaseType.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AIClients;
class AnalyticsService;
class DatabaseService;
class QLabel;
class QLineEdit;
class Spinner;
class StyledButton;

// The floating panel in which the user asks for a query in plain words. The answer streams to
// the host through onPiece; the host hides the panel at the first piece and drops it when the
// request has ended (onFinished). Cancel ends the request: nothing arrives after it.
class AICommandPrompt : public QWidget {
    Q_OBJECT
public:
    struct Host {
        QPointer<DatabaseService> databaseService;
        std::function<DatabaseType()> databaseType;
        AIClients *aiClients = nullptr;
        // Hears of each generation; none where the editor has no connection.
        AnalyticsService *analytics = nullptr;
        // Each piece in order; first is true for the first piece of the request.
        std::function<void(const QString &piece, bool first)> onPiece;
        // Cancel or the first piece: the host takes the panel off screen.
        std::function<void()> onClose;
        // The request is over (answered, failed or cancelled).
        std::function<void()> onFinished;
    };

    AICommandPrompt(Host host, int cursorLineNumber, QString selectedText, QWidget *parent = nullptr);

    int cursorLineNumber() const { return m_cursorLineNumber; }
    QString placeholderText() const;
    QLineEdit *requestField() const { return m_field; }
    bool isGenerating() const { return m_isGenerating; }
    bool hasError() const { return m_hasError; }
    QString errorText() const;
    bool isRequestActive() const { return m_requestActive; }

    // Generate (Return, Ctrl+Return): nothing when the trimmed request is empty or one is running.
    void startRequest();
    // Cancel (Escape): ends the request and closes the panel.
    void cancel();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<void> generate(QPointer<AICommandPrompt> self, quint64 requestId, QString request,
                                      std::optional<QString> selection);
    void trackGeneration(qsizetype promptLength, bool success) const;
    void finishRequest();
    void refresh();

    Host m_host;
    int m_cursorLineNumber;
    QString m_selectedText;
    bool m_isGenerating = false;
    bool m_hasError = false;
    bool m_requestActive = false;
    QString m_failureText;
    quint64 m_requestId = 0;
    QLineEdit *m_field;
    StyledButton *m_generateButton;
    StyledButton *m_cancelButton;
    QWidget *m_spinnerView;
    Spinner *m_spinner;
    QLabel *m_errorLabel;
};
