/*
 * Declares the SQL formatter together with the tables that turn its enums into option words. A
 * call to format passes its settings through optionsText, and the resulting script runs in the
 * global made by the constructor. The object holds only a reference to the engine and a global id,
 * both set at construction.
 */
#pragma once

#include "platform/RawValueEnum.h"
#include "services/formatters/ScriptEngine.h"

#include <QString>

// Pretty-prints SQL with the sql-formatter library; any failure gives the text back unchanged.
// Safe to call from any thread: the library runs on its script engine's own thread.
class SQLFormatter {
public:
    // An enumerator's text from the table below becomes the language option, so a new dialect
    // needs an entry there and a name the library accepts.
    enum class Dialect {
        sqlite,
        postgresql,
        mysql,
        mariadb,
        bigquery,
        redshift,
        spark,
        snowflake,
        tsql,
        plsql,
        transactsql,
        hive,
        n1ql,
        db2,
        singlestoredb
    };
    // One type serves keywords, data types and functions, and each of the three can be set
    // separately.
    enum class CaseOption { preserve, upper, lower };

    static inline const QString resourcePath = QStringLiteral(":/formatters/sql-formatter.min.js");

    // The library read from that file (tests load a missing one) into a global of the engine,
    // which outlives the formatter.
    SQLFormatter(ScriptEngine &engine, const QString &libraryPath);

    // Blocks the calling thread until the engine has answered or the engine's default timeout has
    // ended the script.
    QString format(const QString &text, Dialect dialect, int tabWidth = 2, bool useTabs = false,
                   CaseOption keywordCase = CaseOption::upper, CaseOption dataTypeCase = CaseOption::upper,
                   CaseOption functionCase = CaseOption::upper, int linesBetweenQueries = 1) const;

    // Builds the JavaScript object literal from its arguments alone, without the engine. For
    // example, a tabWidth of 4 with useTabs false yields "tabWidth: 4" and "useTabs: false".
    static QString optionsText(Dialect dialect, int tabWidth, bool useTabs, CaseOption keywordCase,
                               CaseOption dataTypeCase, CaseOption functionCase, int linesBetweenQueries);

private:
    ScriptEngine &m_engine;
    // Stays -1 when the engine could not start; evaluating in it then gives none and format
    // returns its input.
    ScriptEngine::GlobalId m_jsContext = -1;
};

// Has to follow the class, since it names the nested enum, and to come before code that uses the
// table.
template <>
struct EnumRawValues<SQLFormatter::Dialect> {
    using D = SQLFormatter::Dialect;
    static constexpr std::array table{
        std::pair{D::sqlite, std::string_view{"sqlite"}},       std::pair{D::postgresql, std::string_view{"postgresql"}},
        std::pair{D::mysql, std::string_view{"mysql"}},         std::pair{D::mariadb, std::string_view{"mariadb"}},
        std::pair{D::bigquery, std::string_view{"bigquery"}},   std::pair{D::redshift, std::string_view{"redshift"}},
        std::pair{D::spark, std::string_view{"spark"}},         std::pair{D::snowflake, std::string_view{"snowflake"}},
        std::pair{D::tsql, std::string_view{"tsql"}},           std::pair{D::plsql, std::string_view{"plsql"}},
        std::pair{D::transactsql, std::string_view{"transactsql"}}, std::pair{D::hive, std::string_view{"hive"}},
        std::pair{D::n1ql, std::string_view{"n1ql"}},           std::pair{D::db2, std::string_view{"db2"}},
        std::pair{D::singlestoredb, std::string_view{"singlestoredb"}}};
};

template <>
struct EnumRawValues<SQLFormatter::CaseOption> {
    using C = SQLFormatter::CaseOption;
    // These words reach the script in quotes: upper becomes 'upper' in the options literal.
    static constexpr std::array table{std::pair{C::preserve, std::string_view{"preserve"}},
                                      std::pair{C::upper, std::string_view{"upper"}},
                                      std::pair{C::lower, std::string_view{"lower"}}};
};
