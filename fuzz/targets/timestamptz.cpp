// The timestamp-with-time-zone text parser (and the time-of-day text it shares the driver with):
// a parsed instant printed in UTC reads back as the same instant.
#include "FuzzSupport.h"

#include "drivers/postgres/PostgresTimeOfDayValue.h"
#include "drivers/postgres/PostgresTimestampTZ.h"

#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = fuzzText(data, size);
    try {
        const qint64 micros = postgres::parseTimestampTZMicroseconds(text);
        const QDateTime instant = postgres::parseTimestampTZ(text);
        FUZZ_CHECK(instant.isValid() && std::abs(instant.toMSecsSinceEpoch() * 1000 - micros) < 1000, text);
        const qint64 wholeSeconds = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(wholeSeconds, QTimeZone::utc());
        if (utc.date().year() >= 1 && utc.date().year() <= 9999) {
            const QString printed = utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('.')
                + QStringLiteral("%1").arg(micros - wholeSeconds * 1000000, 6, 10, QLatin1Char('0')) + QStringLiteral("+00");
            FUZZ_CHECK(postgres::parseTimestampTZMicroseconds(printed) == micros, text + QStringLiteral(" -> ") + printed);
        }
    } catch (const TimestampTZError &error) {
        FUZZ_CHECK(error.kind == TimestampTZError::Kind::invalidPostgreSQLFormat, text);
    }

    if (const std::optional<PostgresTimeOfDayValue> time = PostgresTimeOfDayValue::fromText(text)) {
        FUZZ_CHECK(time->microseconds() >= 0 && time->microseconds() < 86400LL * 1000000, text);
        const std::optional<PostgresTimeOfDayValue> again = PostgresTimeOfDayValue::fromText(time->description());
        FUZZ_CHECK(again == time, text + QStringLiteral(" -> ") + time->description());
    }
    return 0;
}
