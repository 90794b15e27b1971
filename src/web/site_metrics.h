#pragma once
#include <cstdint>
#include <string>

#include "web/site_snapshot.h"

// /metrics: the snapshot in Prometheus's text exposition format 0.0.4
// (docs/api.md lists every metric).  Each metric has its HELP and TYPE lines
// before its samples; a turbine's samples carry the labels turbine (its
// inverter address) and node (k); label values are escaped as the format
// says (\\, \" and \n).  A field a record lacks or holds as null gives no
// sample.
std::string siteMetricsText(const SiteSnapshot& snapshot, int64_t now);

// A label value as the format writes it between its quotes.
std::string escapedLabelValue(const std::string& value);
