/*
 * Asks for a command, sends it to the AI service and passes the answer on to the host piece by
 * piece. startRequest sets the flags and starts the generate coroutine, which closes the panel
 * through the host at the first piece and goes on streaming after that. m_isGenerating covers the
 * wait for the first piece, while m_requestActive lasts until the request ends. m_requestId ties a
 * coroutine to its request: raising it makes an older coroutine stop at its next check. State
 * changes are followed by refresh, which derives the widgets' look from the flags.
 */
#include "ui/sqleditor/AICommandPrompt.h"

#include "services/AnalyticsService.h"
#include "services/DatabaseService.h"
#include "services/ai/AIClients.h"
#include "services/ai/AIService.h"
#include "services/ai/TextPieceStream.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {

// Gives the spinner a place in the layout: the widget supplies the painter, the rectangle and the
// colour, and the spinner draws itself into them.
class PromptSpinnerView : public QWidget {
public:
    explicit PromptSpinnerView(QWidget *parent) : QWidget(parent), spinner(new Spinner(this))
    {
        setFixedSize(Spinner::miniSize, Spinner::miniSize);
    }
    Spinner *spinner;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        spinner->paint(painter, QRectF(rect()), SystemColors::current(SystemColor::secondaryLabel, this));
    }
};

// Shown to the user in place of the error's own text, which goes to the log.
const QString genericFailure = QStringLiteral("Something went wrong. Please try again.");

} // namespace

AICommandPrompt::AICommandPrompt(Host host, int cursorLineNumber, QString selectedText, QWidget *parent)
    : QWidget(parent), m_host(std::move(host)), m_cursorLineNumber(cursorLineNumber),
      m_selectedText(std::move(selectedText))
{
    setObjectName(QStringLiteral("AICommandPrompt"));
    setFixedWidth(450);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(14);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setTextMargins(4, 0, 0, 0);
    m_field->setPlaceholderText(placeholderText());
    // A screen reader speaks the name; the placeholder goes once text is typed.
    m_field->setAccessibleName(tr("AI command"));
    m_field->installEventFilter(this);
    layout->addWidget(m_field);

    auto *row = new QHBoxLayout;
    m_generateButton = new StyledButton(ButtonStyle::AICommandPromptPrimaryButtonStyle, tr("Generate") + QStringLiteral(" ⏎"), this);
    m_cancelButton = new StyledButton(ButtonStyle::AICommandPromptSecondaryButtonStyle, tr("Cancel") + QStringLiteral("  ESC"), this);
    auto *spinnerView = new PromptSpinnerView(this);
    m_spinnerView = spinnerView;
    m_spinner = spinnerView->spinner;
    m_errorLabel = new QLabel(this);
    m_errorLabel->setFont(ViewStyle::font(TextStyle::caption));
    ViewStyle::setTextColor(m_errorLabel, SystemColors::current(SystemColor::systemRed, this));
    row->addWidget(m_generateButton);
    row->addWidget(m_cancelButton);
    row->addWidget(spinnerView);
    row->addWidget(m_errorLabel);
    row->addStretch();
    layout->addLayout(row);
    connect(m_generateButton, &QAbstractButton::clicked, this, &AICommandPrompt::startRequest);
    connect(m_cancelButton, &QAbstractButton::clicked, this, &AICommandPrompt::cancel);
    // Typing takes back the last error and lets refresh decide anew whether Generate is enabled.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_hasError = false;
        refresh();
    });
    // Keys reach the panel itself when the field does not have the focus, so it filters its own
    // events as well.
    installEventFilter(this);
    refresh();
}

QString AICommandPrompt::placeholderText() const
{
    return m_selectedText.isEmpty() ? tr("What do you want to generate?")
                                    : tr("What do you want to do with the selected query?");
}

QString AICommandPrompt::errorText() const
{
    return m_hasError ? m_failureText : QString();
}

void AICommandPrompt::refresh()
{
    m_generateButton->setVisible(!m_isGenerating);
    // A command of blanks counts as empty, as it does in startRequest.
    m_generateButton->setEnabled(!m_field->text().trimmed().isEmpty());
    m_spinnerView->setVisible(m_isGenerating);
    m_spinner->setRunning(m_isGenerating);
    m_errorLabel->setVisible(!m_isGenerating && m_hasError);
    m_errorLabel->setText(m_failureText);
}

void AICommandPrompt::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(100, m_field, [field = QPointer<QLineEdit>(m_field)] {
        if (field)
            field->setFocus(Qt::OtherFocusReason);
    });
}

