/*
 * Turns a plain-language question about the selected table into a query that the user can edit and
 * then run. submit checks that the service is set up and starts runSearch, which awaits
 * fetchAISearchQuery and hands the answer to applyGeneratedQuery; running the query is a separate
 * step through runQuery. Waiting is tracked by two members: m_stage switches the controls between
 * idle and busy, and m_attempt numbers the searches so that a late answer can be recognised.
 * Stopping or closing raises that number instead of cancelling the request. Results reach the
 * owner through the optional callbacks onFilterChanged, onLoadDocuments, onBack and onRefresh.
 */
#include "ui/tableactions/AISearchView.h"

#include "model/DatabaseTab.h"
#include "services/AnalyticsService.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "services/ai/AIClients.h"
#include "services/ai/AIErrors.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/tableactions/CreateFormValidation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAISearch, "tavo.ui.aisearch")

namespace {

const QString searchModel = QStringLiteral("zai.glm-4.7");

QWidget *tableChip(const QString &tableName, QWidget *parent)
{
    auto *chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("AISearchTableChip"));
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    const QColor secondary = SystemColors::current(SystemColor::secondaryLabel, chip);
    auto *symbol = new QLabel(chip);
    symbol->setPixmap(SymbolImage::pixmap(QStringLiteral("table"), 11, secondary, chip->devicePixelRatioF()));
    auto *name = new QLabel(tableName, chip);
    // Plain text shows a table name that contains markup characters literally.
    name->setTextFormat(Qt::PlainText);
    name->setFont(ViewStyle::font(TextStyle::caption));
    ViewStyle::setTextColor(name, secondary);
    layout->addWidget(symbol);
    layout->addWidget(name);
    // The object-name selector keeps the border on the chip; an unscoped rule would reach its
    // child labels as well.
    chip->setStyleSheet(QStringLiteral("#AISearchTableChip { border: 1px solid %1; border-radius: 8px; }")
                            .arg(SystemColors::current(SystemColor::separator, chip).name(QColor::HexArgb)));
    chip->setAttribute(Qt::WA_StyledBackground);
    new CustomTooltip(chip, {.text = QObject::tr("This table schema is shared with LLM provider"),
                             .delay = 0.2,
                             .position = TooltipPosition::top,
                             .alignment = std::nullopt,
                             .shortcut = std::nullopt,
                             .spacing = 4});
    return chip;
}

// The button has a symbol and no text, so the same string serves as its accessible name and its
// tooltip.
StyledButton *symbolButton(ButtonStyle style, const QString &symbol, const QString &accessibleName, QWidget *parent)
{
    auto *button = new StyledButton(style, QString(), parent);
    button->setSymbolName(symbol);
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    return button;
}

} // namespace

