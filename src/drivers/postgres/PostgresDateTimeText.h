#pragma once

#include "drivers/postgres/PostgresValueText.h"

// The texts of dates, times, timestamps and intervals. Dates and timestamps keep the cell forms of
// this driver (a timestamptz in the local zone with an ISO 8601 offset); times and intervals are
// written as the server writes them. Each is false when the bytes are not one such value.
namespace postgres {

bool appendDate(PgValueText &out, const char *data, int length);
// timestamp (1114) or timestamptz (1184); offsets: none asks the system.
bool appendTimestamp(PgValueText &out, quint32 typeOid, const char *data, int length, PgLocalOffsets *offsets);
bool appendTimeOfDay(PgValueText &out, const char *data, int length);
bool appendTimeWithZone(PgValueText &out, const char *data, int length);
bool appendInterval(PgValueText &out, const char *data, int length);

} // namespace postgres
