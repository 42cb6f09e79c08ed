/*
 * Builds the descriptions of plain text, SQLite, JavaScript and the MongoDB shell: patterns for
 * strings, numbers and identifiers, comment marks, bracket support, and lists of reserved words
 * and operators. Each factory starts from a default EditorLanguage and sets what it needs, so a
 * member it does not touch keeps its default. JavaScript and MongoDB share a number pattern put
 * together from the digit fragments below, while SQLite has its own. lexeme() goes from a token
 * kind back to the text that writes it, using the comment marks the factories have set.
 */
#include "ui/editor/language/EditorLanguage.h"

namespace {

// A digit, then any underscores after it, repeated: 1_000 matches whole, but a run cannot begin
// with an underscore. The groups are non-capturing, so the fragments add no capture numbers to a
// pattern they are built into.
const QString decimalDigits = QStringLiteral("(?:[0-9]_*)+");
const QString hexadecimalDigits = QStringLiteral("(?:[0-9A-Fa-f]_*)+");
// Must stay below decimalDigits, since namespace-scope objects in one source file are initialised
// in the order they are defined. Matches e5 and E-10, but not an e without digits.
const QString exponent = QStringLiteral("[eE](?:[+-])?") + decimalDigits;

// The number literal shared by JavaScript and the MongoDB shell.
QString scriptNumberPattern()
{
    // Alternation takes the first branch that fits, so the longer forms stand before plain digits:
    // 12.5e3 matches as digits, dot, digits and exponent, where a plain-digits branch placed first
    // would stop after 12. The hexadecimal branch has to come before plain digits too, or 0x1F
    // would end at 0. A dot needs digits after it, so in "1." only the 1 matches.
    return QStringLiteral("-?(?:0[xX]") + hexadecimalDigits + QStringLiteral("|\\.") + decimalDigits
           + QStringLiteral("(?:") + exponent + QStringLiteral(")?|") + decimalDigits + QStringLiteral("\\.")
           + decimalDigits + QStringLiteral("(?:") + exponent + QStringLiteral(")?|") + decimalDigits + exponent
           + QStringLiteral("|") + decimalDigits + QStringLiteral(")");
}

// The words are in upper case only; sqlite() sets the case-insensitive flag alongside them.
QStringList sqliteKeywords()
{
    return {
        "ABORT", "ACTION", "ADD", "AFTER", "ALL", "ALTER", "ALWAYS", "ANALYZE", "AND", "AS", "ASC", "ATTACH",
        "AUTOINCREMENT", "BEFORE", "BEGIN", "BETWEEN", "BY", "CASCADE", "CASE", "CAST", "CHECK", "COLLATE",
        "COLUMN", "COMMIT", "CONFLICT", "CONSTRAINT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE",
        "CURRENT_TIME", "CURRENT_TIMESTAMP", "DATABASE", "DEFAULT", "DEFERRABLE", "DEFERRED", "DELETE", "DESC",
        "DETACH", "DISTINCT", "DO", "DROP", "EACH", "ELSE", "END", "ESCAPE", "EXCEPT", "EXCLUDE", "EXCLUSIVE",
        "EXISTS", "EXPLAIN", "FAIL", "FILTER", "FIRST", "FOLLOWING", "FOR", "FOREIGN", "FROM", "FULL",
        "GENERATED", "GLOB", "GROUP", "GROUPS", "HAVING", "IF", "IGNORE", "IMMEDIATE", "IN", "INDEX", "INDEXED",
        "INITIALLY", "INNER", "INSERT", "INSTEAD", "INTERSECT", "INTO", "IS", "ISNULL", "JOIN", "KEY", "LAST",
        "LEFT", "LIKE", "LIMIT", "MATCH", "MATERIALIZED", "NATURAL", "NO", "NOT", "NOTHING", "NOTNULL", "NULL",
        "NULLS", "OF", "OFFSET", "ON", "OR", "ORDER", "OTHERS", "OUTER", "OVER", "PARTITION", "PLAN", "PRAGMA",
        "PRECEDING", "PRIMARY", "QUERY", "RAISE", "RANGE", "RECURSIVE", "REFERENCES", "REGEXP", "REINDEX",
        "RELEASE", "RENAME", "REPLACE", "RESTRICT", "RETURNING", "RIGHT", "ROLLBACK", "ROW", "ROWS", "SAVEPOINT",
        "SELECT", "SET", "TABLE", "TEMP", "TEMPORARY", "THEN", "TIES", "TO", "TRANSACTION", "TRIGGER", "UNBOUNDED",
        "UNION", "UNIQUE", "UPDATE", "USING", "VACUUM", "VALUES", "VIEW", "VIRTUAL", "WHEN", "WHERE", "WINDOW",
        "WITH", "WITHOUT",
    };
}

// Operators are listed without their leading dollar sign, so $and appears as "and". The groups
// overlap: slice, addToSet and count, among others, occur more than once, so the size of the list
// is not the number of distinct words.
QStringList mongoDBWords()
{
    return {
        // query operators
        "and", "or", "not", "nor", "eq", "gt", "gte", "in", "lt", "lte", "ne", "nin", "exists", "type", "expr",
        "jsonSchema", "mod", "regex", "where", "geoIntersects", "geoWithin", "near", "nearSphere", "all",
        "elemMatch", "size", "bitsAllClear", "bitsAllSet", "bitsAnyClear", "bitsAnySet", "slice", "meta",
        "comment", "rand",
        // update operators
        "currentDate", "inc", "min", "max", "mul", "rename", "set", "setOnInsert", "unset", "addToSet", "pop",
        "pull", "push", "pullAll", "each", "position", "sort", "slice",
        // aggregation operators
        "abs", "accumulator", "acos", "acosh", "add", "addToSet", "allElementsTrue", "and", "anyElementTrue",
        "arrayElemAt", "arrayToObject", "asin", "asinh", "atan", "atan2", "atanh", "avg", "binarySize",
        "bsonSize", "ceil", "cmp", "concat", "concatArrays", "cond", "convert", "cos", "cosh", "count", "dateAdd",
        "dateDiff", "dateFromParts", "dateFromString", "dateSubtract", "dateToParts", "dateToString",
        "dayOfMonth", "dayOfWeek", "dayOfYear", "degreesToRadians", "divide", "documentNumber", "exp", "filter",
        "first", "floor", "function", "getField", "hour", "ifNull", "indexOfArray", "indexOfBytes", "indexOfCP",
        "isArray", "isNumber", "isoDayOfWeek", "isoWeek", "isoWeekYear", "last", "let", "literal", "ln", "log",
        "log10", "map", "max", "mergeObjects", "meta", "min", "millisecond", "minute", "mod", "month", "multiply",
        "natural", "objectToArray", "pow", "push", "radiansToDegrees", "rand", "range", "reduce", "regexFind",
        "regexFindAll", "regexMatch", "replaceAll", "replaceOne", "reverseArray", "round", "second",
        "setDifference", "setEquals", "setIntersection", "setIsSubset", "setUnion", "sin", "sinh", "size",
        "slice", "split", "sqrt", "stdDevPop", "stdDevSamp", "strLenBytes", "strLenCP", "strcasecmp", "substr",
        "substring", "subtract", "sum", "switch", "tan", "tanh", "toBool", "toDate", "toDecimal", "toDouble",
        "toInt", "toLong", "toObjectId", "toString", "toLower", "toUpper", "trim", "trunc", "type", "week",
        "year", "zip",
        // collection methods
        "find", "findOne", "insertOne", "insertMany", "updateOne", "updateMany", "deleteOne", "deleteMany",
        "aggregate", "count", "distinct", "bulkWrite", "listCollections", "createCollection", "createIndex",
        "dropIndex", "dropCollection", "dropDatabase", "explain", "collStats", "dbStats", "validate",
        // shell words
        "db", "use", "show", "it", "help", "rs", "sh", "admin", "config", "local",
        // value constructors
        "ObjectId", "ISODate", "NumberLong", "NumberDecimal", "NumberInt", "BinData", "UUID", "MD5", "BSON",
        "DBRef", "Timestamp",
    };
}

} // namespace

