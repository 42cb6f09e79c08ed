#include "services/history/QueryRedaction.h"

#include <QList>
#include <QRegularExpression>

namespace {

struct Rule {
    const char *pattern;
    const char *replacement; // \1 and \2 stand for the capture groups
};

// Applied in order, each to the output of the ones before. "{literal}" stands for one quoted
// string in any of the engines' forms.
const Rule rules[] = {
    {R"((://[^:]+:)[^@]+(@))", R"(\1[REDACTED]\2)"},
    // The engines' own password clauses: PASSWORD 'x' (roles, user mappings, servers),
    // PASSWORD('x') and OLD_PASSWORD('x'), IDENTIFIED [WITH|VIA plugin] BY|USING|AS 'x' with
    // MariaDB's OR plugin USING 'x', MySQL's REPLACE 'old', and SET PASSWORD [FOR user] = 'x'.
    {R"((\b(?:OLD_)?PASSWORD\s*(?:\(\s*)?){literal})", R"(\1[REDACTED])"},
    {R"((\b(?:IDENTIFIED(?:\s+(?:WITH|VIA)\s+\S+)?\s+(?:BY|USING|AS)|OR\s+\S+\s+USING)\s+){literal})",
     R"(\1[REDACTED])"},
    {R"((\bIDENTIFIED\b[^;]*?\bREPLACE\s+){literal})", R"(\1[REDACTED])"},
    {R"((\bSET\s+PASSWORD\b(?:\s+FOR\s+[^=;]*?)?\s*=\s*){literal})", R"(\1[REDACTED])"},
    // A value already hidden above, as PASSWORD('x') after "=", is left as it is.
    {R"((password\s*[=:]\s*)(?!(?:OLD_)?PASSWORD\s*\()(?:{literal}|[^'";\s]+))", R"(\1[REDACTED])"},
    {R"((pwd\s*[=:]\s*)(?:{literal}|[^'";\s]+))", R"(\1[REDACTED])"},
    {R"((api[_-]?key\s*[=:]\s*)['"]?[a-zA-Z0-9_\-]{16,}['"]?)", R"(\1[REDACTED])"},
    {R"((token\s*[=:]\s*)['"]?[a-zA-Z0-9_\-\.]{16,}['"]?)", R"(\1[REDACTED])"},
    {R"((secret\s*[=:]\s*)['"]?[a-zA-Z0-9_\-]{8,}['"]?)", R"(\1[REDACTED])"},
    {R"((bearer\s+)[a-zA-Z0-9_\-\.]+\b)", R"(\1[REDACTED])"},
    {R"((AKIA)[A-Z0-9]{16})", "[REDACTED_AWS_KEY]"},
    {R"((aws_secret_access_key\s*[=:]\s*)['"]?[a-zA-Z0-9/+=]{40}['"]?)", R"(\1[REDACTED])"},
    {R"((aws_access_key_id\s*[=:]\s*)['"]?[A-Z0-9]{20}['"]?)", R"(\1[REDACTED])"},
    {R"(\b\d{4}[\s\-]?\d{4}[\s\-]?\d{4}[\s\-]?\d{4}\b)", "[REDACTED_CC]"},
    {R"(\b\d{3}[\s\-]?\d{2}[\s\-]?\d{4}\b)", "[REDACTED_SSN]"},
    {R"(-----BEGIN\s+(?:RSA\s+)?PRIVATE\s+KEY-----[\s\S]*?-----END\s+(?:RSA\s+)?PRIVATE\s+KEY-----)",
     "[REDACTED_PRIVATE_KEY]"},
    {R"(\beyJ[A-Za-z0-9_\-]*\.eyJ[A-Za-z0-9_\-]*\.[A-Za-z0-9_\-]*\b)", "[REDACTED_JWT]"},
    {R"((INSERT\s+INTO\s+\S+\s*\([^)]*(?:password|secret|token|api_key|credentials)[^)]*\)\s*VALUES\s*\()[^)]*(\)))",
     R"(\1[REDACTED]\2)"},
    {R"((UPDATE\s+\S+\s+SET\s+(?:password|secret|token|api_key|credentials)\s*=\s*)['"][^'"]+['"])",
     R"(\1'[REDACTED]')"},
};

// A quoted string: '' or \' inside single quotes (E'', N'', X'', U&'' and MySQL's _charset''
// too), the same inside double quotes, or PostgreSQL's $tag$...$tag$. A backslash escapes the
// quote where the engine reads it so; the reading that escapes is tried first, as it ends no
// sooner, and the plain one where it finds no end. Possessive, so a long run of backslashes costs
// no backtracking.
const char *const literalPattern = R"((?:(?:[ENXB]|U&|_\w+)?(?:'(?:[^'\\]|''|\\.)*+'|'(?:[^']|'')*+')|)"
                                   R"("(?:[^"\\]|""|\\.)*+"|"(?:[^"]|"")*+"|)"
                                   R"(\$(?<tag>(?:[A-Za-z_]\w*)?)\$[\s\S]*?\$\k<tag>\$))";

struct CompiledRule {
    QRegularExpression expression;
    QString replacement;
};

// Compiled once: every recorded statement goes through all of them on the main thread.
const QList<CompiledRule> &compiledRules()
{
    static const QList<CompiledRule> compiled = [] {
        QList<CompiledRule> list;
        for (const Rule &rule : rules) {
            const QString pattern =
                QString::fromUtf8(rule.pattern).replace(QLatin1String("{literal}"), QLatin1String(literalPattern));
            QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
            if (expression.isValid())
                list.append({std::move(expression), QString::fromUtf8(rule.replacement)});
        }
        return list;
    }();
    return compiled;
}

} // namespace

RedactedStatement redactStatement(const QString &statement)
{
    RedactedStatement result{statement, false};
    for (const CompiledRule &rule : compiledRules()) {
        QString replaced = result.text;
        replaced.replace(rule.expression, rule.replacement);
        if (replaced != result.text) {
            result.text = replaced;
            result.wasSanitized = true;
        }
    }
    return result;
}

std::optional<QString> tableNameInStatement(const QString &statement)
{
    static const QRegularExpression expressions[] = {
        QRegularExpression(QStringLiteral(R"((?:FROM|INTO|UPDATE|TABLE)\s+[`"']?(\w+)[`"']?)"),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral(R"((?:JOIN)\s+[`"']?(\w+)[`"']?)"), QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression &expression : expressions) {
        const QRegularExpressionMatch match = expression.match(statement);
        if (match.hasMatch())
            return match.captured(1);
    }
    return std::nullopt;
}
