#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "protocol/exchange_result.h"
#include "protocol/session.h"
#include "protocol/target.h"

// The setpoint requests, each built in a packet of its own with service 10, the
// next sequence number and the target's turbine as address.  Each is one
// transaction under the target's retry policy and says what became of it.

// Table words a table read keeps: t, len and up to 100 elements, so a full
// table reaches the record.
constexpr int kSetpointAnswerWords = 102;

// 0x5824: the table-read answer as 16-bit words (t, len, elements) widened to
// 32 bits; `stored` says how many were stored (at most maxWords).  From an
// inverter that does not return sequence numbers two answers in a row must
// agree (at most four reads; else Unconfirmed).
ExchangeResult readSetpointTable(Session& session, const Target& target, int table, uint32_t* words,
                                 int maxWords, int& stored);
// 0x5812: table, index, value; the value travels as its low 16 bits.
ExchangeResult setSetpointElement(Session& session, const Target& target, int table, int index,
                                  int value);
// One element of a table to write.
struct ElementWrite {
    int table = 0;
    int index = 0;
    int value = 0;
};

// What became of a run of element writes: how many went through, and the
// write that failed (written < the count asked for).
struct ElementWrites {
    size_t written = 0;
    ExchangeResult failure;
};

// Writes the elements in order, 100 ms apart (the inverter needs the time to
// store each one), until one fails; `afterEach` is called after every element
// written.  Once the run is interrupted the next write fails as Interrupted
// without sending anything.
ElementWrites writeSetpointElements(Session& session, const Target& target,
                                    const std::vector<ElementWrite>& writes,
                                    const std::function<void()>& afterEach = nullptr);

// 0x0221: the serial number (turbine id) as two words, low word first.
ExchangeResult setInverterSerial(Session& session, const Target& target, int serial);
// 0x5822 with the defaults guard word.
ExchangeResult restoreSetpointDefaults(Session& session, const Target& target);
// 0x5823, header only: the inverter computes its setpoint CRCs.
ExchangeResult calculateSetpointCrcs(Session& session, const Target& target);
// 0x5820 with the record guard word and 1.
ExchangeResult recordSetpoints(Session& session, const Target& target);
// Element 0 of the table, or -1 when the read fails or the answer holds no
// element 0.
int readFirstSetpoint(Session& session, const Target& target, int table);