AISearchView::AISearchView(ConnectionInstance *instance, QString tableName, QWidget *parent)
    : QWidget(parent), m_instance(instance), m_tableName(std::move(tableName))
{
    setObjectName(QStringLiteral("AISearchView"));
    setMaximumWidth(500);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 20, 10, 10);
    layout->setSpacing(6);

    m_prompt = new QLineEdit(this);
    m_prompt->setObjectName(QStringLiteral("AISearchPrompt"));
    m_prompt->setAccessibleName(tr("AI search"));
    m_prompt->setFrame(false);
    m_prompt->setPlaceholderText(tr("Ask what to find (e.g. id: 2)..."));
    m_prompt->setTextMargins(8, 0, 0, 0);
    layout->addWidget(m_prompt);

    // The generated query waits here until the user runs it.
    m_review = new QWidget(this);
    auto *review = new QHBoxLayout(m_review);
    review->setContentsMargins(0, 0, 0, 0);
    review->setSpacing(6);
    // The field stays editable, and runQuery reads its current text, so the user's changes are
    // what gets run.
    m_query = new QLineEdit(m_review);
    m_query->setObjectName(QStringLiteral("AISearchQuery"));
    m_query->setAccessibleName(tr("Generated query"));
    m_query->setFont(ViewStyle::font(12));
    m_run = new StyledButton(ButtonStyle::FilterSubmitButtonStyle, tr("Run"), m_review);
    m_run->setObjectName(QStringLiteral("AISearchRun"));
    review->addWidget(m_query, 1);
    review->addWidget(m_run);
    // Hidden until applyGeneratedQuery shows it with an answer.
    m_review->hide();
    layout->addWidget(m_review);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("AISearchStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(ViewStyle::font(TextStyle::caption));
    ViewStyle::setTextColor(m_status, SystemColors::current(SystemColor::secondaryLabel, this));
    // Being hidden also means "no message" to statusText().
    m_status->hide();
    layout->addWidget(m_status);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    chipRow->setContentsMargins(6, 0, 0, 4);
    chipRow->addWidget(tableChip(m_tableName, this));
    controls->addLayout(chipRow);
    controls->addStretch(1);
    auto *close = new StyledButton(ButtonStyle::AIBackButtonStyle, tr("Close  ESC"), this);
    close->setObjectName(QStringLiteral("AISearchClose"));
    close->setAccessibleName(tr("Close"));
    m_send = symbolButton(ButtonStyle::ChatSendButtonStyle, QStringLiteral("arrow.up"), tr("Search"), this);
    m_send->setObjectName(QStringLiteral("AISearchSend"));
    m_stop = symbolButton(ButtonStyle::ChatSendButtonStyle, QStringLiteral("stop.fill"), tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("AISearchStop"));
    // Send and Stop take turns: setStage shows one and hides the other.
    m_stop->hide();
    controls->addWidget(close, 0, Qt::AlignBottom);
    controls->addWidget(m_send, 0, Qt::AlignBottom);
    controls->addWidget(m_stop, 0, Qt::AlignBottom);
    layout->addLayout(controls);

    connect(m_prompt, &QLineEdit::returnPressed, this, &AISearchView::submit);
    // Follows changes made by code too, so clearing the prompt in applyGeneratedQuery disables
    // Send.
    connect(m_prompt, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_send->setEnabled(!text.trimmed().isEmpty());
    });
    // An initially empty field emits no textChanged, so the starting state has to be set by hand.
    m_send->setEnabled(false);
    connect(m_send, &QAbstractButton::clicked, this, &AISearchView::submit);
    connect(m_stop, &QAbstractButton::clicked, this, &AISearchView::stop);
    connect(m_query, &QLineEdit::returnPressed, this, &AISearchView::runQuery);
    connect(m_run, &QAbstractButton::clicked, this, &AISearchView::runQuery);
    // Shared by the Close button and Escape. The bar is put back to idle before onBack runs, so it
    // is ready to use if shown again; the prompt and query texts are kept.
    auto goBack = [this] {
        ++m_attempt; // a late answer must not reach a bar that was closed
        setStage(ProcessingStage::idle);
        if (onBack)
            onBack();
    };
    connect(close, &QAbstractButton::clicked, this, goBack);
    // This context makes Escape work while the focus is on the bar or a widget inside it, which
    // includes the line edits, without claiming the key for the whole window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, goBack);
    auto *refresh = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(refresh, &QShortcut::activated, this, [this] {
        if (onRefresh)
            onRefresh();
    });
    // Focus given to the bar itself lands in the prompt.
    setFocusProxy(m_prompt);
}

AISearchView::~AISearchView() = default;

QString AISearchView::statusText() const
{
    // isHidden() is true for a label that was itself hidden, not for one whose parent isn't on
    // screen, so a message can be read before the bar is shown.
    return m_status->isHidden() ? QString() : m_status->text();
}

void AISearchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestFocus();
}

void AISearchView::requestFocus()
{
    // Waits for the next turn of the event loop and checks the stage then, because a busy bar has
    // its prompt disabled. With this as the context, the call is dropped if the view is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        if (m_stage == ProcessingStage::idle)
            m_prompt->setFocus();
    });
}

// The stage and the controls change together here, so other methods should not set m_stage
// directly. Every stage but idle counts as busy. The query field and Run are left alone, so an
// earlier query can still be run during a search.
void AISearchView::setStage(ProcessingStage stage)
{
    m_stage = stage;
    const bool busy = stage != ProcessingStage::idle;
    m_prompt->setEnabled(!busy);
    m_prompt->setContentsMargins(0, 0, 0, busy ? 2 : 0);
    m_send->setVisible(!busy);
    m_stop->setVisible(busy);
}

