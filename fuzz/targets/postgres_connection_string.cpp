// The PostgreSQL connection-string parser, its TLS decision and the libpq parameters built from it.
#include "FuzzSupport.h"

#include "drivers/postgres/PostgreSQLConnectionStringParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    for (const bool compat : {false, true}) {
        const PostgreSQLParseOptions options{compat};
        try {
            const PostgreSQLParsedConfig config = PostgreSQLConnectionStringParser::parse(text, options);
            FUZZ_CHECK(PostgreSQLConnectionStringParser::parse(text, options) == config, text);
            const PostgreSQLTLSDecision decision = PostgreSQLConnectionStringParser::tlsDecision(config);
            FUZZ_CHECK(decision.mode != PostgreSQLTLSDecision::Mode::disabled
                           || decision.verification == PostgreSQLTLSDecision::Verification::none,
                       text);
            const PgConnectParams params = PostgreSQLConnectionStringParser::makeClientConfiguration(text, options);
            FUZZ_CHECK(params.get("host").has_value() && params.get("sslmode").has_value(), text);
        } catch (const PostgreSQLConnectionStringParserError &) {
        }
    }
    return 0;
}
