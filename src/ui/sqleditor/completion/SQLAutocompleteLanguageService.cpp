/*
 * Answers completion requests from a stored copy of the editor text plus the metadata of a
 * connection. The open, edit and set calls keep that copy current; complete copies it out, finds
 * the typed prefix, the statement and any qualifier, and picks from these which candidate lists to
 * load. The lists are ranked and turned into items, and the display data of the ranked entries is
 * kept so that displayInfo can find it by id afterwards. The shared state is touched under
 * m_stateLock in scopes that contain no co_await, because a std::mutex must be unlocked by the
 * thread that locked it.
 */
#include "ui/sqleditor/completion/SQLAutocompleteLanguageService.h"

#include <QLabel>

#include <algorithm>

namespace {

// Compares a typed qualifier with schema, table and alias names, ignoring case and outer
// whitespace, so " Users" equals "users". Two empty names are equal as well, so complete tests an
// alias for emptiness first.
bool sameName(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Clause words after which complete favours one kind of candidate. The set lookup is
// case-sensitive, so governingClauseWord has to arrive in lowercase to match.
const QSet<QString> &preferenceWords()
{
    static const QSet<QString> words{QStringLiteral("select"), QStringLiteral("where"), QStringLiteral("having"),
                                     QStringLiteral("on"),     QStringLiteral("set"),   QStringLiteral("order"),
                                     QStringLiteral("group"),  QStringLiteral("by"),    QStringLiteral("and"),
                                     QStringLiteral("or")};
    return words;
}

} // namespace

// Keyword and function candidates do not depend on the connection, so they are built once here and
// reused by each request.
SQLAutocompleteLanguageService::SQLAutocompleteLanguageService(ConnectionInstance *connection, QObject *parent)
    : EditorLanguageService(parent), m_metadataProvider(connection, m_stateLock),
      m_keywordCandidates(SQLCompletionCandidates::keywords(sqlKeywords())),
      m_functionCandidates(SQLCompletionCandidates::functions(sqlFunctions()))
{
}

// Each entry serves as label and as inserted text, so one with a space, such as GROUP BY, is
// offered and inserted as a single item.
const QStringList &SQLAutocompleteLanguageService::sqlKeywords()
{
    static const QStringList words{
        QStringLiteral("*"),        QStringLiteral("SELECT"),   QStringLiteral("FROM"),   QStringLiteral("WHERE"),
        QStringLiteral("JOIN"),     QStringLiteral("LEFT"),     QStringLiteral("RIGHT"),  QStringLiteral("INNER"),
        QStringLiteral("OUTER"),    QStringLiteral("CROSS"),    QStringLiteral("ON"),     QStringLiteral("GROUP BY"),
        QStringLiteral("ORDER BY"), QStringLiteral("HAVING"),   QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),
        QStringLiteral("INSERT"),   QStringLiteral("INTO"),     QStringLiteral("VALUES"), QStringLiteral("UPDATE"),
        QStringLiteral("SET"),      QStringLiteral("DELETE"),   QStringLiteral("CREATE"), QStringLiteral("ALTER"),
        QStringLiteral("DROP"),     QStringLiteral("TABLE"),    QStringLiteral("VIEW"),   QStringLiteral("INDEX"),
        QStringLiteral("DISTINCT"), QStringLiteral("UNION"),    QStringLiteral("ALL"),    QStringLiteral("AS"),
        QStringLiteral("AND"),      QStringLiteral("OR"),       QStringLiteral("NOT"),    QStringLiteral("NULL"),
        QStringLiteral("IS"),       QStringLiteral("IN"),       QStringLiteral("EXISTS"), QStringLiteral("BETWEEN"),
        QStringLiteral("LIKE"),     QStringLiteral("CASE"),     QStringLiteral("WHEN"),   QStringLiteral("THEN"),
        QStringLiteral("ELSE"),     QStringLiteral("END"),      QStringLiteral("WITH"),   QStringLiteral("RETURNING")};
    return words;
}

