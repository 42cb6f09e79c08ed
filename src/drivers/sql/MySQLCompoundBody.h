#pragma once

#include <QChar>
#include <QStringView>

#include <vector>

// Follows the code of one MySQL statement, token by token, to tell whether a semicolon ends it or
// stands inside a compound body: the BEGIN ... END of CREATE PROCEDURE, FUNCTION, TRIGGER or EVENT
// (and ALTER EVENT ... DO), or one of MariaDB's blocks outside a routine (BEGIN NOT ATOMIC, IF,
// CASE, LOOP, WHILE, REPEAT, FOR), with nested blocks, labels and handlers.
// It reads the code the way the server's grammar places these words: IF, CASE, REPEAT and FOR open
// a block only where a statement starts (elsewhere they are the IF() and REPEAT() functions, a CASE
// expression, IF EXISTS or FOR UPDATE), and END closes one where a statement starts, a CASE
// expression, or REPEAT's UNTIL condition.
class MySQLCompoundBody {
public:
    // A word of code: a keyword or an unquoted name.
    void word(QStringView text);
    // A name between backquotes.
    void quotedName();
    // A quoted string or a number.
    void literal();
    // Any other character of code but a semicolon.
    void symbol(QChar c);
    // A semicolon of code: true when it ends the statement (the reader then starts on the next
    // one), false when it stands inside a body.
    bool semicolon();

private:
    enum class Phase {
        start,              // no token yet
        plain,              // a statement without a compound body
        pendingBegin,       // BEGIN opened the statement: a transaction unless NOT ATOMIC follows
        definition,         // CREATE or ALTER, before the kind of object
        routineParameters,  // CREATE PROCEDURE or FUNCTION, before its parameters end
        routineHeader,      // after the parameters: return type and characteristics, then the body
        triggerHeader,      // CREATE TRIGGER, before FOR EACH ROW
        triggerOrder,       // after FOR EACH ROW: FOLLOWS or PRECEDES another trigger, or the body
        triggerOrderName,   // the trigger FOLLOWS or PRECEDES names
        eventHeader,        // CREATE or ALTER EVENT, before DO
        bodyStart,          // the next token is the first of the body
        body,               // inside the body's statements
    };
    enum class Kind { beginEnd, ifStatement, caseStatement, caseExpression, loop, whileLoop, repeatLoop, forLoop };
    struct Block {
        Kind kind;
        // REPEAT's UNTIL was read: its condition ends at END REPEAT.
        bool untilRead = false;
    };
    // DECLARE ... HANDLER FOR condition[, condition...] statement
    enum class Handler { none, expectingFor, expectingCondition, afterSqlstate, afterNot, afterCondition };

    // The words the reader acts on, each with its role.
    enum class Word;
    enum class Token { word, quotedName, literal, symbol };

    static Word wordOf(QStringView text);
    // The words that open a block where a statement starts.
    static bool opensBlock(Word word);

    void reset();
    void enterBody();
    // The first word of a routine's, trigger's or event's body, or of a statement outside one.
    void firstBodyWord(Word word);
    void bodyWord(Word word);
    void statementStartWord(Word word);
    // A token of the body that is no word: a quoted name, a literal or a symbol.
    void bodyOther(Token token, QChar symbol);
    void closeBlock();
    // Whether the handler's condition list took the token; when the list has ended, the handler's
    // statement starts at the token.
    bool handlerTakes(Token token, Word word, QChar symbol);

    Phase m_phase = Phase::start;
    std::vector<Block> m_blocks;
    // The next token starts a statement of the body.
    bool m_statementStart = false;
    // The last token was a word that may be a label, if ":" follows.
    bool m_labelCandidate = false;
    // END just closed a block: IF, CASE, LOOP... naming its kind may follow.
    bool m_justEnded = false;
    // BEGIN just opened a block: NOT ATOMIC may follow.
    bool m_afterBegin = false;
    // A "." or "@" came before: the next word is a name, never a keyword.
    bool m_nameFollows = false;
    // The statement being read is a DECLARE.
    bool m_declaring = false;
    Handler m_handler = Handler::none;
    // ALTER, not CREATE, opened the definition.
    bool m_altering = false;
    int m_parenthesisDepth = 0;
    // The header's last word was CHARACTER or RETURNS (SET names a character set or a type then),
    // or EACH (before ROW).
    bool m_setIsAType = false;
    bool m_afterEach = false;
};
