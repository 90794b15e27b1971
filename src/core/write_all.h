#pragma once
#include <cstddef>
#include <cstdint>

// Writes all of data to fd: one write(2) unless the system takes only a part
// (a signal, a nearly full disk, the file size limit), when the rest follows,
// which either goes on or fails with the reason.  False with errno set when
// it could not; a write that takes nothing at all reads as ENOSPC.
bool writeAll(int fd, const uint8_t* data, size_t size);
