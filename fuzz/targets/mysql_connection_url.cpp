// The MySQL connection-URL parser.
#include "FuzzSupport.h"

#include "drivers/mysql/MySQLConnectionURL.h"

// Accepts two outcomes for a text, a result that passes the checks or a ConnectionURLParserError
// with a description; an unrelated exception escapes and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    try {
        const ParsedConnectionURL parsed = parseMySQLConnectionURL(text);
        FUZZ_CHECK(parsed.port >= 1 && parsed.port <= 65535, text);
        FUZZ_CHECK(!parsed.hostname.isEmpty() && !parsed.username.isEmpty(), text);
        // No password must come back as an absent optional; a present but empty one fails.
        FUZZ_CHECK(!parsed.password || !parsed.password->isEmpty(), text);
    } catch (const ConnectionURLParserError &error) {
        FUZZ_CHECK(!error.description().isEmpty(), text);
    }
    return 0;
}
