#include "firmware/update_progress.h"

#include <cstdio>
#include <string>

#include "cli/command_output.h"
#include "firmware/buffer_requests.h"

std::string UpdateProgress::lineText(int done, int total, double seconds) {
    const int percent = total > 0 ? done * 100 / total : 100;
    const double rate = seconds > 0 ? done * static_cast<double>(kFlashPageBytes) / seconds : 0;
    char text[128];
    int n =
        std::snprintf(text, sizeof text, "page %d/%d %3d%% %6.0f B/s", done, total, percent, rate);
    if (done > 0 && done < total) {
        const long left = static_cast<long>(seconds / done * (total - done) + 0.5);
        std::snprintf(text + n, sizeof text - n, " %ld:%02ld left", left / 60, left % 60);
    }
    return text;
}

void UpdateProgress::draw(const std::string& text) const {
    writeText(writer, text);
    std::fflush(stdout);
}

void UpdateProgress::onStart(int) {
    started = true;
    startedAtUs = clock.nowUs();
}

void UpdateProgress::onPageCount(int pages) {
    total = pages;
    if (form == ProgressForm::Line && !tracing) draw("\r" + lineText(0, total, 0));
}

void UpdateProgress::onPageStored(int count) {
    done += count;
    if (tracing) return;
    if (form == ProgressForm::Dots) {
        draw(".");
    } else {
        const double seconds = static_cast<double>(clock.nowUs() - startedAtUs) / 1e6;
        // The blanks wipe what a longer line before left behind.
        draw("\r" + lineText(done, total, seconds) + "   ");
    }
}

void UpdateProgress::finish() {
    if (started && (form == ProgressForm::Line || done > 0)) draw("\n");
    started = false;
    std::fflush(stdout);
}
