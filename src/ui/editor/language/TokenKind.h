/*
 * Defines the kinds a token can have, the token itself with its range, and the comment depth at
 * which tokenising starts. A flavour refines a kind with what a language service knows, and
 * counterpart links the two sides of a bracket or comment delimiter. All the structs are values
 * that compare member by member.
 */
#pragma once

#include "ui/editor/language/CharacterRange.h"

#include <optional>

enum class TypeKind { classType, enumType, interfaceType, structType, otherType };

// What a language service knows about an identifier or operator beyond the tokeniser.
struct SemanticFlavour {
    enum class Case { type, module, parameter, typeParameter, variable, property, enumCase, function, method, macro, modifier };
    Case kind = Case::variable;
    TypeKind typeKind = TypeKind::otherType; // only for Case::type

    bool operator==(const SemanticFlavour &) const = default;
};

struct TokenKind {
    enum class Case {
        identifier,
        operatorToken,
        roundBracketOpen,
        roundBracketClose,
        squareBracketOpen,
        squareBracketClose,
        curlyBracketOpen,
        curlyBracketClose,
        string,
        character,
        number,
        singleLineComment,
        nestedCommentOpen,
        nestedCommentClose,
        // EditorTokeniser gives reserved words and operators the kinds keyword and symbol, so
        // isIdentifierOrOperator is false for them.
        keyword,
        symbol,
        regularExpression,
    };
    Case kind = Case::identifier;
    std::optional<SemanticFlavour> flavour; // identifiers and operators only

    TokenKind() = default;
    // Not explicit on purpose of use: a bare Case converts to a TokenKind without flavour, which
    // the tokeniser relies on when it adds tokens.
    TokenKind(Case kind, std::optional<SemanticFlavour> flavour = std::nullopt) : kind(kind), flavour(flavour) {}
    // The flavour takes part, so an identifier with a flavour differs from a bare one. Compare the
    // kind members to ignore it.
    bool operator==(const TokenKind &) const = default;

    bool isIdentifierOrOperator() const { return kind == Case::identifier || kind == Case::operatorToken; }
    bool isOpening() const
    {
        return kind == Case::roundBracketOpen || kind == Case::squareBracketOpen || kind == Case::curlyBracketOpen
               || kind == Case::nestedCommentOpen;
    }
    // The matching closing kind of an opening bracket or comment delimiter, and the reverse.
    std::optional<TokenKind> counterpart() const
    {
        // The result never carries a flavour. A single-line comment has no closing kind and gives
        // none.
        switch (kind) {
        case Case::roundBracketOpen: return TokenKind(Case::roundBracketClose);
        case Case::roundBracketClose: return TokenKind(Case::roundBracketOpen);
        case Case::squareBracketOpen: return TokenKind(Case::squareBracketClose);
        case Case::squareBracketClose: return TokenKind(Case::squareBracketOpen);
        case Case::curlyBracketOpen: return TokenKind(Case::curlyBracketClose);
        case Case::curlyBracketClose: return TokenKind(Case::curlyBracketOpen);
        case Case::nestedCommentOpen: return TokenKind(Case::nestedCommentClose);
        case Case::nestedCommentClose: return TokenKind(Case::nestedCommentOpen);
        default: return std::nullopt;
        }
    }
};

struct EditorToken {
    TokenKind kind;
    CharacterRange range;
    bool operator==(const EditorToken &) const = default;
};

// Where tokenising starts: in code (depth 0) or inside nested comments of the given depth.
struct TokeniserState {
    qint64 commentDepth = 0;
    static TokeniserState code() { return {}; }
    static TokeniserState nestedComment(qint64 depth) { return {depth}; }
    bool operator==(const TokeniserState &) const = default;
};
