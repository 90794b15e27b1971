// plot end to end: the built program reads a recorded watch log and has the
// real gnuplot draw it, with no device at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/csv_line.h"
#include "history/history_writer.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;

// Three turbines, four rounds, turbine 2's second poll failed.
const std::string kFixture = std::string(TURBINECTL_PLOT_FIXTURES) + "/site_watch.csv";

// A fresh folder of its own for each test, so what is left in it is the
// test's alone.
std::string freshFolder(const std::string& name) {
    const std::string marker = writeTempFile(name + ".folder", "");
    const std::string folder = marker.substr(0, marker.rfind('/')) + "/" + name;
    fs::create_directory(folder);
    return folder;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct PngSize {
    bool signature = false;
    uint32_t width = 0, height = 0;
};

// The PNG signature, then the IHDR chunk: length (4), "IHDR", width and
// height (4 each, big-endian).
PngSize pngSize(const std::string& bytes) {
    PngSize size;
    size.signature = bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return size;
    const auto word = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    size.width = word(16);
    size.height = word(20);
    return size;
}

// Text for inside a shell's single quotes.
std::string shellQuotedText(const std::string& text) {
    std::string quoted;
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
}

// The SVG read by python3's XML parser: "svg WIDTH HEIGHT" from the root,
// then the text of every <text> element, one a line.  Empty when it does not
// parse.
std::string svgOutline(const std::string& path) {
    const std::string command =
        "python3 -c \"import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "print(r.tag.split('}')[-1], r.get('width'), r.get('height'))\n"
        "for t in r.iter('{http://www.w3.org/2000/svg}text'): print(''.join(t.itertext()))\" '" +
        shellQuotedText(path) + "' 2>/dev/null";
    FILE* python = popen(command.c_str(), "r");
    if (!python) return "";
    std::string out;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, python)) > 0;) out.append(chunk, n);
    return pclose(python) == 0 ? out : "";
}

bool hasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(PlotEndToEnd, DrawsTheLogAsPngOrSvgOfTheRequestedSize) {
    const std::string folder = freshFolder("sizes");
    const std::string png = folder + "/site.png";
    RunResult r = runTurbinectl({"plot", kFixture, "-o", png});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    PngSize size = pngSize(fileText(png));
    EXPECT_TRUE(size.signature);
    EXPECT_EQ(size.width, 1000u);
    EXPECT_EQ(size.height, 600u);

    r = runTurbinectl({"plot", kFixture, "--size", "640x480", "-o", folder + "/small.PNG"});
    EXPECT_EQ(r.status, 0) << r.err;
    size = pngSize(fileText(folder + "/small.PNG"));
    EXPECT_TRUE(size.signature);
    EXPECT_EQ(size.width, 640u);
    EXPECT_EQ(size.height, 480u);

    const std::string svg = folder + "/site.svg";
    r = runTurbinectl({"plot", kFixture, "--fields", "power_w,cpu1_temp_c,line1_v,rpm", "--size",
                       "800x500", "-o", svg});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string outline = svgOutline(svg);
    EXPECT_TRUE(outline.starts_with("svg 800 500\n")) << outline;
    // The title names the file and the fields; each panel its field and unit;
    // the key every turbine, turbine 2 too although one of its polls failed.
    for (const char* line : {"site_watch.csv: power_w, cpu1_temp_c, line1_v, rpm", "power_w (W)",
                             "cpu1_temp_c (°C)", "line1_v (V)", "rpm", "turbine 1", "turbine 2",
                             "turbine 3", "host time (UTC), 2026-12-14"})
        EXPECT_TRUE(hasLine(outline, line)) << line << " in\n" << outline;

    // Each image was renamed into place: no draft is left beside them.
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"site.png", "site.svg", "small.PNG"}));
}