bool AICommandPrompt::eventFilter(QObject *watched, QEvent *event)
{
    // The panel's keys win over the editor's shortcuts while it has focus.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool isEscape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        // Enter on the number pad carries KeypadModifier, so it has to count as plain too.
        const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
        const bool withControl = key->modifiers() == Qt::ControlModifier;
        if (isEscape || (isReturn && (plain || withControl))) {
            // Qt asks first with ShortcutOverride. Accepting it makes the key arrive as an
            // ordinary KeyPress instead of firing a shortcut, and the action is taken on that
            // second event.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (isEscape)
                cancel();
            else if (!m_isGenerating && (withControl || m_generateButton->isEnabled()))
                startRequest();
            // Return is swallowed during generation too, so it does not travel on to another
            // handler.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AICommandPrompt::startRequest()
{
    if (m_isGenerating)
        return;
    const QString request = m_field->text().trimmed();
    if (request.isEmpty())
        return;
    m_isGenerating = true;
    m_hasError = false;
    m_requestActive = true;
    refresh();
    // A selection of blanks alone is sent as no selection; otherwise it goes out untrimmed.
    std::optional<QString> selection;
    if (!m_selectedText.trimmed().isEmpty())
        selection = m_selectedText;
    // The raised id belongs to this request and makes any earlier coroutine stale. The coroutine
    // runs at once up to its first wait, so a missing configuration is reported before this call
    // returns.
    generate(QPointer<AICommandPrompt>(this), ++m_requestId, request, selection);
}

void AICommandPrompt::cancel()
{
    // With request 3 running the id becomes 4, so its coroutine finds itself stale and returns
    // without reporting anything.
    ++m_requestId;
    const bool wasActive = m_requestActive;
    m_requestActive = false;
    m_isGenerating = false;
    refresh();
    if (m_host.onClose)
        m_host.onClose();
    // The stale coroutine will not reach finishRequest, so the end of a running request is
    // reported here. A cancel with no request open only closes the panel.
    if (wasActive && m_host.onFinished)
        m_host.onFinished();
}

void AICommandPrompt::finishRequest()
{
    m_requestActive = false;
    if (m_host.onFinished)
        m_host.onFinished();
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first wait.
QCoro::Task<void> AICommandPrompt::generate(QPointer<AICommandPrompt> self, quint64 requestId, QString request,
                                            std::optional<QString> selection)
{
    // Must be checked before self is used after a wait or a host callback, since the panel may
    // have been deleted or the request replaced in between.
    const auto stale = [&] { return !self || self->m_requestId != requestId; };
    AIClients *clients = self->m_host.aiClients;
    const QString notConfigured = clients ? clients->notConfiguredMessage() : QStringLiteral("AI is not available.");
    if (!notConfigured.isEmpty()) {
        // No request is made: the panel says what is missing where the failure message goes.
        self->m_isGenerating = false;
        self->m_hasError = true;
        self->m_failureText = notConfigured;
        self->refresh();
        self->finishRequest();
        co_return;
    }
    // Set in advance, so that it replaces an earlier configuration message; it stays hidden until
    // m_hasError is set.
    self->m_failureText = genericFailure;
    std::shared_ptr<TextPieceStream> stream =
        AIService::generateQuery(clients->glm(), request, selection, self->m_host.databaseService);
    bool received = false;
    bool failed = false;
    try {
        for (;;) {
            std::optional<QString> piece = co_await stream->next();
            if (stale())
                co_return;
            // An empty optional marks the end of the stream.
            if (!piece)
                break;
            const bool first = !received;
            received = true;
            // The first piece ends the wait: the spinner stops and the host is told to close the
            // panel while the rest of the answer streams in.
            if (first) {
                self->m_isGenerating = false;
                self->refresh();
                if (self->m_host.onClose)
                    self->m_host.onClose();
            }
            if (self->m_host.onPiece)
                self->m_host.onPiece(*piece, first);
            // The host's callback may itself have cancelled the request or removed the panel.
            if (stale())
                co_return;
        }
    } catch (const std::exception &error) {
        // An error from a cancelled request is dropped, neither logged nor shown.
        if (stale())
            co_return;
        qWarning("AI query generation failed: %s", error.what());
        // An error after some pieces counts as a failure as well, although the host already has
        // the text received so far.
        failed = true;
    }
    // An answer without text is a failure too.
    if (!received)
        failed = true;
    if (failed) {
        self->m_isGenerating = false;
        self->m_hasError = true;
        self->refresh();
    }
    // The length is that of the trimmed command: " abc " counts as 3. Reporting the end to the
    // host comes last, so nothing here touches the panel after that callback.
    self->trackGeneration(request.size(), !failed);
    self->finishRequest();
}

void AICommandPrompt::trackGeneration(qsizetype promptLength, bool success) const
{
    if (!m_host.analytics)
        return;
    // Falls back to postgres when the host gives no way to ask for the type.
    const DatabaseType type = m_host.databaseType ? m_host.databaseType() : DatabaseType::postgres;
    m_host.analytics->capture(QStringLiteral("ai_query_generation"),
                              {{QStringLiteral("has_selected_text"), !m_selectedText.trimmed().isEmpty()},
                               {QStringLiteral("database_type"), rawValue(type)},
                               {QStringLiteral("prompt_length"), qint64(promptLength)},
                               {QStringLiteral("success"), success}});
    m_host.analytics->trackOnce(QStringLiteral("first_ai_feature_used"),
                                {{QStringLiteral("feature_type"), QStringLiteral("query_generation")}});
}

void AICommandPrompt::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half point puts the border on pixel centres, and the extra point at the bottom leaves
    // room for the shadow. At a height of 100 the shape ends at 98.5 and the shadow, one lower, at
    // 99.5.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5), 12, 12);
    painter.fillPath(shape.translated(0, 1), SystemColors::withOpacity(SystemColors::current(NamedTint::black, this), 0.1));
    painter.fillPath(shape, SystemColors::current(SystemColor::controlBackground, this));
    painter.setPen(QPen(SystemColors::current(SystemColor::separator, this), 0.5));
    painter.drawPath(shape);
}
