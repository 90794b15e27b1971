#pragma once
#include <cstdint>

#include "protocol/exchange_result.h"

// The setpoint requests, each built in a packet of its own with service 10, the
// next sequence number and targetTurbine as address.  Each is one transaction
// under the session's retry policy and says what became of it.

// Table words a table read keeps: t, len and up to 100 elements, so a full
// table reaches the record.
constexpr int kSetpointAnswerWords = 102;

// 0x5824: the table-read answer as 16-bit words (t, len, elements) widened to
// 32 bits; `stored` says how many were stored (at most maxWords).  From an
// inverter that does not return sequence numbers two answers in a row must
// agree (at most four reads; else Unconfirmed).
ExchangeResult readSetpointTable(int table, uint32_t* words, int maxWords, int& stored);
// 0x5812: table, index, value; the value travels as its low 16 bits.
ExchangeResult setSetpointElement(int table, int index, int value);
// 0x0221: the serial number (turbine id) as two words, low word first.
ExchangeResult setInverterSerial(int serial);
// 0x5822 with the defaults guard word.
ExchangeResult restoreSetpointDefaults();
// 0x5823, header only: the inverter computes its setpoint CRCs.
ExchangeResult calculateSetpointCrcs();
// 0x5820 with the record guard word and 1.
ExchangeResult recordSetpoints();
// Element 0 of the table, or -1 when the read fails or the answer holds no
// element 0.
int readFirstSetpoint(int table);
