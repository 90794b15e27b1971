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
//
// With `expected` modules (the site as the module cache knows it), a round
// ends a short grace after the last of them has answered, and no further
// round follows once every one has: a command over a known site does not
// wait out discovery's whole time.  A module new to the site that answers
// late may then be missed; zls, or a run with --discover (which passes none),
// finds it.
bool discoverSiteNodes(RadioLink& link, std::vector<SiteNode>& out,
                       const std::vector<RadioAddress>& expected = {});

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
