#pragma once
#include <string>
#include <vector>

#include "plot/logged_series.h"

// Whether the file begins as every SQLite database does ("SQLite format 3"
// and a zero byte): plot then reads it as a production history rather than
// as a watch CSV log.  False for a file that cannot be read, which the CSV
// reading then names.
bool startsAsSqliteFile(const std::string& path);

// The series of a production history (docs/history.md) for the fields, as a
// watch log gives them: per field one series per device, a point per round
// (a minute's mean where only the minute averages are kept), none where the
// poll failed or the value is missing.  Refused as a log is: a file that is
// no history, a field the history does not hold, no rows, no value of a
// field in any row, a value that is not a number (the field and the time).
LoggedSeriesReading readHistorySeries(const std::string& path,
                                      const std::vector<std::string>& fields);
