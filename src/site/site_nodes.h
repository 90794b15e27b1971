#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "link/radio_address.h"
#include "link/radio_link.h"

// The radio modules of the site as node discovery finds them.
struct SiteNode {
    std::string name;  // the node identifier: TURBINE-2, ANEMOMETER, ...
    RadioAddress radio;
    uint32_t deviceType = 0;
};

// Node discovery asked at least twice, since an answer may be lost, and again
// (up to four rounds) while a round finds a node the earlier ones missed; a
// node counts when any round heard it, once.  False when the local radio
// module did not take the first request.
bool discoverSiteNodes(RadioLink& link, std::vector<SiteNode>& out);

// The module whose node identifier is exactly `name` (as zls prints it,
// without the quotes), found by node discovery; the reason when none is.
struct NamedNode {
    bool found = false;
    RadioAddress radio;
    std::string reason;
};
NamedNode findNodeNamed(RadioLink& link, const std::string& name);

// Whether a radio target text is a node's name rather than an address: it
// holds a letter that is no hex digit (TURBINE-2, ANEMOMETER).  Every other
// text is read as an address.
bool isNodeNameText(const char* text);
