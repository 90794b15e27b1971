#pragma once
#include <memory>
#include <string>

#include "web/site_snapshot.h"
#include "web/web_settings.h"

// The HTTP server of the monitor (docs/web.md, docs/api.md): the page at /,
// the API v1 under /api/v1/, the event stream /events and /metrics, all
// read-only (GET and HEAD; any other method gets 405).
//
// It serves on threads of its own: an accept thread and a pool of
// settings.plainThreads + settings.streamCap, so that with every event stream
// open (each holds a thread for its life) plain requests still have
// plainThreads.  A stream beyond the cap gets 503.  Each connection carries
// one request, so a browser's idle keep-alive never holds a thread.  What the
// threads share with the poll loop is the board alone (copies of it); the
// history is read through a read-only connection of the server's own, opened
// on first use.
class SiteWebServer {
  public:
    virtual ~SiteWebServer() = default;
    // The port listened on (the one the system chose for port 0).
    virtual int port() const = 0;
    // http://ADDR:PORT, the address as bound ([...] around IPv6).
    virtual std::string url() const = 0;
};

// Reads the password file when one is set (cli/broker_words.h's rules: a
// regular file, its first line; an empty one is refused), binds the address
// and starts serving.  Null when it could not: `reason` then names the
// address or the file.  A bound address that is not loopback and that
// --listen gave as a host name rather than an address writes one warning
// line on standard error.  `historyPath` empty: /api/v1/history answers 404.
// Destroying the server ends every stream, stops the threads and closes the
// socket; the board must outlive it.
std::unique_ptr<SiteWebServer> startSiteWebServer(const WebSettings& settings,
                                                  const SnapshotBoard& board,
                                                  std::string historyPath, std::string& reason);
