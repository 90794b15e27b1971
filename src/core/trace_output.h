#pragma once
#include <cstdint>

#include "core/byte_view.h"

// Prints traced bytes as two-digit lower-case hex without separators and a
// line end, the form of every traffic trace.  Withheld bytes are not shown:
// the exchange carries a firmware constant (a guard word in the request or a
// confirmation in the reply), and those values are never printed.  A
// placeholder line with the byte count stands in.
void traceBytes(const ByteView& bytes, bool withheld = false);

// Open for the whole exchange of a request that carries or expects a firmware
// constant: counts itself into `depth` (the radio link's), whose traces are
// withheld while it is above 0.  Scopes nest.
class WithheldTrace {
  public:
    explicit WithheldTrace(int& depth) : depth(depth) { ++depth; }
    ~WithheldTrace() { --depth; }
    WithheldTrace(const WithheldTrace&) = delete;
    WithheldTrace& operator=(const WithheldTrace&) = delete;

  private:
    int& depth;
};