// Gives the fixed text of a bracket or comment mark, and nothing for other kinds. Brackets are
// answered without a look at the supports flags, so SQLite gives "{" too, although sqlite() does
// not turn curly brackets on.
std::optional<QString> EditorLanguage::lexeme(const TokenKind &kind) const
{
    switch (kind.kind) {
    case TokenKind::Case::roundBracketOpen: return QStringLiteral("(");
    case TokenKind::Case::roundBracketClose: return QStringLiteral(")");
    case TokenKind::Case::squareBracketOpen: return QStringLiteral("[");
    case TokenKind::Case::squareBracketClose: return QStringLiteral("]");
    case TokenKind::Case::curlyBracketOpen: return QStringLiteral("{");
    case TokenKind::Case::curlyBracketClose: return QStringLiteral("}");
    case TokenKind::Case::singleLineComment: return singleLineComment;
    case TokenKind::Case::nestedCommentOpen:
        // The explicit optional gives both arms of the conditional a common type; a bare QString
        // and std::nullopt have none.
        return nestedComment ? std::optional<QString>(nestedComment->first) : std::nullopt;
    case TokenKind::Case::nestedCommentClose:
        return nestedComment ? std::optional<QString>(nestedComment->second) : std::nullopt;
    default: return std::nullopt;
    }
}

// Sets only the name; patterns, word lists and the language service stay at their defaults.
EditorLanguage EditorLanguage::plainText()
{
    EditorLanguage language;
    language.name = QStringLiteral("Text");
    return language;
}

