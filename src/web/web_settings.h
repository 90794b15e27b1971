#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class CommandArgs;

// What the monitor's web words ask of the HTTP server (docs/web.md):
//   --listen [ADDR:]PORT       serve the page and the API there; alone,
//                              127.0.0.1:8080; PORT or :PORT alone, loopback
//   --http-password-file FILE  ask for HTTP basic auth with the first line of
//                              FILE as the password (any user name)
//   --wind-per-count M/S       the anemometer's calibration: m/s per count
// The monitor forwards its words to takeWebWord and hands the settings to
// startSiteWebServer (web/site_web_server.h).
struct WebSettings {
    bool enabled = false;  // --listen was given
    std::string host = "127.0.0.1";
    bool hostNamed = false;     // --listen named the address (not the loopback default)
    uint16_t port = 8080;       // 0: a free port the system picks (the tests)
    std::string passwordFile;   // empty: no basic auth
    double windPerCount = 0.1;  // m/s per count of the anemometer
    // Below: the server's own sizes, settings for the tests and the benchmark.
    int heartbeatMs = 15000;  // a comment on every event stream this often
    int streamCap = 32;       // event-stream clients at once; one more gets 503
    int plainThreads = 4;     // threads beyond the streams', for every other request
    // Seconds since 1970 for data ages and relative times; null: the host's clock.
    int64_t (*clock)() = nullptr;
};

// The words a handler lists in its help, in this order.
struct WebWord {
    const char* word;
    const char* value;  // what follows it ("" for none)
    const char* help;
};
inline constexpr WebWord kWebWords[] = {
    {"--listen", "[ADDR:]PORT",
     "serve the site page and the HTTP API v1 (alone: 127.0.0.1:8080; PORT alone: loopback)"},
    {"--http-password-file", "FILE",
     "ask for HTTP basic auth, the password the first line of FILE"},
    {"--wind-per-count", "M/S", "wind speed of one anemometer count, m/s (default 0.1)"},
};

// The address of --listen: empty (the default), PORT, :PORT, ADDR:PORT or
// [IPV6]:PORT, the port 0..65535 (0 only where a test asks for any).  The
// reason names the value; empty when taken.
std::string readListenAddress(std::string_view text, WebSettings& settings);
// A calibration: a finite number above 0 and at most 100 m/s a count.
std::string readWindPerCount(std::string_view text, WebSettings& settings);

// When the next word is one of kWebWords, takes it and its value into
// settings and says so; `reason` is then empty, or why the value is refused.
// Nothing is taken from a word that is not ours.  --listen takes the next
// word as its address unless that begins with "--" or is none.
bool takeWebWord(CommandArgs& args, WebSettings& settings, std::string& reason);
