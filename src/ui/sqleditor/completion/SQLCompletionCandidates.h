#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"
#include "ui/editor/language/EditorLanguageService.h"

#include <QCollatorSortKey>
#include <QString>

#include <optional>
#include <vector>

// The scored text of a candidate: its scalars, ASCII-lowered scalars and the set of letters,
// digits and "_" it holds (bits 0-25 a-z, 26-35 0-9, 36 "_").
struct ScoringBuffers {
    std::vector<char32_t> scalars;
    std::vector<char32_t> scalarsLower;
    quint64 mask = 0;

    static ScoringBuffers make(const QString &text);
};

struct TableSummary {
    QString name;
    std::optional<QString> schema;
    QString type;
};

struct CompletionCandidate {
    using Kind = CompletionDisplayInfo::Kind;
    qint64 id = 0;
    QString key;
    QString label;
    QString filterText;
    QString insertText;
    Kind kind = Kind::keyword;
    std::optional<QString> detail;
    ScoringBuffers scoring;
    // The label's collation key (case-insensitive, the user's locale), for the final tie-break.
    std::shared_ptr<const QCollatorSortKey> labelKey;
};

namespace SQLCompletionCandidates {

// h = 5381, h = h * 33 + scalar, over the key's Unicode scalars, wrapping in 64 bits.
qint64 identityHash(const QString &key);

std::vector<CompletionCandidate> keywords(const QStringList &words);
std::vector<CompletionCandidate> functions(const QStringList &names);
// Labels carry the schema when qualify is on and the entry's schema is not the default one. Labels
// show names as the catalog spells them; the inserted text writes each name as the engine reads it
// back unchanged (quoted where a bare word would fold, be a keyword or not be a name at all).
std::vector<CompletionCandidate> tables(const QList<TableSummary> &tables, const std::optional<QString> &defaultSchema,
                                        bool qualify, DatabaseType engine);
std::vector<CompletionCandidate> columns(const QList<DatabaseSchemaInfo> &columns, DatabaseType engine);
QString qualifiedLabel(const TableSummary &table, const std::optional<QString> &defaultSchema, bool qualify);

// The fuzzy subsequence score of the query against the candidate; none when it does not match.
std::optional<qint64> fuzzyScore(const ScoringBuffers &candidate, const ScoringBuffers &query);

struct Ranked {
    const CompletionCandidate *candidate;
    qint64 score;
};
// The best 50 by score, then kind (column, keyword, function, table, info), then label.
std::vector<Ranked> rank(const std::vector<const CompletionCandidate *> &candidates, const QString &prefix,
                         std::optional<CompletionCandidate::Kind> preferredKind);

// Editor items in rank order, with "0007-orders" sort texts, the first selected.
std::vector<CompletionItem> items(const std::vector<Ranked> &ranked, CharacterRange insertRange);

} // namespace SQLCompletionCandidates
