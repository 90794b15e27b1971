#pragma once
#include <string>
#include <vector>

// The serial adapters in numbering order: the entries of byIdFolder sorted by
// name, or when that folder does not exist, deviceFolder's ttyUSB* then
// ttyACM* devices by number.  adapterPath uses /dev/serial/by-id and /dev.
std::vector<std::string> listAdapters(const char* byIdFolder, const char* deviceFolder);
