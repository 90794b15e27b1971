#include "link/at_answer.h"

#include <cctype>

#include "core/byte_reader.h"

AtAnswer decodeAtAnswer(const ByteView& response) {
    ByteReader reader(response);
    AtAnswer answer;
    for (int i = 0; i < 2 && !reader.atEnd(); ++i)
        answer.parameter[i] = static_cast<char>(std::toupper(reader.readByte()));
    if (!reader.atEnd()) answer.status = reader.readByte();
    const ByteView rest = reader.rest();
    answer.data.assign(rest.data, rest.data + rest.length);
    return answer;
}
