#include "plot/image_draft.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// "dir/.name.png.draft-PID-N" for "dir/name.png": hidden, and never a name
// plot itself writes.
std::string draftPath(const std::string& target, int attempt) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + ".draft-" + std::to_string(getpid()) + "-" +
           std::to_string(attempt);
}

}  // namespace

ImageDraft startImageDraft(const std::string& target) {
    ImageDraft draft;
    draft.target = target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        draft.path = draftPath(target, attempt);
        // 0666 under the umask: the image gets the permissions any new file would.
        draft.fd = open(draft.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (draft.fd >= 0) return draft;
        draft.error = errno;
        if (errno != EEXIST) break;
    }
    draft.path.clear();
    return draft;
}

int finishImageDraft(ImageDraft& draft) {
    int error = 0;
    if (close(draft.fd) != 0) error = errno;
    draft.fd = -1;
    if (error == 0 && std::rename(draft.path.c_str(), draft.target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(draft.path.c_str());
    }
    draft.path.clear();
    return error;
}

void discardImageDraft(ImageDraft& draft) {
    if (draft.fd >= 0) close(draft.fd);
    draft.fd = -1;
    if (!draft.path.empty()) unlink(draft.path.c_str());
    draft.path.clear();
}
