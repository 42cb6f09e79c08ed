#pragma once

#include "drivers/postgres/PostgresValueText.h"

// The texts of dates, times, timestamps and intervals: dates, timestamps and intervals as the
// server writes them (with BC, and a fraction of a second when there is one); a timestamptz in the
// local zone with an ISO 8601 offset (Z, +0530) and a time with six fraction digits, the cell forms
// of this driver. Each is false when the bytes are not one such value.
namespace postgres {

bool appendDate(PgValueText &out, const char *data, int length);
// timestamp (1114) or timestamptz (1184); offsets: none asks the system.
bool appendTimestamp(PgValueText &out, quint32 typeOid, const char *data, int length, PgLocalOffsets *offsets);
bool appendTimeOfDay(PgValueText &out, const char *data, int length);
bool appendTimeWithZone(PgValueText &out, const char *data, int length);
bool appendInterval(PgValueText &out, const char *data, int length);

} // namespace postgres
