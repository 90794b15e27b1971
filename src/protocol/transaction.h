#pragma once
#include <cstdint>

#include "core/byte_buffer.h"
#include "protocol/inverter_request.h"

// Sends the request until a reply of kind 0x80 with the same code arrives, up
// to `tries` attempts with a fresh sequence number and security code each;
// tries 0 sends once and only waits for the transmit status.
bool runTransaction(InverterRequest& request, uint32_t timeoutMs, uint32_t tries);

// Wraps bytes into transmit frames to the radio target and runs `cycles`
// send-and-wait cycles (0: only the transmit status).  Bytes that start with
// 0x10 are an inverter frame and need a reply with its code and kind 0x80.
// A timeoutMs of 0 means the timeout setting.
bool exchangeFrame(const ByteView& bytes, uint32_t timeoutMs, uint32_t cycles);
bool exchangeBuffer(ByteBuffer& buffer, uint32_t timeoutMs, uint32_t cycles);

// The code field of a framed inverter request (10 01 ..., 0x10 doubled);
// false when the bytes end before it.
bool framedRequestCode(const ByteView& framed, uint16_t& code);

// The process-wide frame counter behind the transmit frame identifiers (tests).
void resetFrameCounter();
