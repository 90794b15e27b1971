#pragma once
#include <string>

// An image is drawn into a fresh file beside its target and renamed over the
// target only when it is whole, so a failed or interrupted plot leaves the
// target as it was and no half-written image anywhere.
struct ImageDraft {
    int fd = -1;       // open for writing while the draft exists
    std::string path;  // the draft's own name, in the target's folder
    std::string target;
    int error = 0;  // the system's error number when it could not be made
};

// A new empty draft for target; fd < 0 and error set when the folder takes none.
ImageDraft startImageDraft(const std::string& target);

// Closes the draft and renames it to its target; the system's error number
// when that fails (the draft is removed then), 0 when the image is in place.
int finishImageDraft(ImageDraft& draft);

// Closes and removes the draft.
void discardImageDraft(ImageDraft& draft);
