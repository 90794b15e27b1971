#pragma once

#include "core/byte_view.h"
#include "link/node_listener.h"

// Reads the node record of a node-discovery answer (an 0x88 frame after its
// frame identifier: command, status, data) and hands it to the listener.
// False (nothing handed on) when it is not a successful ND answer or is cut
// short before the end of the node identifier text.
bool readNodeDiscoveryRecord(const ByteView& response, NodeListener& listener);

// The same for a node-identification frame (0x95, everything after the API
// identifier).
bool readNodeIdentificationRecord(const ByteView& frame, NodeListener& listener);
