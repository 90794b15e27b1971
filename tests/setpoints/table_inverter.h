#pragma once
#include <vector>

#include "support/scripted_inverter_site.h"

// The setpoint side of an inverter: tables of 16-bit words that answer the
// table read and take element writes, and plain answers for the other
// setpoint requests.  Element writes whose number (from 1) is listed in
// failWrites, or that fall outside a table, go unanswered; those listed in
// lostWrites are answered but not stored.
struct TableInverter {
    std::vector<uint16_t> tables[10];
    std::vector<int> failWrites;
    std::vector<int> lostWrites;
    int writes = 0;

    // Answers the setpoint codes; other codes get an empty reply.
    FakeReply answer(const SeenRequest& request);
};
