#pragma once
#include <cstdint>

// Process-wide run-time settings that steer every exchange.  Plain values,
// single-threaded; the program entry and the settings command change them.
extern uint32_t verbosity;       // nonzero: progress and diagnostic messages
extern uint32_t traceBits;       // which traffic is printed, see kTrace*
extern uint32_t timeout;         // answer time-out in milliseconds
extern uint32_t retries;         // attempts per transaction
extern uint32_t sequenceNumber;  // next request sequence number (low 6 bits used)
extern uint32_t targetTurbine;   // address of the turbine requests go to

constexpr uint32_t kTraceReceived = 0x01;  // bytes received after each wait
constexpr uint32_t kTraceRequest = 0x02;   // each inverter request before sending
constexpr uint32_t kTraceFrames = 0x04;    // radio frames of each exchange
constexpr uint32_t kTraceSent = 0x08;      // every frame written to the adapter
constexpr uint32_t kTraceReply = 0x100;    // the reply packet received

constexpr uint32_t kDefaultTimeoutMs = 1800;
constexpr uint32_t kDefaultRetries = 4;

// An inverter packet carries its address in three bytes: a larger turbine
// number would silently reach the turbine its low 24 bits name.
constexpr int64_t kLargestTurbineNumber = 0xFFFFFF;

// Makes n the target turbine when it is one (0 to kLargestTurbineNumber);
// otherwise says so on standard error and leaves the target as it is.
bool setTargetTurbine(int64_t n);
// Called after every change setTargetTurbine makes; the program entry
// installs the choice of the turbine's radio module there, nothing else does.
using TargetTurbineObserver = void (*)();
void observeTargetTurbine(TargetTurbineObserver observer);

// The sequence number a fresh process starts with: the low six bits of the
// calendar time in seconds.
uint32_t initialSequenceNumber();

// Puts every setting back to its start value (tests use it between cases).
void resetSettings();
