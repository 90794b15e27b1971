#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_args.h"
#include "cli/record_publisher.h"
#include "history/history_retention.h"
#include "web/web_settings.h"

// The words of `monitor` (docs/monitor-service.md):
//   monitor [-n SECONDS] [--count N] [--history FILE] [--keep-raw DAYS]
//           [--link-every N] [--events-every N] [--no-anemometer]
//           [--mqtt HOST[:PORT] [--topic PREFIX] [--user NAME --password-file FILE]
//            [--client-id ID] [--ha-discovery[=PREFIX]]]
// A value may follow its word, be glued to -n (-n5) or follow '=' (--count=3),
// as getopt reads them and as watch takes them.
struct MonitorRequest {
    double intervalSeconds = 10;
    long rounds = 0;          // 0: until SIGTERM or SIGINT
    std::string historyPath;  // empty: the default file (history/history_path.h)
    HistoryRetention retention;
    long linkEvery = 60;     // link figures every this many rounds; 0: never
    long eventsEvery = 6;    // new inverter events every this many rounds; 0: never
    bool anemometer = true;  // poll the anemometer when the site has one
    // --mqtt and its words; the password is read from its file later.
    bool mqtt = false;
    BrokerSettings broker;
    std::string passwordPath;
    // --listen and its words: the site page and the HTTP API (docs/web.md).
    WebSettings web;
};

// Reads the words; the reason of the first one refused, or "" when all were taken.
std::string readMonitorRequest(CommandArgs& args, MonitorRequest& request);

// The words' summary of the refusal of an unknown word and of help.
inline constexpr char kMonitorWords[] =
    "[-n SECONDS] [--count N] [--history FILE] [--keep-raw DAYS] [--link-every N] "
    "[--events-every N] [--no-anemometer] [--mqtt HOST[:PORT] [--topic PREFIX] "
    "[--user NAME --password-file FILE] [--client-id ID] [--ha-discovery[=PREFIX]]] "
    "[--listen [ADDR:]PORT [--http-password-file FILE] [--wind-per-count M/S]]";
