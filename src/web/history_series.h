#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "history/history_reader.h"

// /api/v1/history?turbine=K&from=T&to=T&fields=F,G&step=S (docs/api.md): the
// series of one device of the history, downsampled into buckets of S
// seconds, each bucket with the min, max and mean of its points at the
// bucket's start.  Without step the buckets are as wide as keeps a series
// within kMostHistoryPoints; a step that gives more is refused.  Raw rows
// are read where the history keeps them, its minute averages before that.
inline constexpr int64_t kMostHistoryPoints = 2000;

struct HistorySeriesQuery {
    std::string device;  // "1", "anemometer"
    int64_t from = 0;
    int64_t to = 0;
    std::vector<std::string> fields;
    int64_t step = 0;  // 0: chosen
};

struct HistoryBucket {
    int64_t time = 0;  // the bucket's start
    double min = 0;
    double max = 0;
    double mean = 0;
};

// Reads the query's parameters (from and to as history --from takes them,
// counted from `now`; defaults: the last 24 hours, power_w); the reason
// names the parameter and its value, empty when all were taken.
std::string readHistorySeriesQuery(const std::multimap<std::string, std::string>& parameters,
                                   int64_t now, HistorySeriesQuery& query);

// Sorts points (by time) into buckets of `step` seconds from `from`; points
// that are not numbers are left out.
std::vector<HistoryBucket> bucketPoints(const std::vector<HistoryReader::Point>& points,
                                        int64_t from, int64_t step);

struct HistorySeriesAnswer {
    int status = 200;  // 200, or 404 for a device the history lacks, 500 when reading failed
    std::string body;
};
HistorySeriesAnswer historySeriesJson(HistoryReader& reader, const HistorySeriesQuery& query);
