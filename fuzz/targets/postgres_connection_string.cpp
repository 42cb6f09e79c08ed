// The PostgreSQL connection-string parser, its TLS decision and the libpq parameters built from it:
// the parameters, which parse the string again, carry what the parser read.
#include "FuzzSupport.h"

#include "drivers/postgres/PostgreSQLConnectionStringParser.h"

namespace {

void checkParameters(const QString &text, const PostgreSQLParseOptions &options, const PostgreSQLParsedConfig &config,
                     const PostgreSQLTLSDecision &decision)
{
    const PgConnectParams params = PostgreSQLConnectionStringParser::makeClientConfiguration(text, options);
    const QString user = config.user && !config.user->isEmpty() ? *config.user : QStringLiteral("postgres");
    FUZZ_CHECK(params.get("user") == user.toUtf8(), text);
    FUZZ_CHECK(params.get("port") == QByteArray::number(config.port.value_or(5432)), text);
    // Behind a tunnel the host named is the server's, and the address the local end.
    const QString host = params.get("hostaddr") && decision.serverName ? *decision.serverName : *config.host;
    FUZZ_CHECK(params.get("host") == host.toUtf8(), text);
    const std::optional<QByteArray> mode = params.get("sslmode");
    FUZZ_CHECK(mode && (*mode == "disable") == (decision.mode == PostgreSQLTLSDecision::Mode::disabled), text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    for (const bool compat : {false, true}) {
        const PostgreSQLParseOptions options{compat};
        PostgreSQLParsedConfig config;
        try {
            config = PostgreSQLConnectionStringParser::parse(text, options);
        } catch (const PostgreSQLConnectionStringParserError &) {
            continue;
        }
        const PostgreSQLTLSDecision decision = PostgreSQLConnectionStringParser::tlsDecision(config);
        FUZZ_CHECK(decision.mode != PostgreSQLTLSDecision::Mode::disabled
                       || decision.verification == PostgreSQLTLSDecision::Verification::none,
                   text);
        if (config.host && !config.host->isEmpty()) {
            checkParameters(text, options, config, decision);
            continue;
        }
        // No host: the parameters are refused, never built for some default server.
        bool refused = false;
        try {
            (void)PostgreSQLConnectionStringParser::makeClientConfiguration(text, options);
        } catch (const PostgreSQLConnectionStringParserError &) {
            refused = true;
        }
        FUZZ_CHECK(refused, text);
    }
    return 0;
}
