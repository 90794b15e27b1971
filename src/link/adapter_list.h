#pragma once
#include <string>
#include <vector>

// The serial adapters in numbering order: the entries of byIdFolder sorted by
// name, or when that folder does not exist, deviceFolder's ttyUSB* then
// ttyACM* devices by number.  adapterPath uses /dev/serial/by-id and /dev.
std::vector<std::string> listAdapters(const char* byIdFolder, const char* deviceFolder);

// The entry of byIdFolder that names the same character device as `path`
// (the first in name order; the entries are links that udev keeps pointing at
// the adapter of that maker and serial number), or `path` itself when none
// does, when it is in that folder already, or when it is no character
// device.  Connect uses /dev/serial/by-id.
std::string byIdNameOf(const std::string& path, const char* byIdFolder);