void AISearchView::submit()
{
    const QString prompt = m_prompt->text();
    if (prompt.isEmpty() || m_stage != ProcessingStage::idle)
        return;
    AIClients *clients = m_instance ? m_instance->environment().aiClients : nullptr;
    // An empty message means that the service is ready. The check comes before the stage changes,
    // so a refused search leaves the prompt enabled with its text.
    const QString notConfigured = clients ? clients->notConfiguredMessage()
                                          : tr("AI search is not available: no AI service is set up.");
    if (!notConfigured.isEmpty()) {
        m_status->setText(notConfigured);
        m_status->show();
        return;
    }
    m_status->hide();
    // The new number is what this search must still match when its answer arrives. The returned
    // task isn't kept; the coroutine runs on by itself.
    runSearch(this, prompt, ++m_attempt);
}

// The request goes on in the background, but its number is now out of date, so runSearch drops the
// answer. The prompt keeps its text for another try.
void AISearchView::stop()
{
    ++m_attempt;
    setStage(ProcessingStage::idle);
}

void AISearchView::runQuery()
{
    const QString query = m_query->text().trimmed();
    // A blank query is not run, and nothing happens if the owner has set no loader.
    if (query.isEmpty() || !onLoadDocuments)
        return;
    onLoadDocuments(query);
}

// Uses no members of the view, so it can finish after the view is gone. The instance is used
// before the first wait only, but clients is used after it and must live that long. A missing tab
// is reported by throwing, which runSearch handles like a failed request.
QCoro::Task<QString> AISearchView::fetchAISearchQuery(QPointer<ConnectionInstance> instance, AIClients *clients,
                                                      QString prompt)
{
    DatabaseTab *tab = instance ? instance->selectedTab() : nullptr;
    if (!tab)
        throw BedrockGLMError::invalidResponse();
    auto asking = instance->databaseService()->naturalLanguageSystemPrompt(tab->name(), tab->databaseSchema());
    const QString system = co_await std::move(asking);
    BedrockGLMChatMessage question;
    question.role = BedrockGLMChatMessage::Role::user;
    question.content = prompt;
    // Sends this one question with the system prompt; earlier searches are not part of the
    // conversation.
    auto answering = clients->glm().chat({question}, system, {}, 4096, searchModel, 0.2, true);
    const BedrockGLMChatResult answer = co_await std::move(answering);
    // An answer without content becomes an empty string, which runSearch treats as no result.
    co_return answer.assistantMessage.content.value_or(QString()).trimmed();
}

// Relies on submit having checked that the instance and its clients exist. The view is held by
// QPointer because it may be destroyed during the wait.
QCoro::Task<> AISearchView::runSearch(QPointer<AISearchView> view, QString prompt, quint64 attempt)
{
    const qsizetype promptLength = CreateFormValidation::userPerceivedLength(prompt);
    QPointer<ConnectionInstance> instance = view->m_instance;
    AIClients *clients = instance->environment().aiClients;
    view->setStage(ProcessingStage::writingQuery);
    QString query;
    try {
        auto fetching = fetchAISearchQuery(instance, clients, prompt);
        query = co_await std::move(fetching);
    } catch (const std::exception &error) {
        // The error goes to the log and not to the status label; the query stays empty and takes
        // the empty-answer path below.
        qCDebug(lcAISearch) << "AI search failed:" << error.what();
    }
    // Suppose search 1 is stopped, which makes the number 2, and a new search starts as 3. When
    // answer 1 arrives it must not touch the view, not even to set the stage to idle, because the
    // stage now belongs to search 3.
    if (!view || view->m_attempt != attempt)
        co_return;
    // A failed request and an empty answer alike leave the prompt and the filter as they were.
    if (query.isEmpty()) {
        view->setStage(ProcessingStage::idle);
        co_return;
    }
    // Stored before the callback, so an owner that reads the filter from there sees the new value.
    view->m_filter = query;
    if (view->onFilterChanged)
        view->onFilterChanged(query);
    // The instance can disappear during the wait independently of the view, hence its own check.
    // The prompt's length is passed on, not its text.
    if (instance)
        instance->environment().analytics->trackAISearch(instance->connection()->databaseType(), promptLength, 0);
    view->applyGeneratedQuery(query);
}

// Puts the query up for the user without running it.
void AISearchView::applyGeneratedQuery(const QString &query)
{
    m_prompt->clear();
    m_query->setText(query);
    m_review->show();
    m_submitAnimating = true;
    // The stage stays busy until this timer fires, so submit refuses a new prompt for those 150
    // ms. The focus then moves to the query, where Return runs it.
    QTimer::singleShot(150, this, [this] {
        m_submitAnimating = false;
        setStage(ProcessingStage::idle);
        m_query->setFocus();
    });
}
