/*
 * Declares the steps that turn a request in plain words into a query and a failed query into a
 * corrected one, as static functions without object state. generateQuery hands back a shared
 * TextPieceStream, and runGeneration takes the same inputs plus that stream to do the work as a
 * coroutine. fixQueryError instead gives its whole answer as one awaited string. Both paths borrow
 * the BedrockGLMService from the caller and hold the database through a guarded pointer; the plain
 * helpers that return no task and no stream need neither.
 */
#pragma once

#include "model/ai/BedrockGLMChat.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>

// Forward declarations are enough here, because these types appear only as references, pointers
// and template arguments. Code that uses their members must include their own headers.
class BedrockGLMService;
class DatabaseService;
class TextPieceStream;
struct CollectionWrapper;
struct DatabaseSchemaInfo;

// The query editor's AI: writes a query from a request in plain words and fixes a failed one,
// answering the model's table-schema tool from the live connection. Keeps no state.
class AIService {
public:
    // Being inline, this is one QString object for the whole program, however many sources include
    // the header.
    static inline const QString model = QStringLiteral("zai.glm-4.7");
    static constexpr qint64 maxTokens = 4096;
    static constexpr double temperature = 0.2;

    // Starts the generation and returns its pieces at once; the work goes on even when the
    // reader stops reading.
    static std::shared_ptr<TextPieceStream> generateQuery(BedrockGLMService &glm, QString prompt,
                                                          std::optional<QString> selectedText,
                                                          QPointer<DatabaseService> database);
    static QString generationUserText(const QString &prompt, const std::optional<QString> &selectedText);

    // glm stays a reference across suspensions, so the caller must keep the service alive until
    // the task ends. The other arguments are taken by value, because a coroutine frame owns its
    // value parameters, while a reference to a caller's temporary would dangle once the task
    // suspends. The QPointer turns null if the database service is destroyed in between, so it has
    // to be tested again after each wait.
    static QCoro::Task<QString> fixQueryError(BedrockGLMService &glm, QString systemPrompt, QString userMessage,
                                              QPointer<DatabaseService> database, std::optional<QString> defaultSchema);
    static QString errorFixSystemPrompt(const QString &databaseType, const QString &availableTables,
                                        const std::optional<QString> &editorSchema);
    static QString errorFixUserMessage(const QString &query, const QString &errorDescription);

    // The schema tool.
    static const BedrockGLMToolDefinition &getTableSchemaTool();
    static QCoro::Task<QList<BedrockGLMChatMessage>> executeToolCalls(QList<BedrockGLMToolCall> calls,
                                                                       QPointer<DatabaseService> database,
                                                                       std::optional<QString> defaultSchema);
    static QCoro::Task<QString> executeGetTableSchema(QVariantMap arguments, QPointer<DatabaseService> database,
                                                      std::optional<QString> defaultSchema);
    static QString formatTableSchema(const QString &tableName, const QString &schemaName,
                                     const QList<DatabaseSchemaInfo> &columns);

    // Table context of the error fix.
    static QCoro::Task<QString> availableTablesContext(QString query, QString databaseType,
                                                       QPointer<DatabaseService> database,
                                                       std::optional<QString> editorSchema);
    static std::optional<QString> resolveSchema(const QString &query, const QString &databaseType,
                                                const std::optional<QString> &editorSchema);
    static std::optional<QString> normalizedSchema(const std::optional<QString> &schema);
    static QStringList schemasToSearch(const QString &query, const std::optional<QString> &editorSchema);
    static QStringList quotedSchemaNames(const QString &query);
    // The name and the position after the closing quote, or none without a closing quote.
    static std::optional<std::pair<QString, qsizetype>> parseQuotedIdentifier(const QString &text, qsizetype position);
    static QString quoteIdentifier(const QString &name);
    static QString tableLine(const CollectionWrapper &table, const QString &databaseType,
                             const std::optional<QString> &schemaName);
    static QStringList uniqueLines(const QStringList &lines);
    static bool usesPostgresBehaviour(const QString &databaseType);

private:
    // The shared pointer in the coroutine's frame keeps the stream alive while the work runs, even
    // after the reader has dropped its own share. glm is a plain pointer without such a hold and
    // must outlive the generation.
    static QCoro::Task<void> runGeneration(BedrockGLMService *glm, QString prompt, std::optional<QString> selectedText,
                                           QPointer<DatabaseService> database,
                                           std::shared_ptr<TextPieceStream> stream);
};
