/*
 * Builds completion candidates and ranks them against the typed word. Each candidate is prepared
 * once with a collation key, a hashed id and scoring buffers, so that ranking a long list repeats
 * none of this work. rank scores the candidates with fuzzyScore, orders them and keeps the best,
 * and items turns the result into editor items. Ranked entries point to the caller's candidates,
 * which must therefore outlive both steps.
 */
#include "ui/sqleditor/completion/SQLCompletionCandidates.h"

#include "drivers/sql/SQLQuoting.h"

#include <QCollator>

#include <algorithm>
#include <limits>

// Decodes to whole code points, so a surrogate pair counts as one character. Both arrays have the
// same length and share indexes, which fuzzyScore relies on; for that reason lowercasing is one to
// one and limited to A-Z. The mask records which characters occur: bits 0-25 for letters, 26-35
// for digits, 36 for the underscore. "a_1" sets bits 0, 36 and 27. Other characters set no bit.
ScoringBuffers ScoringBuffers::make(const QString &text)
{
    ScoringBuffers buffers;
    const QList<uint> scalars = text.toUcs4();
    buffers.scalars.assign(scalars.cbegin(), scalars.cend());
    buffers.scalarsLower.reserve(buffers.scalars.size());
    for (char32_t c : buffers.scalars) {
        const char32_t lower = (c >= U'A' && c <= U'Z') ? c + 32 : c;
        buffers.scalarsLower.push_back(lower);
        if (lower >= U'a' && lower <= U'z')
            buffers.mask |= quint64(1) << (lower - U'a');
        else if (lower >= U'0' && lower <= U'9')
            buffers.mask |= quint64(1) << (26 + lower - U'0');
        else if (lower == U'_')
            buffers.mask |= quint64(1) << 36;
    }
    return buffers;
}

