#include "services/history/QueryRedaction.h"

#include <QList>
#include <QRegularExpression>

namespace {

struct Rule {
    const char *pattern;
    const char *replacement; // \1 and \2 stand for the capture groups
};

// Applied in order, each to the output of the ones before.
const Rule rules[] = {
    {R"((://[^:]+:)[^@]+(@))", R"(\1[REDACTED]\2)"},
    {R"((password\s*[=:]\s*)['"]?[^'";\s]+['"]?)", R"(\1[REDACTED])"},
    {R"((pwd\s*[=:]\s*)['"]?[^'";\s]+['"]?)", R"(\1[REDACTED])"},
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
            QRegularExpression expression(QString::fromUtf8(rule.pattern), QRegularExpression::CaseInsensitiveOption);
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
