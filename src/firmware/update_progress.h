#pragma once
#include <cstdint>
#include <string>

#include "cli/record_writer.h"
#include "core/clock.h"
#include "firmware/programming_listener.h"

// The progress of `boot update` while pages are written.  On a terminal one
// line rewritten after every page: page n/N, percent, bytes a second, time
// left.  Elsewhere the dots of `boot coff`, one a page.
enum class ProgressForm { Line, Dots };

class UpdateProgress : public ProgrammingListener {
  public:
    // Drawn as text for `writer` (writeText): nothing under --json.  The
    // line's speed and time left run on `clock`; while the run traces its
    // traffic nothing is written, since it would tear the traces apart.
    UpdateProgress(ProgressForm form, RecordWriter* writer, Clock& clock, bool tracing)
        : form(form), writer(writer), clock(clock), tracing(tracing) {}
    void onStart(int) override;
    void onFailure(int) override {}
    void onPageCount(int pages) override;
    void onPageStored(int count) override;
    // Ends the line or the dots; after this nothing more is written.
    void finish();

    // The line as it stands after `done` of `total` pages in `seconds`.
    static std::string lineText(int done, int total, double seconds);

  private:
    // Written and shown at once: the progress is the operator's sign of life.
    void draw(const std::string& text) const;

    ProgressForm form;
    RecordWriter* writer;
    Clock& clock;
    bool tracing;
    int total = 0;
    int done = 0;
    bool started = false;
    int64_t startedAtUs = 0;
};
