// The date and time texts the driver judges before the server reads them: a timestamp with time
// zone or a date is bound as the server's own text or refused with its error, never changed on the
// way (a text holding a NUL, which no PostgreSQL text holds, is refused first); and the time-of-day
// text reads back as the same time.
#include "FuzzSupport.h"

#include "drivers/postgres/PostgresParameterBinding.h"
#include "drivers/postgres/PostgresTimeOfDayValue.h"
#include "drivers/postgres/PostgresTimestampTZ.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    if (text.contains(QChar(0))) {
        for (const quint32 type : {1184u, 1082u}) {
            try {
                postgres::bindValueFromText(QVariant(text), QStringLiteral("c"), type);
                FUZZ_CHECK(false, text);
            } catch (const DatabaseError &error) {
                FUZZ_CHECK(error.message == postgres::nulInText(QStringLiteral("c")).message, text + QStringLiteral(": ") + error.message);
            }
        }
        return 0;
    }
    try {
        const std::optional<PgParam> param = postgres::bindValueFromText(QVariant(text), QStringLiteral("c"), 1184);
        FUZZ_CHECK(param ? param->typeOid == 1184 && !param->binary && param->bytes == text.toUtf8() : text.isEmpty(), text);
    } catch (const TimestampTZError &error) {
        FUZZ_CHECK(error.kind == TimestampTZError::Kind::invalidPostgreSQLFormat, text);
    }

    try {
        const std::optional<PgParam> param = postgres::bindValueFromText(QVariant(text), QStringLiteral("c"), 1082);
        static const QRegularExpression readHere(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
        const QString bound = param ? QString::fromUtf8(param->bytes) : QString();
        FUZZ_CHECK(param ? param->typeOid == 1082 && (bound == text || readHere.match(bound).hasMatch())
                         : text.isEmpty(),
                   text + QStringLiteral(" -> ") + bound);
    } catch (const DatabaseError &error) {
        FUZZ_CHECK(error.message == QStringLiteral("Unable to parse date string ") + text, text);
    }

    if (const std::optional<PostgresTimeOfDayValue> time = PostgresTimeOfDayValue::fromText(text)) {
        FUZZ_CHECK(time->microseconds() >= 0 && time->microseconds() < 86400LL * 1000000, text);
        const std::optional<PostgresTimeOfDayValue> again = PostgresTimeOfDayValue::fromText(time->description());
        FUZZ_CHECK(again == time, text + QStringLiteral(" -> ") + time->description());
    }
    return 0;
}