EditorLanguage EditorLanguage::sqlite(std::shared_ptr<EditorLanguageService> service)
{
    EditorLanguage language;
    language.name = QStringLiteral("SQLite");
    language.supportsSquareBrackets = true;
    language.caseInsensitiveReservedIdentifiers = true;
    // A doubled quote stays inside the literal and a backslash has no special meaning: in 'it''s'
    // the middle pair is taken by the second branch and the last quote closes the literal.
    language.stringPattern = QStringLiteral("'(?:[^']|'')*'");
    // Takes 1., .5 and 2.5e-3, with no sign of its own. Hexadecimal comes first, as otherwise 0x1F
    // would match only its 0.
    language.numberPattern = QStringLiteral(
        "(?:0[xX][0-9A-Fa-f]+|(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)");
    // Plain names, and names quoted with double quotes or backticks (doubled quote inside).
    language.identifierPattern = QStringLiteral(
        "[A-Za-z_\\x{80}-\\x{10FFFF}][A-Za-z0-9_$\\x{80}-\\x{10FFFF}]*|\"(?:[^\"]|\"\")*\"|`(?:[^`]|``)*`");
    language.singleLineComment = QStringLiteral("--");
    language.nestedComment = std::make_pair(QStringLiteral("/*"), QStringLiteral("*/"));
    language.reservedIdentifiers = sqliteKeywords();
    language.reservedOperators = {"||", "->>", "->", "*", "/", "%", "+", "-", "<<", ">>", "&", "|", "<", "<=", ">",
                                  ">=", "=", "==", "!=", "<>", "~", ",", ";", ".", "?"};
    // The parameter is this function's own shared_ptr, so moving it passes its share of ownership
    // on without another reference count change.
    language.languageService = std::move(service);
    return language;
}

EditorLanguage EditorLanguage::javaScript(std::shared_ptr<EditorLanguageService> service)
{
    EditorLanguage language;
    language.name = QStringLiteral("JavaScript");
    language.supportsSquareBrackets = true;
    language.supportsCurlyBrackets = true;
    // The escape branch comes before the general one because [^"] also accepts a backslash: in
    // "a\"b" the pair \" is taken together and the literal runs on to the last quote. Line breaks
    // are accepted inside the quotes.
    language.stringPattern = QStringLiteral(R"("(?:\\"|[^"])*"|'(?:\\'|[^'])*')");
    language.numberPattern = scriptNumberPattern();
    language.identifierPattern = QStringLiteral("[a-zA-Z_$][a-zA-Z0-9_$]*");
    language.singleLineComment = QStringLiteral("//");
    language.nestedComment = std::make_pair(QStringLiteral("/*"), QStringLiteral("*/"));
    language.reservedIdentifiers = {
        "true", "false", "null", "undefined", "const", "let", "var", "function", "class", "if", "else", "for",
        "while", "do", "switch", "case", "break", "continue", "return", "throw", "try", "catch", "finally",
        "export", "default", "import", "from", "async", "await", "new", "this", "typeof", "instanceof", "in",
        "of", "delete", "void", "yield", "super", "extends", "static",
    };
    language.reservedOperators = {"===", "!==", "==", "!=", ">=", "<=", ">", "<", "&&", "||", "!", "=>", "...",
                                  "+=", "-=", "*=", "/=", "+", "-", "*", "/", "%", "=", ":", ",", "?"};
    language.languageService = std::move(service);
    return language;
}

EditorLanguage EditorLanguage::mongoDB(std::shared_ptr<EditorLanguageService> service)
{
    EditorLanguage language;
    language.name = QStringLiteral("MongoDB");
    language.supportsSquareBrackets = true;
    language.supportsCurlyBrackets = true;
    // The possessive *+ gives back nothing it has taken, so an escaped quote cannot be reread as
    // the closing one: "a\" with no further quote does not match.
    language.stringPattern = QStringLiteral(R"("(?:\\"|[^"])*+"|'(?:\\'|[^'])*+')");
    language.numberPattern = scriptNumberPattern();
    // Digits are missing from the first class, so a name cannot start with one. The dollar sign is
    // an ordinary name character, which makes $set a single name.
    const QString name = QStringLiteral("[a-zA-Z_$\\x{80}-\\x{10FFFF}][a-zA-Z_$\\x{80}-\\x{10FFFF}0-9]*");
    // A name, a dotted path of names, or a quoted run (line breaks included).
    language.identifierPattern = QStringLiteral("(?:") + name + QStringLiteral("|") + name + QStringLiteral("(?:\\.")
                                 + name + QStringLiteral(")+|\"[\\s\\S]+\"|'[\\s\\S]+')");
    language.singleLineComment = QStringLiteral("//");
    language.nestedComment = std::make_pair(QStringLiteral("/*"), QStringLiteral("*/"));
    language.reservedIdentifiers = mongoDBWords();
    language.reservedOperators = {":", "==", "!=", ">", ">=", "<", "<=", "&&", "||", "!", "+",
                                  "-", "*", "/", "%", "[]", "[:]", ".", "[]", "$", "$$"};
    language.languageService = std::move(service);
    return language;
}
