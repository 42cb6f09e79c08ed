/*
 * Declares a completion service whose requests run as coroutines over a mutex-guarded copy of the
 * document. The text calls fill m_state, and complete combines that text with the metadata
 * provider and two prebuilt candidate lists. Each finished request leaves its display data in
 * m_state, from which displayInfo is answered until the next one replaces it.
 */
#pragma once

#include "ui/editor/language/EditorLanguageService.h"
#include "ui/sqleditor/completion/SQLCompletionCandidates.h"
#include "ui/sqleditor/completion/SQLCompletionMetadata.h"
#include "ui/sqleditor/completion/SQLCompletionParsing.h"

#include <QHash>

#include <mutex>

class ConnectionInstance;

// Completion for the SQL editor tab: keywords, functions, tables and columns of the tab's live
// connection, ranked against the word being typed. Every other request of the editor gets an
// empty answer. State sits behind stateLock; metadata reads happen on the main thread.
class SQLAutocompleteLanguageService : public EditorLanguageService {
    Q_OBJECT
public:
    explicit SQLAutocompleteLanguageService(ConnectionInstance *connection, QObject *parent = nullptr);

    static const QStringList &sqlKeywords();
    static const QStringList &sqlFunctions();

    bool isDocumentOpen() const override;
    QCoro::Task<void> openDocument(QString text, std::shared_ptr<LineColumnService> locationService) override;
    QCoro::Task<void> reportEdit(qint64 location, qint64 changeInLength, qint64 lineChange, qint64 columnChange,
                                 QString text) override;
    QCoro::Task<void> stop() override;
    LocatedMessages diagnostics() const override { return {}; }
    // A dot leads complete to its qualifier branch; a space begins a new word.
    std::vector<QChar> completionTriggerCharacters() const override { return {QChar(u'.'), QChar(u' ')}; }
    QCoro::Task<CompletionList> completions(qint64 location, CompletionTrigger trigger) override;
    QCoro::Task<std::vector<std::vector<EditorToken>>> semanticTokens(LineRange lines) override;
    QCoro::Task<std::optional<InfoAnswer>> info(qint64 location) override;
    std::vector<EditorExtraAction> extraActions() const override { return {}; }
    QCoro::Task<std::function<QWidget *()>> serviceDescription() override;

    void setDocumentText(const QString &text) override;
    std::optional<CompletionDisplayInfo> displayInfo(qint64 itemId) const override;
    QString documentText() const;

    // The completion list at a location (never fails).
    QCoro::Task<CompletionList> complete(qint64 location);

private:
    StatementFacts facts(const QString &statement, const std::optional<QString> &defaultSchema);
    QCoro::Task<MetadataProvider::Candidates> tableCandidates(std::optional<QString> schema,
                                                              MetadataProvider::Context context, bool qualify);
    QCoro::Task<MetadataProvider::Candidates> columnCandidates(QString databaseName, QString table,
                                                               std::optional<QString> schema);

    // Must stay declared before m_metadataProvider, whose constructor receives it, since members
    // are built in declaration order. It is not recursive: code that holds it must not call a
    // method that locks it again, such as documentText.
    mutable std::mutex m_stateLock;
    struct State {
        QString documentText;
        bool didOpenDocument = false;
        // Keyed by candidate id and replaced as a whole, not merged.
        QHash<qint64, CompletionDisplayInfo> displayInfoById;
        // The last parse with both inputs it was made from; a lookup has to match the two of them.
        struct ReferencesMemo {
            QString statement;
            std::optional<QString> defaultSchema;
            StatementFacts facts;
        };
        // Holds one statement at most, and nothing before the first request.
        std::optional<ReferencesMemo> tableReferencesCache;
    } m_state;
    MetadataProvider m_metadataProvider;
    // Filled in the constructor. Running requests hold raw pointers to the elements of this and
    // the next vector, so adding to either later could leave those pointers dangling.
    std::vector<CompletionCandidate> m_keywordCandidates;
    std::vector<CompletionCandidate> m_functionCandidates;
};
