/*
 * Plays the table side of an inverter from ten in-memory tables: writes change what later reads
 * return, and a running write count picks the requests to drop or to acknowledge without storing.
 */
#include "table_inverter.h"

#include <algorithm>

FakeReply TableInverter::answer(const SeenRequest& request) {
    FakeReply response;
    switch (request.code) {
        case 0x5824: {
            const uint16_t id = request.word(0);
            if (id >= 10) return FakeReply::none();
            // A table of eight ones at id 3 answers 3, 8 and then the eight elements.
            response.addWord(id).addWord(static_cast<uint16_t>(tables[id].size()));
            for (uint16_t w : tables[id]) response.addWord(w);
            return response;
        }
        case 0x5812: {
            // Counted before the checks, so refused and out-of-range writes use up a number too.
            ++writes;
            const bool refused =
                std::find(failWrites.begin(), failWrites.end(), writes) != failWrites.end();
            const uint16_t id = request.word(0);
            const uint16_t index = request.word(1);
            if (refused || id >= 10 || index >= tables[id].size()) return FakeReply::none();
            if (std::find(lostWrites.begin(), lostWrites.end(), writes) != lostWrites.end())
                return response;
            tables[id][index] = request.word(2);
            return response;
        }
        default:
            return response;
    }
}
