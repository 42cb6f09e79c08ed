#pragma once

#include "ui/editor/language/TokenKind.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class EditorLanguageService;

// A language definition for the editor: token patterns (regular expressions), comment delimiters,
// reserved words and operators, and an optional language service.
struct EditorLanguage {
    QString name;
    bool supportsSquareBrackets = false;
    bool supportsCurlyBrackets = false;
    bool caseInsensitiveReservedIdentifiers = false;
    bool indentationSensitiveScoping = false;
    std::optional<QString> stringPattern;
    std::optional<QString> characterPattern;
    std::optional<QString> numberPattern;
    std::optional<QString> identifierPattern;
    std::optional<QString> operatorPattern;
    std::optional<QString> singleLineComment;
    std::optional<std::pair<QString, QString>> nestedComment;
    QStringList reservedIdentifiers;
    QStringList reservedOperators;
    std::shared_ptr<EditorLanguageService> languageService;

    // Equal names and the same service object (or none on both sides).
    bool operator==(const EditorLanguage &other) const
    {
        return name == other.name && languageService == other.languageService;
    }

    // The text of a bracket or comment-delimiter kind in this language; none where it has none.
    std::optional<QString> lexeme(const TokenKind &kind) const;

    // Plain text: no tokens beyond brackets.
    static EditorLanguage plainText();
    // SQLite's dialect: '...' strings, "..." and `...` names, "--" and "/* */" comments.
    static EditorLanguage sqlite(std::shared_ptr<EditorLanguageService> service = nullptr);
    static EditorLanguage javaScript(std::shared_ptr<EditorLanguageService> service = nullptr);
    static EditorLanguage mongoDB(std::shared_ptr<EditorLanguageService> service = nullptr);
};
