#include "plot/plot_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/command_args.h"
#include "cli/command_word.h"
#include "cli/word_table.h"
#include "core/interrupt.h"
#include "plot/gnuplot_run.h"
#include "plot/gnuplot_script.h"
#include "plot/history_series.h"
#include "plot/image_draft.h"
#include "plot/logged_series.h"
#include "plot/plot_request.h"

PlotCommand plotCommand;

namespace {

// A watch log grows by some 300 bytes a poll: a year of one turbine polled
// every 10 s is under 1 GB.  Anything larger is surely not a log.
constexpr off_t kLargestLog = off_t{1} << 30;

struct LogText {
    std::string text;
    std::string fault;  // empty when read
};

LogText readLogFile(const std::string& path) {
    LogText log;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        log.fault = "cannot read " + path + ": " + std::strerror(errno);
        return log;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        log.fault = path + " is not a regular file";
    } else if (info.st_size > kLargestLog) {
        log.fault = path + " is too large for a watch CSV log (over 1 GB)";
    } else {
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                log.text.append(chunk, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR && !interrupted()) continue;
            if (n < 0) log.fault = "cannot read " + path + ": " + std::strerror(errno);
            break;
        }
    }
    close(fd);
    return log;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "site.csv: power_w, rpm"
std::string pictureTitle(const PlotRequest& request) {
    std::string title = baseName(request.logPath) + ":";
    for (size_t i = 0; i < request.fields.size(); ++i)
        title += (i ? ", " : " ") + request.fields[i];
    return title;
}

}  // namespace

namespace {

// Read by the handler's own run.
constexpr WordEntry kPlotCommandWords[] = {
    {"plot", nullptr, "<LOG.csv> [--fields F,G] -o <FILE.png|FILE.svg> [--size WxH]",
     "draws a watch CSV log over time with gnuplot: a panel per field (power_w,rpm), a line "
     "per turbine, 1000x600"},
};

constexpr TableListing kPlotCommandListings[] = {{"plot", 1, "", kPlotCommandWords}};

}  // namespace

bool PlotCommand::match(const char* word) {
    return findWord(kPlotCommandWords, word) != nullptr;
}

std::span<const TableListing> PlotCommand::listings() const {
    return kPlotCommandListings;
}

CommandOutcome PlotCommand::run(const char*, CommandArgs& args, CommandContext&) {
    PlotRequest request;
    const std::string wrong = readPlotRequest(args, request);
    if (!wrong.empty()) return commandNotUnderstood(wrong);

    LoggedSeriesReading reading;
    if (startsAsSqliteFile(request.logPath)) {
        reading = readHistorySeries(request.logPath, request.fields);
    } else {
        const LogText log = readLogFile(request.logPath);
        if (!log.fault.empty()) return commandFailed(log.fault);
        reading = readLoggedSeries(request.logPath, log.text, request.fields);
    }
    if (!reading.fault.empty()) return commandFailed(reading.fault);

    const PlotPicture picture{request.format, request.width, request.height, pictureTitle(request)};
    const std::string script = gnuplotScript(picture, reading.series);

    ImageDraft draft = startImageDraft(request.imagePath);
    if (draft.fd < 0)
        return commandFailed("cannot write " + request.imagePath + ": " +
                             std::strerror(draft.error));
    const GnuplotRun run = runGnuplot(script, draft.fd);
    if (run.outcome != GnuplotRun::Outcome::Drawn) discardImageDraft(draft);
    switch (run.outcome) {
        case GnuplotRun::Outcome::Drawn:
            break;
        case GnuplotRun::Outcome::NotFound:
            return commandFailed("plot needs gnuplot (Debian package gnuplot-nox): not found");
        case GnuplotRun::Outcome::NotStarted:
            return commandFailed(std::string("cannot start gnuplot: ") + std::strerror(run.error));
        case GnuplotRun::Outcome::Failed:
            return commandFailed("gnuplot failed drawing " + request.imagePath + " (exit status " +
                                 std::to_string(run.exitStatus) +
                                 "): " + (run.reason.empty() ? "no reason given" : run.reason));
        case GnuplotRun::Outcome::Interrupted:
            return CommandOutcome::Failed;
    }
    struct stat drawn {};
    if (fstat(draft.fd, &drawn) == 0 && drawn.st_size == 0) {
        discardImageDraft(draft);
        return commandFailed("gnuplot drew nothing for " + request.imagePath);
    }
    const int error = finishImageDraft(draft);
    if (error != 0)
        return commandFailed("cannot write " + request.imagePath + ": " + std::strerror(error));
    return CommandOutcome::Done;
}