namespace SQLCompletionCandidates {

namespace {

// Marks a position no match has reached. It is tested before any arithmetic and lies far enough
// above the smallest qint64 that small penalties could not overflow it.
constexpr qint64 sentinel = -(qint64(1) << 62);

// One collator per thread, so no instance is shared between threads. They are all set up alike,
// which the sort keys need to be comparable with each other.
const QCollator &labelCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// The id and the sort key are computed before key and label are moved from; swapping those lines
// would hash or collate an empty string. The scored text is separate from the label because a
// table label may carry a schema.
CompletionCandidate make(QString key, QString label, QString filterText, QString insertText,
                         CompletionCandidate::Kind kind, std::optional<QString> detail, const QString &scored)
{
    CompletionCandidate candidate;
    candidate.id = identityHash(key);
    candidate.key = std::move(key);
    candidate.labelKey = std::make_shared<QCollatorSortKey>(labelCollator().sortKey(label));
    candidate.label = std::move(label);
    candidate.filterText = std::move(filterText);
    candidate.insertText = std::move(insertText);
    candidate.kind = kind;
    candidate.detail = std::move(detail);
    candidate.scoring = ScoringBuffers::make(scored);
    return candidate;
}

// Turns "BASE TABLE" into "Base Table". Empty parts from repeated spaces are kept, so the join
// restores the spacing.
QString capitalisedWords(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

// Breaks ties between equal scores; the lower number comes first.
int kindPriority(CompletionCandidate::Kind kind)
{
    switch (kind) {
    case CompletionCandidate::Kind::column:
        return 0;
    case CompletionCandidate::Kind::keyword:
        return 1;
    case CompletionCandidate::Kind::function:
        return 2;
    case CompletionCandidate::Kind::table:
        return 3;
    case CompletionCandidate::Kind::info:
        break;
    }
    return 4;
}

// Tested on the character before a position, to tell whether a word starts there.
bool isWordBoundary(char32_t lowered)
{
    return lowered == U' ' || lowered == U'-' || lowered == U'.' || lowered == U'/' || lowered == U'_';
}

} // namespace

// The same key gives the same id in each request, which lets displayInfo find an entry by id. For
// "a" the result is 5381 * 33 + 97 = 177670. The arithmetic is unsigned so that overflow on long
// keys wraps in a defined way; the cast can make an id negative.
qint64 identityHash(const QString &key)
{
    quint64 h = 5381;
    for (uint c : key.toUcs4())
        h = h * 33 + c;
    return qint64(h);
}

// The key prefix keeps a keyword's id input apart from that of a function or column with the same
// spelling.
std::vector<CompletionCandidate> keywords(const QStringList &words)
{
    std::vector<CompletionCandidate> result;
    result.reserve(words.size());
    for (const QString &word : words)
        result.push_back(make(QStringLiteral("keyword:") + word, word, word, word, CompletionCandidate::Kind::keyword,
                              QStringLiteral("SQL keyword"), word));
    return result;
}

std::vector<CompletionCandidate> functions(const QStringList &names)
{
    std::vector<CompletionCandidate> result;
    result.reserve(names.size());
    for (const QString &name : names)
        result.push_back(make(QStringLiteral("function:") + name, name, name, name, CompletionCandidate::Kind::function,
                              QStringLiteral("SQL function"), name));
    return result;
}

namespace {

// A schema is written out when it differs from the default one, or when no default is known. With
// default public, a table in sales becomes sales.orders, while one in public stays orders. The
// comparison is case-sensitive.
bool isQualified(const TableSummary &table, const std::optional<QString> &defaultSchema, bool qualify)
{
    return qualify && table.schema && !table.schema->isEmpty() && (!defaultSchema || *table.schema != *defaultSchema);
}

// Schema and name go through writtenName separately, so the dot between them stays outside any
// quoting. For a routine such as "add(int, int)" just "add" is passed and the argument part is
// appended unchanged. A table with a parenthesis in its name is passed whole.
QString insertedTableText(const TableSummary &table, const std::optional<QString> &defaultSchema, bool qualify,
                          DatabaseType engine)
{
    QString name = sql::writtenName(table.name, engine);
    // A routine is listed as "name(arguments)": only the name is an identifier.
    if (const qsizetype open = table.name.indexOf(QLatin1Char('('));
        open > 0 && (table.type == QLatin1String("function") || table.type == QLatin1String("procedure")))
        name = sql::writtenName(table.name.left(open), engine) + table.name.mid(open);
    if (isQualified(table, defaultSchema, qualify))
        return sql::writtenName(*table.schema, engine) + QLatin1Char('.') + name;
    return name;
}

} // namespace

// Display form of the name, without the engine's quoting; the text to insert comes from
// insertedTableText.
QString qualifiedLabel(const TableSummary &table, const std::optional<QString> &defaultSchema, bool qualify)
{
    return isQualified(table, defaultSchema, qualify) ? *table.schema + QLatin1Char('.') + table.name : table.name;
}

// The key includes the schema, so tables of the same name in two schemas differ:
// "table:sales:orders" and, without a schema, "table:_default:orders". Filtering and scoring use
// the bare name, so "ord" matches at the start of orders even where the label reads sales.orders.
std::vector<CompletionCandidate> tables(const QList<TableSummary> &tables, const std::optional<QString> &defaultSchema,
                                        bool qualify, DatabaseType engine)
{
    std::vector<CompletionCandidate> result;
    result.reserve(tables.size());
    for (const TableSummary &table : tables) {
        result.push_back(make(QStringLiteral("table:") + table.schema.value_or(QStringLiteral("_default")) +
                                  QLatin1Char(':') + table.name,
                              qualifiedLabel(table, defaultSchema, qualify), table.name,
                              insertedTableText(table, defaultSchema, qualify, engine), CompletionCandidate::Kind::table,
                              capitalisedWords(table.type), table.name));
    }
    return result;
}

// The key holds the column name alone, so columns of the same name in different tables share an
// id. The detail prefers formatType and falls back to dataType.
std::vector<CompletionCandidate> columns(const QList<DatabaseSchemaInfo> &columns, DatabaseType engine)
{
    std::vector<CompletionCandidate> result;
    result.reserve(columns.size());
    for (const DatabaseSchemaInfo &column : columns)
        result.push_back(make(QStringLiteral("column:") + column.columnName, column.columnName, column.columnName,
                              sql::writtenName(column.columnName, engine), CompletionCandidate::Kind::column,
                              column.formatType.isEmpty() ? column.dataType : column.formatType, column.columnName));
    return result;
}

// Finds the query's characters in order within the candidate, with gaps allowed, and scores the
// match; no value if that is impossible. Row i holds, for each position j, a score for query
// characters 0 to i matched by position j, and run counts the adjacent matches ending there. For
// "us" in "users", u scores 2 * 30 + 16 + 3 = 79 and s adds 16 + 3 for the match and 16 for
// adjacency, which gives 114.
std::optional<qint64> fuzzyScore(const ScoringBuffers &candidate, const ScoringBuffers &query)
{
    const size_t m = candidate.scalars.size();
    const size_t n = query.scalars.size();
    if (n == 0 || m < n)
        return std::nullopt;
    // Two rolling rows: row i needs only row i - 1.
    thread_local std::vector<qint64> bonus, previousScore, previousRun, score, run;
    bonus.assign(m, 0);
    for (size_t j = 0; j < m; ++j) {
        if (j == 0) {
            bonus[j] = 30;
        } else if (isWordBoundary(candidate.scalarsLower[j - 1])) {
            bonus[j] = 30;
        } else {
            const char32_t before = candidate.scalars[j - 1];
            const char32_t at = candidate.scalars[j];
            bonus[j] = (before >= U'a' && before <= U'z' && at >= U'A' && at <= U'Z') ? 24 : 0;
        }
    }
    score.assign(m, sentinel);
    run.assign(m, 0);
    bool reached = false;
    for (size_t j = 0; j < m; ++j) {
        if (candidate.scalarsLower[j] == query.scalarsLower[0]) {
            // The first query character counts its position bonus twice, which favours candidates
            // where the match begins at a word start.
            score[j] = 2 * bonus[j] + 16 + (candidate.scalars[j] == query.scalars[0] ? 3 : 0);
            run[j] = 1;
        }
        if (j >= 1 && score[j - 1] > sentinel) {
            const qint64 gap = score[j - 1] + (run[j - 1] >= 1 ? -3 : -1);
            // Carrying a score over an unmatched character costs 3 right after a match and 1 for
            // each further one. On a tie the match at j stays, and with it its run.
            if (gap > score[j]) {
                score[j] = gap;
                run[j] = 0;
            }
        }
        reached = reached || score[j] > sentinel;
    }
    if (!reached)
        return std::nullopt;
    for (size_t i = 1; i < n; ++i) {
        // The finished row becomes the previous one; the swapped-in row still holds old values and
        // has to be refilled.
        previousScore.swap(score);
        previousRun.swap(run);
        score.assign(m, sentinel);
        run.assign(m, 0);
        reached = false;
        // Matching i + 1 characters needs at least i + 1 positions, so earlier ones cannot
        // succeed. Since i is at least 1, this also keeps j - 1 in range.
        for (size_t j = i; j < m; ++j) {
            if (candidate.scalarsLower[j] == query.scalarsLower[i] && previousScore[j - 1] > sentinel) {
                score[j] = previousScore[j - 1] + 16 + bonus[j] + (candidate.scalars[j] == query.scalars[i] ? 3 : 0) +
                           (previousRun[j - 1] >= 1 ? 16 : 0);
                run[j] = previousRun[j - 1] + 1;
            }
            if (j > i && score[j - 1] > sentinel) {
                const qint64 gap = score[j - 1] + (run[j - 1] >= 1 ? -3 : -1);
                if (gap > score[j]) {
                    score[j] = gap;
                    run[j] = 0;
                }
            }
            reached = reached || score[j] > sentinel;
        }
        if (!reached)
            return std::nullopt;
    }
    // Taking the best over all positions means that characters after the last match cost no gap
    // penalty.
    const qint64 best = *std::max_element(score.cbegin(), score.cend());
    if (best <= sentinel)
        return std::nullopt;
    // Slightly favours shorter names: 10 surplus characters cost 2, and up to 4 cost nothing.
    return best - qint64(m - n) / 5;
}

// Scores each candidate and returns the best in order. Candidates that do not match are not
// dropped but pushed down by 1000, so they can still fill the list. With an empty prefix the
// scores are just the kind bonus, and order falls to kind and label.
std::vector<Ranked> rank(const std::vector<const CompletionCandidate *> &candidates, const QString &prefix,
                         std::optional<CompletionCandidate::Kind> preferredKind)
{
    const QString query = prefix.trimmed();
    const std::optional<ScoringBuffers> queryBuffers =
        query.isEmpty() ? std::nullopt : std::optional<ScoringBuffers>(ScoringBuffers::make(query));
    struct Entry {
        Ranked ranked;
        size_t order;
    };
    std::vector<Entry> entries;
    entries.reserve(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        const CompletionCandidate *candidate = candidates[i];
        // The bonus applies to misses too: a preferred one scores -940, another -1000. A preferred
        // table users for "us" gets 60 + 114 = 174.
        const qint64 base = preferredKind && candidate->kind == *preferredKind ? 60 : 0;
        qint64 score = base;
        if (queryBuffers) {
            // Cheap rejection before the costly scoring: "usx" needs the bit for x, which "users"
            // lacks. Characters without a bit pass this test and are settled by fuzzyScore.
            if ((queryBuffers->mask & ~candidate->scoring.mask) != 0) {
                score = base - 1000;
            } else {
                const std::optional<qint64> fuzzy = fuzzyScore(candidate->scoring, *queryBuffers);
                score = fuzzy ? base + *fuzzy : base - 1000;
            }
        }
        entries.push_back({{candidate, score}, i});
    }
    // The original order as the last key makes this the stable order, kept to the best 50.
    const auto before = [](const Entry &a, const Entry &b) {
        if (a.ranked.score != b.ranked.score)
            return a.ranked.score > b.ranked.score;
        const int ka = kindPriority(a.ranked.candidate->kind);
        const int kb = kindPriority(b.ranked.candidate->kind);
        if (ka != kb)
            return ka < kb;
        // Uses the prepared keys, as collating the labels anew in each comparison would be slow.
        // Labels that differ only in case compare equal and keep their input order.
        const int labels = a.ranked.candidate->labelKey->compare(*b.ranked.candidate->labelKey);
        if (labels != 0)
            return labels < 0;
        return a.order < b.order;
    };
    const size_t kept = std::min<size_t>(entries.size(), 50);
    std::partial_sort(entries.begin(), entries.begin() + qsizetype(kept), entries.end(), before);
    std::vector<Ranked> result;
    result.reserve(kept);
    for (size_t i = 0; i < kept; ++i)
        result.push_back(entries[i].ranked);
    return result;
}

// Expects its input in final order: the first item is preselected, and all items replace the same
// range, the typed word.
std::vector<CompletionItem> items(const std::vector<Ranked> &ranked, CharacterRange insertRange)
{
    std::vector<CompletionItem> result;
    result.reserve(ranked.size());
    for (size_t r = 0; r < ranked.size(); ++r) {
        const CompletionCandidate &candidate = *ranked[r].candidate;
        CompletionItem item;
        item.id = candidate.id;
        item.selected = r == 0;
        // The zero-padded position makes a plain text sort keep the ranking: "0002-" comes before
        // "0010-", while unpadded "10" would sort before "2". The label is appended after arg has
        // run, so a percent sign in it is left alone.
        item.sortText = QStringLiteral("%1-").arg(r, 4, 10, QLatin1Char('0')) + candidate.label.toLower();
        item.filterText = candidate.filterText;
        item.insertText = candidate.insertText;
        item.insertRange = insertRange;
        // Nothing is left to load later, so refining yields no replacement. The lambda captures
        // nothing, so its coroutine does not depend on the item's lifetime.
        item.refine = []() -> QCoro::Task<std::optional<CompletionItem>> { co_return std::nullopt; };
        result.push_back(std::move(item));
    }
    return result;
}

} // namespace SQLCompletionCandidates