// Bare names without parentheses; accepting one inserts just the name.
const QStringList &SQLAutocompleteLanguageService::sqlFunctions()
{
    static const QStringList names{QStringLiteral("COUNT"),    QStringLiteral("SUM"),    QStringLiteral("AVG"),
                                   QStringLiteral("MIN"),      QStringLiteral("MAX"),    QStringLiteral("COALESCE"),
                                   QStringLiteral("NULLIF"),   QStringLiteral("LOWER"),  QStringLiteral("UPPER"),
                                   QStringLiteral("LENGTH"),   QStringLiteral("ROUND"),  QStringLiteral("TRIM"),
                                   QStringLiteral("SUBSTRING")};
    return names;
}

bool SQLAutocompleteLanguageService::isDocumentOpen() const
{
    std::lock_guard lock(m_stateLock);
    return m_state.didOpenDocument;
}

// A QCoro task starts running at once and nothing is awaited here, so the text is stored before
// the call returns. The location service is not used; positions are handled as plain offsets into
// the text.
QCoro::Task<void> SQLAutocompleteLanguageService::openDocument(QString text, std::shared_ptr<LineColumnService>)
{
    std::lock_guard lock(m_stateLock);
    m_state.documentText = std::move(text);
    m_state.didOpenDocument = true;
    co_return;
}

// Applies one edit to the stored copy. Edits must arrive in the order they were made, because each
// location refers to the text left by the edit before it.
QCoro::Task<void> SQLAutocompleteLanguageService::reportEdit(qint64 location, qint64 changeInLength, qint64, qint64,
                                                             QString text)
{
    std::lock_guard lock(m_stateLock);
    QString &document = m_state.documentText;
    const qint64 length = document.size();
    // A location past the end becomes an append; QString::replace would ignore it.
    const qint64 position = std::clamp<qint64>(location, 0, length);
    // The replaced length follows from the new text and the net change. Putting 5 characters over
    // 3 is a change of 2, and 5 - 2 = 3; deleting 4 has an empty text and a change of -4, and 0 +
    // 4 = 4.
    const qint64 replaced = std::max<qint64>(0, text.size() - changeInLength);
    document.replace(position, std::min(replaced, length - position), text);
    co_return;
}

// The display data and the statement memo stay. The memo can still be reused later because it is
// matched by statement text and default schema, not by document.
QCoro::Task<void> SQLAutocompleteLanguageService::stop()
{
    std::lock_guard lock(m_stateLock);
    m_state.documentText.clear();
    m_state.didOpenDocument = false;
    co_return;
}

// Gives one empty row per requested line rather than an empty outer list. The max keeps a negative
// count from becoming a huge size_t.
QCoro::Task<std::vector<std::vector<EditorToken>>> SQLAutocompleteLanguageService::semanticTokens(LineRange lines)
{
    co_return std::vector<std::vector<EditorToken>>(size_t(std::max<qint64>(0, lines.count())));
}

QCoro::Task<std::optional<InfoAnswer>> SQLAutocompleteLanguageService::info(qint64)
{
    co_return std::nullopt;
}

// Returns a factory, not a widget. Each call of it makes a new label without a parent, so the
// caller has to take ownership.
QCoro::Task<std::function<QWidget *()>> SQLAutocompleteLanguageService::serviceDescription()
{
    co_return [] { return new QLabel(QStringLiteral("Phase 1 SQL autocomplete")); };
}

// Replaces the whole text but, unlike openDocument, leaves didOpenDocument as it is.
void SQLAutocompleteLanguageService::setDocumentText(const QString &text)
{
    std::lock_guard lock(m_stateLock);
    m_state.documentText = text;
}

// Returns a copy, so complete can work on one fixed text across its awaits while edits go on
// changing the stored one.
QString SQLAutocompleteLanguageService::documentText() const
{
    std::lock_guard lock(m_stateLock);
    return m_state.documentText;
}

// Knows just the ids of the request that finished last, since complete replaces the whole map. An
// id from an earlier list gives no value unless the newer list holds it too.
std::optional<CompletionDisplayInfo> SQLAutocompleteLanguageService::displayInfo(qint64 itemId) const
{
    std::lock_guard lock(m_stateLock);
    const auto found = m_state.displayInfoById.constFind(itemId);
    if (found == m_state.displayInfoById.constEnd())
        return std::nullopt;
    return *found;
}

