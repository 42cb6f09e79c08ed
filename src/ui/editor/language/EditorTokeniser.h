#pragma once

#include "ui/editor/language/EditorLanguage.h"
#include "ui/editor/language/TokenKind.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <optional>
#include <vector>

// Cuts text into tokens for one language. At each position it tries, in order: the single-line
// comment, the nested-comment delimiters (only these inside a comment), brackets, then the string,
// character, number, identifier and operator patterns anchored there. A reserved identifier is a
// keyword; the longest reserved operator at a position is a symbol.
class EditorTokeniser {
public:
    // None when a pattern of the language does not compile.
    static std::optional<EditorTokeniser> make(const EditorLanguage &language);

    // Tokens of text in order, ranges relative to its start.
    std::vector<EditorToken> tokenise(QStringView text, TokeniserState state) const;

private:
    struct Pattern {
        QRegularExpression expression;
        TokenKind::Case kind;
        std::array<bool, 128> canStartWith{}; // ASCII first characters that may begin a match
    };
    static bool matchesAt(QStringView text, qsizetype position, const QString &literal);
    bool isReservedIdentifier(QStringView word) const;

    EditorLanguage m_language;
    std::vector<Pattern> m_patterns;
    QSet<QString> m_reservedIdentifiers;
    QStringList m_reservedOperators; // longest first
    // Indices of the reserved operators by their first character, in the same order.
    std::array<std::vector<qsizetype>, 128> m_operatorsByFirstCharacter;
    std::vector<qsizetype> m_otherOperators;
};
