#pragma once
#include <cstdint>
#include <initializer_list>

#include "protocol/boot_query.h"
#include "protocol/inverter_request.h"
#include "protocol/session.h"
#include "protocol/target.h"

// Fills the request for `code` in the given addressing form with the next
// sequence number and the 16-bit data words.
void buildBootRequest(Session& session, const Target& target, InverterRequest& request,
                      uint16_t code, BootForm form, std::initializer_list<uint32_t> words);

// Word `index` (16 bits, low byte first) of the reply's payload, -1 when the
// payload is too short to hold it.
int32_t replyWord(const OwnedReply& reply, uint32_t index);
