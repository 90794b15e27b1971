#pragma once
#include <string>

#include "cli/record_publisher.h"

// The checks on the words of `watch --mqtt`, each returning the reason a value
// is refused, or "" when it is taken.

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT; the port 1..65535 (1883 when none).
std::string readBrokerAddress(const std::string& text, BrokerSettings& settings);

// A topic prefix: not empty, and no wildcard (+ or #), which a published
// topic may not hold.
std::string checkTopicPrefix(const std::string& prefix);

// --ha-discovery, or --ha-discovery=PREFIX (the prefix only glued, as getopt
// reads an optional value): turns Home Assistant discovery on, under PREFIX
// or "homeassistant".  The prefix: not empty, no wildcard.
std::string readHaDiscovery(bool hasPrefix, const std::string& prefix, BrokerSettings& settings);

// A client id, which is also a level of the availability topic: not empty,
// no wildcard and no '/'.
std::string checkClientId(const std::string& id);

// The password: the first line of the file, its line end (LF or CRLF) taken
// off.  The reason names the file and never holds any of its text.
std::string readPasswordFile(const std::string& path, std::string& password);