// Names from the file name, the header and the turbine column go into the
// script only as quoted text: gnuplot draws them and runs nothing.  (Command
// words are separated by blanks, so the names given as arguments hold none;
// the turbine's text in the file holds a line end.)
TEST(PlotEndToEnd, HostileNamesAreDrawnAndRunNothing) {
    const std::string folder = freshFolder("hostile");
    // Each attempt would touch $MARK1, $MARK2, ...: the file name can hold no
    // folder of its own.
    const std::string mark = folder + "/ran";
    const std::string field = "p'w';system(\"touch\\040${MARK}1\");'`touch${IFS}${MARK}2`@x";
    const std::string turbine = "7'\nsystem(\"touch\\040${MARK}3\")\n'";
    std::string log = csvLine({"host_time", "turbine", "ok", field, "reason"});
    log += csvLine({"2026-12-14T12:00:00Z", turbine, "1", "5", ""});
    log += csvLine({"2026-12-14T12:00:10Z", turbine, "1", "7", ""});
    const std::string logName = "it's;system(\"touch\\040${MARK}4\");'.csv";
    std::ofstream(folder + "/" + logName, std::ios::binary) << log;
    const std::string image = folder + "/a'b.svg";

    const RunResult r = runTurbinectl(
        {"plot", folder + "/" + logName, "--fields", field, "-o", image}, "", {{"MARK", mark}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int i = 1; i <= 4; ++i) {
        struct stat info {};
        EXPECT_NE(stat((mark + std::to_string(i)).c_str(), &info), 0) << "gnuplot ran touch " << i;
    }
    // Drawn as they are; the line ends of the turbine's text became spaces.
    const std::string outline = svgOutline(image);
    for (const std::string& line : {logName + ": " + field, field,
                                    std::string("turbine 7' system(\"touch\\040${MARK}3\") '")})
        EXPECT_TRUE(hasLine(outline, line)) << line << " in\n" << outline;
}

// Each failure is one line on standard error naming what is wrong, exit
// status 2, and no image (nor draft) left behind.
TEST(PlotEndToEnd, RefusesWithOneLineNamingTheFileFieldOrValue) {
    const std::string folder = freshFolder("refusals");
    const std::string notWatch = folder + "/other.csv";
    std::ofstream(notWatch, std::ios::binary) << "time,value\r\n1,2\r\n";
    const std::string cut = folder + "/cut.csv";
    std::ofstream(cut, std::ios::binary) << fileText(kFixture) << "2026-12-14T15:14:30Z,1,1\r\n";
    const std::string png = folder + "/x.png";

    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"plot", kFixture, "--fields", "power_w,wind_mps", "-o", png},
         "turbinectl: " + kFixture +
             " has no column 'wind_mps' (the header names the fields; docs/watch.md)\n"},
        {{"plot", folder + "/missing.csv", "-o", png},
         "turbinectl: cannot read " + folder + "/missing.csv: No such file or directory\n"},
        {{"plot", kFixture, "-o", folder + "/x.jpg"},
         "turbinectl: plot cannot write " + folder +
             "/x.jpg: the image file must end in .png or .svg\n"},
        {{"plot", kFixture},
         "turbinectl: plot needs -o FILE.png or -o FILE.svg for the image (plot LOG.csv "
         "[--fields F,G] -o FILE.png|FILE.svg [--size WxH])\n"},
        {{"plot", notWatch, "-o", png},
         "turbinectl: " + notWatch +
             " is not a watch CSV log: its header has no host_time and turbine columns\n"},
        {{"plot", cut, "-o", png}, "turbinectl: " + cut + " line 14 has 3 fields, the header 43\n"},
        {{"plot", kFixture, "-o", folder + "/no/such/folder/x.png"},
         "turbinectl: cannot write " + folder +
             "/no/such/folder/x.png: No such file or directory\n"},
        {{"plot", kFixture, "--fields", "state", "-o", png},
         "turbinectl: " + kFixture + " line 2: state 'Running' is not a number\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = runTurbinectl(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"cut.csv", "other.csv"}));
}

// Without gnuplot on the PATH the package to install is named; when gnuplot
// fails, its reason is passed on and an image already there stays as it was.
TEST(PlotEndToEnd, NamesThePackageWhenGnuplotIsMissingAndKeepsTheOldImageOnFailure) {
    const std::string folder = freshFolder("gnuplot");
    const std::string png = folder + "/site.png";
    std::ofstream(png, std::ios::binary) << "the picture of yesterday";
    const std::string emptyBin = folder + "/empty-bin";
    fs::create_directory(emptyBin);

    RunResult r = runTurbinectl({"plot", kFixture, "-o", png}, "", {{"PATH", emptyBin}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "turbinectl: plot needs gnuplot (Debian package gnuplot-nox): not found\n");
    EXPECT_EQ(fileText(png), "the picture of yesterday");

    // A gnuplot that writes half an image and fails, as one out of disk
    // space or fonts would.
    const std::string failingBin = folder + "/failing-bin";
    fs::create_directory(failingBin);
    const std::string fake = failingBin + "/gnuplot";
    std::ofstream(fake) << "#!/bin/sh\ncat >/dev/null\nprintf '\\211PNG half'\n"
                           "echo 'cairo: out of memory' >&2\nexit 3\n";
    fs::permissions(fake, fs::perms::owner_all);
    r = runTurbinectl({"plot", kFixture, "-o", png}, "", {{"PATH", failingBin + ":/usr/bin:/bin"}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "turbinectl: gnuplot failed drawing " + png +
                         " (exit status 3): cairo: out of memory\n");
    EXPECT_EQ(fileText(png), "the picture of yesterday");
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"empty-bin", "failing-bin", "site.png"}));
}

}  // namespace

// A production history is drawn like a log: plot knows it by its first bytes.
TEST(PlotEndToEnd, DrawsAProductionHistory) {
    const std::string folder = freshFolder("history");
    const std::string history = folder + "/history.sqlite";
    {
        HistoryWriter::Opening opening = HistoryWriter::open(history);
        ASSERT_TRUE(opening.writer) << opening.reason;
        for (int64_t r = 0; r < 4; ++r) {
            HistoryRound round{1797249600 + 10 * r, {}, {}};
            for (int k = 1; k <= 2; ++k)
                round.rows.push_back(
                    {std::to_string(k), true, "", {{"power_w", 100 * k + r}, {"rpm", 200 + r}}});
            ASSERT_EQ(opening.writer->writeRound(round), "");
        }
    }
    const std::string svg = folder + "/history.svg";
    RunResult r = runTurbinectl({"plot", history, "--fields", "power_w,rpm", "-o", svg});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string outline = svgOutline(svg);
    for (const char* line : {"history.sqlite: power_w, rpm", "power_w (W)", "rpm", "turbine 1",
                             "turbine 2", "host time (UTC), 2026-12-14"})
        EXPECT_TRUE(hasLine(outline, line)) << line << " in\n" << outline;

    r = runTurbinectl({"plot", history, "--fields", "cpu9_temp_c", "-o", svg});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "turbinectl: " + history + " has no field 'cpu9_temp_c'\n");
}