// Parses a statement and remembers the last result. The lock is released while parsing so that
// other users of the state need not wait; two overlapping calls may therefore both parse, and the
// later one to finish sets the memo.
StatementFacts SQLAutocompleteLanguageService::facts(const QString &statement, const std::optional<QString> &defaultSchema)
{
    {
        std::lock_guard lock(m_stateLock);
        // The default schema is compared too because it is an input of the parser: the same
        // statement may give other facts under another schema.
        if (const auto &memo = m_state.tableReferencesCache;
            memo && memo->statement == statement && memo->defaultSchema == defaultSchema)
            return memo->facts;
    }
    StatementFacts parsed = SQLCompletionParsing::statementFacts(statement, defaultSchema);
    std::lock_guard lock(m_stateLock);
    m_state.tableReferencesCache = State::ReferencesMemo{statement, defaultSchema, parsed};
    return parsed;
}

// The trigger is ignored; the answer depends on the text, the location and the metadata.
QCoro::Task<CompletionList> SQLAutocompleteLanguageService::completions(qint64 location, CompletionTrigger)
{
    co_return co_await complete(location);
}

// Takes its arguments by value because the coroutine may suspend, and a reference to a caller's
// temporary could dangle on resume. If the provider has no tables, the result is an empty
// Candidates, which add in complete skips.
QCoro::Task<MetadataProvider::Candidates> SQLAutocompleteLanguageService::tableCandidates(
    std::optional<QString> schema, MetadataProvider::Context context, bool qualify)
{
    const std::shared_ptr<MetadataProvider::CachedTables> tables =
        co_await m_metadataProvider.tables(schema, context.databaseName);
    if (!tables)
        co_return {};
    co_return m_metadataProvider.tableCandidates(*tables, context.currentSchema, qualify);
}

// Columns that cannot be had give an empty Candidates, so complete still answers with its other
// lists.
QCoro::Task<MetadataProvider::Candidates> SQLAutocompleteLanguageService::columnCandidates(
    QString databaseName, QString table, std::optional<QString> schema)
{
    const SchemaCacheKey key{databaseName, table, schema};
    const std::shared_ptr<const MetadataProvider::CachedColumns> columns = co_await m_metadataProvider.columns(key);
    if (!columns)
        co_return {};
    co_return columns->candidates;
}

