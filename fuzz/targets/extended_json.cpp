// The Extended JSON parser and printer: what parses prints as text that parses to the same
// document, and prints the same again.
#include "FuzzSupport.h"

#include "drivers/mongodb/ExtendedJSON.h"

namespace {

QString hexOf(const bson_t *document)
{
    // The length is passed explicitly because BSON holds zero bytes, at which a plain C string
    // would end.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bson_get_data(document)), document->len).toHex());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    BsonDocument parsed;
    try {
        parsed = ExtendedJSON::decodeDocument(bytes);
    } catch (const DecodingError &error) {
        // Refusing the input is a fine outcome, as long as the error says something.
        FUZZ_CHECK(!error.description().isEmpty(), QString::fromUtf8(bytes));
        return 0;
    }
    // BSON_VALIDATE_NONE checks the structure only, leaving out the optional checks such as those
    // on UTF-8 and key names.
    FUZZ_CHECK(parsed && bson_validate(parsed.get(), BSON_VALIDATE_NONE, nullptr), QString::fromUtf8(bytes));
    const QString printed = ExtendedJSON::formatDocument(parsed.get());
    BsonDocument again;
    try {
        again = ExtendedJSON::parseDocument(printed);
    } catch (const DecodingError &error) {
        fuzzCheckFailed("printed text parses", __FILE__, __LINE__, printed + QStringLiteral("\n  ") + error.description());
    }
    // bson_equal compares the encoded bytes, so field order and number types count: a 1 stored as
    // int32 and read back as int64 fails, which is why both documents are shown in hex.
    FUZZ_CHECK(bson_equal(parsed.get(), again.get()),
               printed + QStringLiteral("\n  ") + hexOf(parsed.get()) + QStringLiteral("\n  ") + hexOf(again.get()));
    // The two documents are already known to be equal, so a difference here means the printer gave
    // two texts for the same bytes.
    FUZZ_CHECK(ExtendedJSON::formatDocument(again.get()) == printed, printed);
    return 0;
}
