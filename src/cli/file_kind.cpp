/*
 * Turns the type bits of a file mode into words for messages, with a fallback for unlisted types.
 */
#include "cli/file_kind.h"

#include <sys/stat.h>

namespace {

struct Kind {
    mode_t type;
    const char* name;
};

constexpr Kind kKinds[] = {
    {S_IFREG, "a regular file"},  {S_IFDIR, "a directory"}, {S_IFCHR, "a character device"},
    {S_IFBLK, "a block device"},  {S_IFIFO, "a FIFO"},      {S_IFSOCK, "a socket"},
    {S_IFLNK, "a symbolic link"},
};

}  // namespace

const char* fileKindName(mode_t mode) {
    for (const Kind& kind : kKinds) {
        // The type is one field, not separate flags, so it is masked out and compared whole.
        if ((mode & S_IFMT) == kind.type) return kind.name;
    }
    return "an unknown kind of file";
}