// Draws candidates in one of three ways: for a qualifier, what belongs to that name; for a table
// keyword with no table reference yet, tables alone; otherwise keywords, functions, tables and the
// columns of a sole referenced table.
QCoro::Task<CompletionList> SQLAutocompleteLanguageService::complete(qint64 location)
{
    using Kind = CompletionCandidate::Kind;
    // Read once, so that the lookups below agree on database and schema even if the connection's
    // current ones change during an await.
    const MetadataProvider::Context context = m_metadataProvider.context();
    const QString text = documentText();
    const auto [start, length] = SQLCompletionParsing::prefixRange(text, location);
    const QString prefix = text.mid(start, std::min<qint64>(text.size() - start, length));
    // Statement and qualifier are taken at start, where the typed word begins, not at the cursor,
    // so a half-typed name does not count as a table reference.
    const QString statement = SQLCompletionParsing::statementBefore(text, start);
    const StatementFacts statementFacts = facts(statement, context.currentSchema);
    const std::optional<QString> qualifier = SQLCompletionParsing::qualifierBeforeDot(text, start);

    // The lists the answer draws from; each is kept alive while the request runs.
    std::vector<MetadataProvider::Candidates> lists;
    std::vector<const CompletionCandidate *> candidates;
    std::optional<Kind> preferred;
    // Stores the shared list before taking pointers into it. Ranking and the display data read
    // through those pointers, so lists must not be emptied before both are done.
    const auto add = [&](const MetadataProvider::Candidates &list) {
        if (!list)
            return;
        lists.push_back(list);
        for (const CompletionCandidate &candidate : *list)
            candidates.push_back(&candidate);
    };
    // For the vectors owned by the service, which need no entry in lists because they live as long
    // as the service and are not changed after construction.
    const auto addOwned = [&](const std::vector<CompletionCandidate> &list) {
        for (const CompletionCandidate &candidate : list)
            candidates.push_back(&candidate);
    };

    if (qualifier) {
        const QStringList schemaNames = co_await m_metadataProvider.schemaNames(context.databaseName);
        // A schema wins over a table or alias of the same name: with a schema sales and an alias
        // sales, "sales." lists the tables of the schema.
        const bool namesSchema = std::any_of(schemaNames.cbegin(), schemaNames.cend(),
                                             [&](const QString &name) { return sameName(name, *qualifier); });
        const auto reference = std::find_if(
            statementFacts.references.cbegin(), statementFacts.references.cend(), [&](const TableReference &ref) {
                return sameName(ref.tableName, *qualifier) ||
                       (ref.alias && !ref.alias->isEmpty() && sameName(*ref.alias, *qualifier));
            });
        if (namesSchema) {
            const std::optional<QString> named = *qualifier;
            // No qualifying here, as the schema is already typed: after "sales." the insertion has
            // to be orders, not sales.orders.
            const MetadataProvider::Candidates list = co_await tableCandidates(named, context, false);
            add(list);
            preferred = Kind::table;
        } else if (reference != statementFacts.references.cend()) {
            const QString table = reference->tableName;
            const std::optional<QString> schema = reference->schemaName;
            const MetadataProvider::Candidates list = co_await columnCandidates(context.databaseName, table, schema);
            add(list);
            preferred = Kind::column;
        } else {
            // The qualifier is neither a schema nor a table of the statement, so it is tried as a
            // table of the current schema. This covers a dot typed before the FROM clause exists.
            // If it fails too, the answer is an empty list.
            const std::shared_ptr<MetadataProvider::CachedTables> tables =
                co_await m_metadataProvider.tables(context.currentSchema, context.databaseName);
            // The default iterator merely gives the expression a value when tables is null. It
            // must not be compared with cend, which is why the condition below tests tables first.
            const auto table = !tables ? QList<TableSummary>::const_iterator()
                                       : std::find_if(tables->tables.cbegin(), tables->tables.cend(),
                                                      [&](const TableSummary &entry) { return sameName(entry.name, *qualifier); });
            if (tables && table != tables->tables.cend()) {
                const QString name = table->name;
                // A table listed without a schema is looked up in the current one.
                const std::optional<QString> schema = table->schema ? table->schema : context.currentSchema;
                const MetadataProvider::Candidates list = co_await columnCandidates(context.databaseName, name, schema);
                add(list);
                preferred = Kind::column;
            }
        }
    } else if (statementFacts.lastTableKeyword && statementFacts.references.isEmpty()) {
        const MetadataProvider::Candidates list = co_await tableCandidates(context.currentSchema, context, true);
        add(list);
        preferred = Kind::table;
    } else {
        addOwned(m_keywordCandidates);
        addOwned(m_functionCandidates);
        const MetadataProvider::Candidates tables = co_await tableCandidates(context.currentSchema, context, true);
        add(tables);
        // Plain column names are offered for exactly one referenced table. With two or more,
        // columns come through the qualifier branch, as after "o.".
        if (statementFacts.references.size() == 1) {
            const QString table = statementFacts.references.first().tableName;
            const std::optional<QString> schema = statementFacts.references.first().schemaName;
            const MetadataProvider::Candidates columns = co_await columnCandidates(context.databaseName, table, schema);
            add(columns);
        }
        // With no table referenced there are no columns to favour, so keywords get the ranking
        // bonus instead. After other clause words preferred stays empty and no kind is raised.
        if (statementFacts.governingClauseWord && preferenceWords().contains(*statementFacts.governingClauseWord))
            preferred = statementFacts.references.isEmpty() ? Kind::keyword : Kind::column;
    }

    const std::vector<SQLCompletionCandidates::Ranked> ranked =
        SQLCompletionCandidates::rank(candidates, prefix, preferred);
    CompletionList list;
    list.isIncomplete = false;
    list.items = SQLCompletionCandidates::items(ranked, CharacterRange{start, length});
    // Copies the label, detail and kind out of the candidates, because the lists they point into
    // may go away when this request ends.
    QHash<qint64, CompletionDisplayInfo> display;
    display.reserve(qsizetype(ranked.size()));
    for (const SQLCompletionCandidates::Ranked &entry : ranked)
        display.insert(entry.candidate->id, {entry.candidate->label, entry.candidate->detail, entry.candidate->kind});
    std::lock_guard lock(m_stateLock);
    m_state.displayInfoById = std::move(display);
    co_return list;
}
