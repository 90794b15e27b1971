#pragma once
#include <string>

#include "core/byte_reader.h"
#include "link/api_frame_dispatcher.h"
#include "link/at_answer.h"

// The radio module's frames as the text lines the radio words print.

// One AT answer: letters, status, data; e.g. "NI/+OK= \"WORKSTATION\" \n".  An
// answer cut short before its status reads as status 0.
std::string atAnswerText(const AtAnswer& answer);

// The last frame the dispatcher took: an AT answer as above, a node
// identification as ":discover" and its fields, anything else as ";other"
// with its API identifier and bytes.
std::string lastFrameText(const ApiFrameDispatcher& dispatcher);

// The fields of `data` by a layout of codes (see frame_text.cpp), appended to
// `out`; recordFormat gives the layout of an AT command's answer, or null.
void appendRecordText(std::string& out, ByteReader& data, const char* format);
const char* recordFormat(const char* command);
