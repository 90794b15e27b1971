// --json end to end: the built program against the simulated site, every
// line of its standard output held to docs/json-schema.json.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/firmware_constants.h"
#include "firmware/coff_writer.h"
#include "support/json_schema_check.h"
#include "support/program_runner.h"
#include "support/stateful_sim_site.h"

namespace {

using Json = nlohmann::json;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every line is one JSON object, returned parsed.
std::vector<Json> parsedLines(const std::string& out) {
    std::vector<Json> objects;
    for (const std::string& line : linesOf(out)) {
        const Json object = Json::parse(line, nullptr, false);
        EXPECT_TRUE(object.is_object()) << line;
        objects.push_back(object);
    }
    return objects;
}

// The value of a `stat a` table line, by its name there.
double tableValue(const std::string& table, const std::string& name) {
    std::smatch m;
    const std::regex line("\\d+: +" + name + " +(\\S+) ");
    if (!std::regex_search(table, m, line)) {
        ADD_FAILURE() << name << " is not in\n" << table;
        return 0;
    }
    return std::stod(m[1].str());
}

int64_t secondsOfUtcText(const std::string& text) {
    std::tm parts{};
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts)) return -1;
    return static_cast<int64_t>(timegm(&parts));
}

TEST(JsonOutput, StatusRecordsAndTheTrafficReportMatchTheSchema) {
    const struct {
        std::vector<std::string> args;
        const char* command;
        bool traffic;
    } runs[] = {
        {{"-D", "sim", "--json", "stat"}, "stat", false},
        {{"-D", "sim", "--json", "stat", "a"}, "stat", false},
        {{"-D", "sim", "--json", "status", "x"}, "stat", false},
        {{"-D", "sim", "--json", "msta"}, "msta", false},
        {{"-D", "sim", "--json", "dsta", "2", "1"}, "dsta", false},
        {{"-D", "sim", "--json", "-l", "stat"}, "stat", true},
    };
    std::vector<std::string> all;
    for (const auto& run : runs) {
        const RunResult r = runTurbinectl(run.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<std::string> lines = linesOf(r.out);
        const std::vector<Json> objects = parsedLines(r.out);
        ASSERT_EQ(objects.size(), run.traffic ? 2u : 1u) << r.out;
        EXPECT_EQ(objects[0]["command"], run.command);
        EXPECT_EQ(objects[0]["ok"], true);
        if (run.traffic) {
            EXPECT_EQ(objects[1]["command"], "traffic");
            EXPECT_GE(objects[1]["packets_received"].get<int>(), 1);
            EXPECT_GE(objects[1]["tx_statuses"].get<int>(), 1);
        }
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(linesFailingTheSchema(all), 0);
}

// The schema is no formality: a status object that lost a field, a
// temperature in text, or a failure without its reason are refused.
TEST(JsonOutput, TheSchemaRefusesObjectsThatBreakIt) {
    const RunResult r = runTurbinectl({"-D", "sim", "--json", "stat"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json good = Json::parse(linesOf(r.out).at(0));
    Json missing = good;
    missing.erase("cpu1_temp_c");
    Json textual = good;
    textual["cpu1_temp_c"] = "42.0";
    Json badTime = good;
    badTime["host_time"] = "2026-12-14 12:00:00";
    const Json noReason = {
        {"command", "stat"}, {"turbine", 0}, {"host_time", "2026-12-14T12:00:00Z"}, {"ok", false}};
    // The forms of schema version 1: a version as a number, a watch failure
    // that names no node.
    Json numericVersion = good;
    numericVersion["op_version"] = 3.1;
    const Json noNode = {{"command", "watch"},
                         {"turbine", 0},
                         {"host_time", "2026-12-14T12:00:00Z"},
                         {"ok", false},
                         {"reason", "no answer"}};
    for (const Json& bad : {missing, textual, badTime, noReason, numericVersion, noNode})
        EXPECT_EQ(linesFailingTheSchema({bad.dump()}, true), 1) << bad.dump();
}

// The same reply read by three views: the record's °C and energy are the
// field table's, its clock is the DECI line's seconds, its turbine the
// summary's.  The in-process site answers a run's first poll with the
// readings of its second 0, so separate runs see the same values.
TEST(JsonOutput, ValuesAgreeWithTheTextViews) {
    const RunResult json = runTurbinectl({"-D", "sim", "--json", "stat"});
    const RunResult table = runTurbinectl({"-D", "sim", "stat", "a"});
    const RunResult deci = runTurbinectl({"-D", "sim", "dsta", "1", "1"});
    ASSERT_EQ(json.status, 0) << json.err;
    ASSERT_EQ(table.status, 0) << table.err;
    ASSERT_EQ(deci.status, 0) << deci.err;
    const Json status = Json::parse(linesOf(json.out).at(0));

    EXPECT_DOUBLE_EQ(status["cpu1_temp_c"].get<double>(), tableValue(table.out, "temp_cpu1"));
    EXPECT_DOUBLE_EQ(status["cpu2_temp_c"].get<double>(), tableValue(table.out, "tmp_cpu2"));
    EXPECT_DOUBLE_EQ(status["ambient_temp_c"].get<double>(), tableValue(table.out, "tmp_case"));
    EXPECT_EQ(status["energy_wh"].get<double>(), tableValue(table.out, "whr"));
    EXPECT_DOUBLE_EQ(status["line1_v"].get<double>(), tableValue(table.out, "v_line1"));
    EXPECT_EQ(status["power_w"].get<double>(), tableValue(table.out, "pow_out"));

    std::smatch m;
    ASSERT_TRUE(std::regex_search(deci.out, m, std::regex("time=(\\d+),.*t_cpu1=([-0-9.]+),")))
        << deci.out;
    // The clocks of two runs a moment apart.
    const int64_t clock = secondsOfUtcText(status["time_utc"].get<std::string>());
    EXPECT_NEAR(static_cast<double>(clock), std::stod(m[1].str()), 5.0);
    EXPECT_NEAR(status["cpu1_temp_c"].get<double>() * 1.8 + 32, std::stod(m[2].str()), 0.05);

    ASSERT_TRUE(std::regex_search(table.out, m, std::regex("Turbine #\t(\\d+) ")));
    EXPECT_EQ(status["turbine"].get<int>(), std::stoi(m[1].str()));
}

// An object and the text form of the same words say one thing one way.
// Each case names the words of both runs, the field, how the object writes
// it, and the text form's print of that value (group 1 of `printed`): a
// version is the printed text itself; a number is the nearest double to the
// printed decimal, and an integer when the text form prints no decimals.
TEST(JsonOutput, ObjectsSayWhatTheTextFormsPrint) {
    enum class Written { Text, Number };
    const struct {
        std::vector<std::string> jsonWords;
        std::vector<std::string> textWords;
        const char* field;
        Written written;
        const char* printed;
    } cases[] = {
        {{"stat"}, {"stat", "e"}, "version", Written::Text, "v(\\S+) "},
        {{"stat"}, {"stat", "a"}, "op_version", Written::Text, "op (\\S+) \\)"},
        {{"watch", "--count", "1"}, {"stat", "a"}, "op_version", Written::Text, "op (\\S+) \\)"},
        {{"inv", "ver"}, {"inv", "ver"}, "version", Written::Text, "\\+OK,([^,]+),"},
        {{"inv", "ver"}, {"inv", "ver"}, "bootloader_version", Written::Text, "\\+OK,[^,]+,(\\d+)"},
        {{"inv", "cfg"}, {"inv", "cfg"}, "bootloader_version", Written::Text, "bl v (\\d+),"},
        {{"inv", "bver"}, {"inv", "bver"}, "bootloader_version", Written::Text, "\\+OK,(\\d+)"},
        {{"stat"}, {"stat", "e"}, "line_frequency_hz", Written::Number, "(\\S+) Hz \\["},
        {{"stat"}, {"stat"}, "tip_speed_ratio", Written::Number, "- (\\S+) tsr"},
        {{"stat"}, {"stat"}, "line2_v", Written::Number, "Line [^/]+/(\\S+),"},
        {{"dsta"}, {"dsta", "1", "1"}, "output_a", Written::Number, "i_out=([^,]+),"},
        {{"dsta"}, {"dsta", "1", "1"}, "energy_wh", Written::Number, "whr=([^,]+),"},
        {{"link"}, {"link"}, "round_trip_min_ms", Written::Number, "round trip (\\d+)/"},
        {{"link"}, {"link"}, "round_trip_median_ms", Written::Number, "round trip \\d+/(\\d+)/"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> jsonArgs = {"-D", "sim", "--json"};
        jsonArgs.insert(jsonArgs.end(), c.jsonWords.begin(), c.jsonWords.end());
        std::vector<std::string> textArgs = {"-D", "sim"};
        textArgs.insert(textArgs.end(), c.textWords.begin(), c.textWords.end());
        const RunResult json = runTurbinectl(jsonArgs);
        const RunResult text = runTurbinectl(textArgs);
        ASSERT_EQ(json.status, 0) << c.field << ": " << json.err;
        ASSERT_EQ(text.status, 0) << c.field << ": " << text.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text.out, m, std::regex(c.printed)))
            << c.field << ": " << text.out;
        const std::string printed = m[1].str();
        const Json value = Json::parse(linesOf(json.out).at(0))[c.field];
        if (c.written == Written::Text) {
            EXPECT_EQ(value, printed) << c.field;
        } else if (printed.find('.') == std::string::npos) {
            EXPECT_TRUE(value.is_number_integer()) << c.field << ": " << value.dump();
            EXPECT_EQ(value.dump(), printed) << c.field;
        } else {
            ASSERT_TRUE(value.is_number_float()) << c.field << ": " << value.dump();
            EXPECT_EQ(value.get<double>(), std::stod(printed)) << c.field << ": " << value.dump();
        }
    }
}

// Whatever the command, turbine is the inverter and node the radio module's
// k: the text forms of each, link and watch on one site say which inverter
// is behind which TURBINE-k, and every object says the same.
TEST(JsonOutput, TurbineIsTheInverterAndNodeTheModuleInEveryObject) {
    const std::string site = "sim:turbines=3";
    // "== TURBINE-2 (radio ...)" then "STAT: Turb 102;": k and its inverter.
    const RunResult each = runTurbinectl({"-D", site, "each", "stat"});
    ASSERT_EQ(each.status, 0) << each.err;
    std::map<int, int> inverterOf;
    const std::regex block("== TURBINE-(\\d+) [^\n]*\nSTAT: Turb (\\d+);");
    for (std::sregex_iterator it(each.out.begin(), each.out.end(), block), end; it != end; ++it)
        inverterOf[std::stoi((*it)[1].str())] = std::stoi((*it)[2].str());
    ASSERT_EQ(inverterOf.size(), 3u) << each.out;

    // The watch table's turbine and inverter columns.
    const RunResult table = runTurbinectl({"-D", site, "watch", "--count", "1", "all"});
    ASSERT_EQ(table.status, 0) << table.err;
    const std::regex row("Z +(\\d+) +(\\d+) ");
    for (std::sregex_iterator it(table.out.begin(), table.out.end(), row), end; it != end; ++it)
        EXPECT_EQ(inverterOf[std::stoi((*it)[1].str())], std::stoi((*it)[2].str())) << table.out;

    const struct {
        std::vector<std::string> words;
        const char* command;
        bool answeringInverter;  // else turbine is the address asked: 0
    } runs[] = {
        {{"watch", "--count", "1", "all"}, "watch", true},
        {{"link", "all"}, "link", true},
        {{"each", "stat"}, "each", false},
        {{"zls"}, "zb ls", false},
    };
    for (const auto& run : runs) {
        std::vector<std::string> args = {"-D", site, "--json"};
        args.insert(args.end(), run.words.begin(), run.words.end());
        const RunResult r = runTurbinectl(args);
        ASSERT_EQ(r.status, 0) << run.command << ": " << r.err;
        std::set<int> nodes;
        for (const Json& object : parsedLines(r.out)) {
            if (object["command"] != run.command || object["node"].is_null()) continue;
            const int k = object["node"].get<int>();
            nodes.insert(k);
            EXPECT_EQ(object["turbine"], run.answeringInverter ? inverterOf[k] : 0)
                << object.dump();
            for (const char* name : {"node_name", "name"}) {
                if (!object.contains(name)) continue;
                EXPECT_EQ(object[name], "TURBINE-" + std::to_string(k));
            }
        }
        EXPECT_EQ(nodes, (std::set<int>{1, 2, 3})) << run.command << ": " << r.out;
        EXPECT_EQ(linesFailingTheSchema(linesOf(r.out)), 0) << run.command;
    }
}

// A silent inverter: the failure object on standard output, the same reason
// on standard error, and the run's status 2, for every status word.
TEST(JsonOutput, AFailedPollWritesItsReasonBothWays) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    std::vector<std::string> all;
    for (const char* word : {"stat", "msta", "dsta"}) {
        const RunResult r = runTurbinectl({"-D", sim.devicePath(), "-d300", "--json", "-l", word});
        EXPECT_EQ(r.status, 2) << word;
        const std::vector<Json> objects = parsedLines(r.out);
        ASSERT_EQ(objects.size(), 2u) << r.out;
        EXPECT_EQ(objects[0]["command"], word);
        EXPECT_EQ(objects[0]["ok"], false);
        const std::string reason = objects[0]["reason"].get<std::string>();
        EXPECT_NE(reason.find("no answer"), std::string::npos) << reason;
        EXPECT_EQ(r.err, "turbinectl: " + reason + "\n");
        EXPECT_EQ(objects[1]["command"], "traffic");
        EXPECT_EQ(objects[1]["packets_received"], 0);
        const std::vector<std::string> lines = linesOf(r.out);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(linesFailingTheSchema(all), 0);
}

// The inverter's clock, events and information record: one object per clock
// reading, per event and per information word, one per event list with its
// entries, each held to the schema.
TEST(JsonOutput, InverterClockEventAndInformationRecordsMatchTheSchema) {
    const struct {
        std::vector<std::string> words;
        const char* command;
        size_t objects;
    } runs[] = {
        {{"inv", "time"}, "inv time", 1},
        {{"inv", "mtime"}, "inv mtime", 1},
        {{"inv", "dt"}, "inv dt", 1},
        {{"inv", "event", "1", "2"}, "inv event", 2},
        {{"inv", "erange", "2"}, "inv erange", 1},
        {{"inv", "em", "2"}, "inv em", 1},
        {{"inv", "erng", "2"}, "inv erange", 1},
        {{"inv", "cfg"}, "inv cfg", 1},
        {{"inv", "ver"}, "inv ver", 1},
        {{"inv", "aver"}, "inv aver", 1},
        {{"inv", "bver"}, "inv bver", 1},
        {{"inv", "crc"}, "inv crc", 1},
        {{"inv", "ripple"}, "inv ripple", 1},
        {{"inv", "ripm"}, "inv ripm", 1},
    };
    std::vector<std::string> all;
    for (const auto& run : runs) {
        std::vector<std::string> args = {"-D", "sim", "--json"};
        args.insert(args.end(), run.words.begin(), run.words.end());
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<Json> objects = parsedLines(r.out);
        ASSERT_EQ(objects.size(), run.objects) << r.out;
        for (size_t i = 0; i < objects.size(); ++i) {
            const Json& object = objects[i];
            EXPECT_EQ(object["command"], run.command) << r.out;
            EXPECT_EQ(object["ok"], true);
            if (object.contains("clock_s")) {
                EXPECT_EQ(secondsOfUtcText(object["time_utc"].get<std::string>()),
                          object["clock_s"].get<int64_t>());
            }
            if (object.contains("index")) {
                EXPECT_EQ(object["index"], i + 1) << r.out;
            }
            if (object.contains("entries")) {
                // the header counts the entries it returns
                EXPECT_EQ(object["entries"].size(), 2u) << r.out;
                EXPECT_EQ(object["list_word"], 2) << r.out;
                for (const Json& entry : object["entries"])
                    EXPECT_EQ(secondsOfUtcText(entry["time_utc"].get<std::string>()),
                              entry["time_s"].get<int64_t>());
            }
        }
        const std::vector<std::string> lines = linesOf(r.out);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(linesFailingTheSchema(all), 0);
}

// A silent inverter under an inverter command: the failure object, the same
// reason on standard error and nothing else there, status 2.
TEST(JsonOutput, ASilentInverterFailsAnInverterCommandBothWays) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    std::vector<std::string> all;
    for (const char* word : {"time", "erange"}) {
        const RunResult r = runTurbinectl({"-D", sim.devicePath(), "-d300", "--json", "inv", word});
        EXPECT_EQ(r.status, 2) << word;
        const std::vector<Json> objects = parsedLines(r.out);
        ASSERT_EQ(objects.size(), 1u) << r.out;
        EXPECT_EQ(objects[0]["command"], std::string("inv ") + word);
        EXPECT_EQ(objects[0]["ok"], false);
        const std::string reason = objects[0]["reason"].get<std::string>();
        EXPECT_NE(reason.find("no answer"), std::string::npos) << reason;
        EXPECT_EQ(r.err, "turbinectl: " + reason + "\n");
        const std::vector<std::string> lines = linesOf(r.out);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(linesFailingTheSchema(all), 0);
}

// Every sp word that answers writes its records; a table's values are those
// its text line gives, and the file words name their file.
TEST(JsonOutput, SetpointRecordsMatchTheSchemaAndTheTextForms) {
    const std::string file =
        writeTempFile("tables.csv", runTurbinectl({"-D", "sim", "sp", "print", "G"}).out);
    const struct {
        std::vector<std::string> words;
        const char* command;
        size_t objects;
    } runs[] = {
        {{"sp", "show", "G"}, "sp show", 1},
        {{"sp", "print", "all"}, "sp print", 10},
        {{"sp", "show", "bas"}, "sp show", 6},
        {{"sp", "calc"}, "sp calc", 1},
        {{"sp", "setv", "G", "3", "2700"}, "sp setv", 1},
        {{"sp", "default"}, "sp default", 1},
        {{"sp", "write"}, "sp write", 1},
        {{"sp", "crc"}, "sp crc", 1},
        {{"sp", "serial", "12"}, "sp serial", 1},
        {{"sp", "read", file}, "sp read", 1},
        {{"sp", "config", file, "12"}, "sp config", 1},
    };
    std::vector<std::string> all;
    for (const auto& run : runs) {
        std::vector<std::string> args = {"-D", "sim", "--json"};
        args.insert(args.end(), run.words.begin(), run.words.end());
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 0) << run.command << ": " << r.err;
        EXPECT_EQ(r.err, "");
        const std::vector<Json> objects = parsedLines(r.out);
        ASSERT_EQ(objects.size(), run.objects) << r.out;
        for (const Json& object : objects) {
            EXPECT_EQ(object["command"], run.command) << r.out;
            EXPECT_EQ(object["ok"], true);
        }
        const std::vector<std::string> lines = linesOf(r.out);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(linesFailingTheSchema(all), 0);

    // The values of every table, as the print form gives them.
    const std::vector<std::string> text =
        linesOf(runTurbinectl({"-D", "sim", "sp", "print", "all"}).out);
    const std::vector<Json> tables =
        parsedLines(runTurbinectl({"-D", "sim", "--json", "sp", "print", "all"}).out);
    ASSERT_EQ(text.size(), tables.size());
    for (size_t i = 0; i < text.size(); ++i) {
        std::string line =
            tables[i]["table"].is_null() ? ";" : tables[i]["table"].get<std::string>();
        line += "," + std::to_string(tables[i]["elements"].get<int>()) + ",";
        for (const Json& value : tables[i]["values"])
            line += std::to_string(value.get<int>()) + ",";
        EXPECT_EQ(line, text[i]);
    }

    const RunResult loaded = runTurbinectl({"-D", "sim", "--json", "sp", "read", file});
    const std::vector<Json> load = parsedLines(loaded.out);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0]["file"], file);
    EXPECT_EQ(load[0]["tables_loaded"], 1);
    EXPECT_EQ(load[0]["elements_written"], 20);  // table G holds 20 elements
}

// A file that cannot be read and a turbine that does not answer: the failure
// object, the same reason on standard error, status 2.  Reading every table
// stops at the first that fails and names the rest.
TEST(JsonOutput, SetpointFailuresWriteTheirReasonBothWays) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    const struct {
        std::vector<std::string> args;
        const char* command;
        const char* reasonPart;
    } runs[] = {
        {{"-D", "sim", "--json", "sp", "read", "/nonexistent/tables.csv"},
         "sp read",
         "cannot open setpoint file /nonexistent/tables.csv"},
        {{"-D", "sim", "--json", "sp", "config", "/nonexistent/tables.csv", "12"},
         "sp config",
         "cannot open setpoint file /nonexistent/tables.csv"},
        {{"-D", sim.devicePath(), "-d300", "--json", "sp", "show", "all"},
         "sp show",
         "; tables Owner to amax were not read"},
        {{"-D", sim.devicePath(), "-d300", "--json", "sp", "calc"}, "sp calc", "no answer"},
    };
    std::vector<std::string> all;
    for (const auto& run : runs) {
        const RunResult r = runTurbinectl(run.args);
        EXPECT_EQ(r.status, 2) << run.command;
        const std::vector<Json> objects = parsedLines(r.out);
        ASSERT_EQ(objects.size(), 1u) << r.out;
        EXPECT_EQ(objects[0]["command"], run.command);
        EXPECT_EQ(objects[0]["ok"], false);
        const std::string reason = objects[0]["reason"].get<std::string>();
        EXPECT_NE(reason.find(run.reasonPart), std::string::npos) << reason;
        EXPECT_EQ(r.err, "turbinectl: " + reason + "\n");
        const std::vector<std::string> lines = linesOf(r.out);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(linesFailingTheSchema(all), 0);
}

// Every row of a watch, answered or not, is an object the schema takes.
TEST(JsonOutput, WatchRowsMatchTheSchema) {
    for (const char* site : {"sim:turbines=2", "sim:turbines=2,silent=1"}) {
        const RunResult r = runTurbinectl({"-D", site, "-r1", "-d100", "--json", "watch", "-n", "0",
                                           "--count", "2", "all", "--anemometer"});
        const std::vector<Json> objects = parsedLines(r.out);
        ASSERT_EQ(objects.size(), 6u) << site << "\n" << r.out;
        for (size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i]["command"], i % 3 == 2 ? "watch anem" : "watch") << site;
            if (i % 3 == 2) continue;
            // Answered or not, a turbine's poll names its module's k in node;
            // turbine is the inverter that answered, or 0, the one asked.
            const int k = static_cast<int>(i % 3) + 1;
            EXPECT_EQ(objects[i]["node"], k) << site;
            EXPECT_EQ(objects[i]["turbine"], objects[i]["ok"] == true ? 100 + k : 0) << site;
        }
        EXPECT_EQ(linesFailingTheSchema(linesOf(r.out)), 0) << site;
    }
}

// Without --json nothing is JSON: the status and traffic lines as ever.
TEST(JsonOutput, WithoutTheOptionTheLinesStayText) {
    const RunResult r = runTurbinectl({"-D", "sim", "-l", "stat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        std::regex_match(r.out, std::regex("STAT: Turb \\d+;[^\n]*\n\\+zb=1,1;0,0,0;0,0\n")))
        << r.out;
}

// ---- data logs, controller state words and set words of inv ------------------

// A table of runs against the in-process site: the words after the options,
// and the command of each object the run writes, in order.
struct JsonRun {
    std::vector<std::string> words;
    std::vector<std::string> commands;
};

// Runs each against `site` with --json: exit status 0, nothing on standard
// error, one answered object per expected command.  The objects of every run
// in table order, and their lines held to the schema.
std::vector<Json> answeredObjects(const std::vector<JsonRun>& runs, const char* site = "sim") {
    std::vector<Json> objects;
    std::vector<std::string> all;
    for (const JsonRun& run : runs) {
        std::vector<std::string> args = {"-D", site, "--json"};
        args.insert(args.end(), run.words.begin(), run.words.end());
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 0) << run.words.at(0) << ": " << r.err;
        EXPECT_EQ(r.err, "") << run.words.at(0);
        const std::vector<Json> got = parsedLines(r.out);
        EXPECT_EQ(got.size(), run.commands.size()) << r.out;
        for (size_t i = 0; i < got.size() && i < run.commands.size(); ++i) {
            EXPECT_EQ(got[i]["command"], run.commands[i]) << r.out;
            EXPECT_EQ(got[i]["ok"], true) << r.out;
        }
        objects.insert(objects.end(), got.begin(), got.end());
        const std::vector<std::string> lines = linesOf(r.out);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(linesFailingTheSchema(all), 0);
    return objects;
}

// Each run against a site that fails it: one failure object, its reason the
// only line on standard error, status 2; the lines held to the schema.
void expectFailureObjects(const std::vector<JsonRun>& runs, const std::vector<std::string>& site,
                          const std::string& reasonPart) {
    std::vector<std::string> all;
    for (const JsonRun& run : runs) {
        std::vector<std::string> args = site;
        args.push_back("--json");
        args.insert(args.end(), run.words.begin(), run.words.end());
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 2) << run.words.at(0);
        const std::vector<Json> objects = parsedLines(r.out);
        ASSERT_EQ(objects.size(), 1u) << r.out;
        EXPECT_EQ(objects[0]["command"], run.commands.at(0));
        EXPECT_EQ(objects[0]["ok"], false);
        const std::string reason = objects[0]["reason"].get<std::string>();
        EXPECT_NE(reason.find(reasonPart), std::string::npos) << reason;
        EXPECT_EQ(r.err, "turbinectl: " + reason + "\n");
        const std::vector<std::string> lines = linesOf(r.out);
        all.insert(all.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(linesFailingTheSchema(all), 0);
}

Json field(const std::vector<Json>& objects, const std::string& command) {
    for (const Json& object : objects)
        if (object["command"] == command) return object;
    ADD_FAILURE() << "no object of " << command;
    return Json::object();
}

TEST(JsonOutput, DataLogStateWordAndSetRecordsMatchTheSchema) {
    const std::vector<Json> objects = answeredObjects({
        {{"inv", "dlog", "1"}, {"inv dlog"}},
        {{"inv", "ddm", "1"}, {"inv ddm"}},
        {{"inv", "dlrn", "2"}, {"inv dlrn"}},
        {{"inv", "dptr"}, {"inv dptr"}},
        {{"inv", "dts"}, {"inv dts"}},
        {{"inv", "dpc"}, {"inv dpc"}},
        {{"inv", "ics", "3", "4"}, {"inv ics"}},
        {{"inv", "sdt", "1797253321"}, {"inv sdt"}},
        {{"inv", "power", "300"}, {"inv power"}},
        {{"inv", "tsr", "310"}, {"inv power"}},
        {{"inv", "rpm", "250"}, {"inv rpm"}},
        {{"inv", "lock", "3"}, {"inv lock"}},
        {{"inv", "stall", "0"}, {"inv stall"}},
        {{"inv", "stall", "1"}, {"inv stall"}},
    });
    ASSERT_EQ(objects.size(), 14u);
    for (const Json& object : objects) {
        for (const char* stamp : {"time", "entered_time", "recorded_time"}) {
            const std::string utc = std::string(stamp) + "_utc";
            if (!object.contains(utc) || object[utc].is_null()) continue;
            EXPECT_EQ(secondsOfUtcText(object[utc].get<std::string>()),
                      object[std::string(stamp) + "_s"].get<int64_t>())
                << object.dump();
        }
    }
    const Json ics = field(objects, "inv ics");
    ASSERT_EQ(ics["values"].size(), 4u) << ics.dump();
    EXPECT_EQ(ics["first_index"], 3);
    EXPECT_EQ(ics["values"][3]["index"], 6);
    EXPECT_EQ(field(objects, "inv sdt")["time_utc"], "2026-12-14T13:02:01Z");
    EXPECT_EQ(objects[9]["value"], 310);
    const Json lock = field(objects, "inv lock");
    EXPECT_EQ(lock["lock_value"], 3);
    EXPECT_EQ(lock["lock_state"], 3);  // the site reports the lock it took
    EXPECT_EQ(objects[12]["stalled"], true);
    EXPECT_EQ(objects[13]["stalled"], false);
    EXPECT_EQ(field(objects, "inv dlog")["logged"].size(), 10u);
}

// The record of a day and the line form of the same day carry the same
// numbers: recorded stamp, totals, the ten minimums, the ten maximums, CRC.
TEST(JsonOutput, ADayRecordHoldsTheNumbersOfItsLineForm) {
    const RunResult text = runTurbinectl({"-D", "sim", "inv", "ddm", "1"});
    const RunResult json = runTurbinectl({"-D", "sim", "--json", "inv", "ddm", "1"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    const Json day = Json::parse(linesOf(json.out).at(0));
    std::string line = "+OK," + std::to_string(day["recorded_time_s"].get<int64_t>());
    for (const char* total :
         {"energy_total_wh", "energy_day_wh", "turbine_run_s", "grid_good_s", "rpm_sum", "samples"})
        line += "," + std::to_string(day[total].get<int64_t>());
    for (const char* bound : {"min_raw", "max_raw"})
        for (const Json& quantity : day["logged"])
            line += "," + std::to_string(quantity[bound].get<int64_t>());
    line += "," + std::to_string(day["crc"].get<int64_t>()) + "\n";
    EXPECT_EQ(text.out, line);
}

TEST(JsonOutput, ASilentInverterFailsDataLogAndSetWordsBothWays) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    expectFailureObjects(
        {
            {{"inv", "dlog", "1"}, {"inv dlog"}},
            {{"inv", "dpc"}, {"inv dpc"}},
            {{"inv", "ics", "0"}, {"inv ics"}},
            {{"inv", "sdt", "5"}, {"inv sdt"}},
            {{"inv", "pow", "5"}, {"inv power"}},
            {{"inv", "lock", "1"}, {"inv lock"}},
            {{"inv", "stall", "1"}, {"inv stall"}},
        },
        {"-D", sim.devicePath(), "-d300"}, "no answer");
}

// ---- turbine control and settings --------------------------------------------

// What was chosen or granted: the target, the security level, the site key,
// the turbine switched on or off, a run-time setting.
TEST(JsonOutput, ControlAndSettingRecordsMatchTheSchema) {
    const std::vector<Json> objects = answeredObjects({
        {{"turb", "101"}, {"turb"}},
        {{"secu", "2"}, {"secu"}},
        {{"secu", "0"}, {"secu"}},
        {{"key", "r"}, {"key"}},
        {{"ena", "1"}, {"ena"}},
        {{"enab", "0"}, {"ena"}},
        {{"set", "retry", "3"}, {"set"}},
        {{"set", "timeout", "500"}, {"set"}},
        {{"set", "turb", "7"}, {"set"}},
        {{"set", "verbose", "off"}, {"set"}},
    });
    ASSERT_EQ(objects.size(), 10u);
    EXPECT_EQ(objects[0]["turbine"], 101);
    EXPECT_EQ(objects[1]["security_level"], 2);
    EXPECT_EQ(objects[1]["turbine"], 101);  // the inverter that granted it
    EXPECT_EQ(objects[2]["security_level"], 0);
    EXPECT_EQ(objects[4]["enabled"], true);
    EXPECT_EQ(objects[5]["enabled"], false);
    EXPECT_EQ(objects[6]["setting"], "retry");
    EXPECT_EQ(objects[6]["value"], 3);
    EXPECT_EQ(objects[7]["setting"], "timeout_ms");
    EXPECT_EQ(objects[8]["turbine"], 7);
    EXPECT_EQ(objects[8]["value"], 7);
    EXPECT_EQ(objects[9]["setting"], "verbose");
    EXPECT_EQ(objects[9]["value"], 0);
}

TEST(JsonOutput, ASilentInverterFailsControlWordsBothWays) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    expectFailureObjects(
        {
            {{"secu", "2"}, {"secu"}},
            {{"key", "r"}, {"key"}},
            {{"ena", "1"}, {"ena"}},
        },
        {"-D", sim.devicePath(), "-d300"}, "no answer");
}

// ---- radio: node discovery and AT answers ---------------------------------------

// One object per node, its node number taken from the name TURBINE-k; the
// AT answers of the local module and of the radio target's, with their value
// as text (NI) or number.
TEST(JsonOutput, RadioNodesAndAtAnswersMatchTheSchema) {
    const std::vector<Json> nodes =
        answeredObjects({{{"zls"}, {"zb ls", "zb ls", "zb ls", "zb ls"}}}, "sim:turbines=3");
    ASSERT_EQ(nodes.size(), 4u);
    for (int k = 1; k <= 3; ++k) {
        const Json& node = nodes[k - 1];
        EXPECT_EQ(node["node"], k);
        EXPECT_EQ(node["turbine"], 0);  // no target turbine chosen
        EXPECT_EQ(node["name"], "TURBINE-" + std::to_string(k));
        EXPECT_EQ(node["ieee_address"], "0013a200-4000010" + std::to_string(k));
        EXPECT_EQ(node["network_address"], 0x1000 + k);
    }
    EXPECT_EQ(nodes[3]["name"], "ANEMOMETER");
    EXPECT_EQ(nodes[3]["node"], nullptr);

    const std::vector<Json> answers = answeredObjects({
        {{"zb", "at", "NI"}, {"zb at"}},
        {{"zbat", "SH"}, {"zb at"}},
        {{"zb", "atq", "ID"}, {"zb atq"}},
        {{"-z", "0013a20040000101", "zat", "NI"}, {"zb rat"}},
        {{"ztar", "^40A0E001"}, {"ztar"}},
        {{"intf", "a"}, {"intf"}},
        {{"-ia", "-z", "0013a20040a0e001-2001", "zb", "msg", "hello"}, {"zb msg"}},
    });
    ASSERT_EQ(answers.size(), 7u);
    EXPECT_EQ(answers[0]["module"], "local");
    EXPECT_EQ(answers[0]["status_text"], "OK");
    EXPECT_EQ(answers[0]["data_hex"], "574f524b53544154494f4e");
    EXPECT_EQ(answers[0]["value"], "WORKSTATION");
    EXPECT_EQ(answers[1]["value"], 0x0013a200);
    EXPECT_EQ(answers[2]["value"], nullptr);  // eight bytes: no number
    EXPECT_EQ(answers[3]["module"], "target");
    EXPECT_EQ(answers[3]["value"], "TURBINE-1");
    EXPECT_EQ(answers[4]["ieee_address"], "0013a200-40a0e001");
    EXPECT_EQ(answers[4]["network_address"], 0xfffe);
    EXPECT_EQ(answers[5]["interface"], "a");
    EXPECT_EQ(answers[6]["answer"], "ok hello");
}

// Without the text form's lines: the same nodes as the '#' lines say.
TEST(JsonOutput, NodeObjectsAgreeWithTheNodeLines) {
    const RunResult text = runTurbinectl({"-D", "sim:turbines=2", "zls"});
    const RunResult json = runTurbinectl({"-D", "sim:turbines=2", "--json", "zls"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    std::string lines;
    for (const Json& node : parsedLines(json.out)) {
        char line[128];
        std::snprintf(line, sizeof line, "# %s (%04x) '%s' 0x%04x\n",
                      node["ieee_address"].get<std::string>().c_str(),
                      node["network_address"].get<unsigned>(),
                      node["name"].get<std::string>().c_str(), node["device_type"].get<unsigned>());
        lines += line;
    }
    EXPECT_EQ(text.out.substr(0, text.out.find("+ found")), lines);
}

TEST(JsonOutput, ARemoteAtCommandWithoutATargetFailsBothWays) {
    expectFailureObjects({{{"zat", "NI"}, {"zb rat"}}}, {"-D", "sim"}, "no radio target");
}

// ---- anemometer ---------------------------------------------------------------

TEST(JsonOutput, AnemometerCountsValuesAndMessagesMatchTheSchema) {
    const std::vector<std::string> anemometer = {"-ia", "-z", "0013a20040a0e001-2001"};
    const auto at = [&](std::vector<std::string> words) {
        words.insert(words.begin(), anemometer.begin(), anemometer.end());
        return words;
    };
    const std::vector<Json> objects = answeredObjects({
        {at({"anem", "count"}), {"anem count"}},
        {at({"anem", "cnt", "m"}), {"anem count"}},
        {at({"anem", "vals"}), {"anem vals"}},
        {at({"aero", "v"}), {"anem vals"}},
        {at({"anem", "hello"}), {"anem"}},
    });
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_FALSE(objects[0]["samples"].empty());
    EXPECT_EQ(objects[0]["samples"], objects[1]["samples"]);  // the form letter changes nothing
    EXPECT_FALSE(objects[2]["items"].empty());
    EXPECT_EQ(objects[4]["message"], "hello");
    EXPECT_NE(objects[4]["answer"].get<std::string>().find("hello"), std::string::npos);

    // The readable form's numbers, one by one.
    std::vector<std::string> textRun = {"-D", "sim"};
    for (const std::string& word : at({"anem", "count"})) textRun.push_back(word);
    const RunResult text = runTurbinectl(textRun);
    ASSERT_EQ(text.status, 0) << text.err;
    std::string list;
    char one[16];
    for (const Json& sample : objects[0]["samples"]) {
        std::snprintf(one, sizeof one, "%5d,", sample["count"].get<int>());
        list += one;
    }
    EXPECT_NE(text.out.find("[" + list + "]"), std::string::npos) << text.out << "\n" << list;
}

// Interface s still selected: the answer never reaches the text decoder.
TEST(JsonOutput, AnAnemometerQueryUnderTheWrongInterfaceFailsBothWays) {
    expectFailureObjects({{{"anem", "cnt"}, {"anem count"}}, {{"anem", "vals"}, {"anem vals"}}},
                         {"-D", "sim", "-r1", "-z", "0013a20040a0e001-2001"}, "interface a");
}

// ---- bootloader and flash buffer ---------------------------------------------

// One script in the bootloader: every word that got its answer writes its
// object; the entry confirmation in the state word is written by its name,
// never by its value.
TEST(JsonOutput, BootAndBufferRecordsMatchTheSchemaAndHideTheConstants) {
    const std::string script =
        writeTempFile("boot.txt",
                      "boot enter\nboot stat\nboot chek\nboot crc 2\nboot crce 2 1\nbuffer crc\n"
                      "buffer load 3\nbuffer fill 0x55aa 16 0\nbuffer write 0 1 2\nbuffer read 4\n"
                      "buffer value 3\nbuffer test 0x5a 16 3\nboot init\nboot halt\n"
                      "boot clear\nboot reset 1\n");
    const std::vector<Json> objects = answeredObjects({
        {{"boot", "stat"}, {"boot stat"}},
        {{"file", script},
         {"boot enter", "boot stat", "boot check", "boot crc", "boot crce", "buffer crc",
          "buffer load", "buffer fill", "buffer write", "buffer read", "buffer value",
          "buffer test", "boot init", "boot halt", "boot clear", "boot reset"}},
        {{"boot", "preset", "3", "4", "7"}, {"boot preset"}},
    });
    ASSERT_EQ(objects.size(), 18u);
    EXPECT_EQ(objects[0]["words"][0]["value"], 17);  // the application runs
    const Json confirmed = {{"value", nullptr}, {"constant", "BOOT_ENTRY_CONFIRM"}};
    EXPECT_EQ(objects[2]["words"][0], confirmed);
    EXPECT_EQ(objects[3]["words"][0], confirmed);
    const int64_t secret = defaultFirmwareConstants().bootEntryConfirm;
    for (const Json& object : objects) {
        if (!object.contains("words")) continue;
        for (const Json& word : object["words"]) EXPECT_NE(word["value"], secret) << object.dump();
    }
    EXPECT_EQ(objects[4]["pages"], 2);
    EXPECT_EQ(objects[5]["first_page"], 1);
    EXPECT_EQ(objects[8]["pattern"], 0x55aa);
    EXPECT_EQ(objects[9]["bytes"], 2);
    // The bytes just written, then the fill (its low byte); as words, low byte first.
    EXPECT_EQ(objects[10]["data"], Json::parse("[1,2,170,170]")) << objects[10].dump();
    EXPECT_EQ(objects[11]["values"], Json::parse("[513,170]")) << objects[11].dump();
    EXPECT_EQ(objects[12]["page"], 3);
    EXPECT_EQ(objects[16]["waited"], false);
    EXPECT_EQ(objects[17]["version"], "7");  // a version is a text, as everywhere
}

TEST(JsonOutput, ASilentBootloaderFailsBootAndBufferWordsBothWays) {
    StatefulSimSite sim({"silent=1"});
    ASSERT_TRUE(sim.ok());
    expectFailureObjects(
        {
            {{"boot", "stat"}, {"boot stat"}},
            {{"buffer", "crc"}, {"buffer crc"}},
            {{"buffer", "read", "4"}, {"buffer read"}},
        },
        {"-D", sim.devicePath(), "-d300", "-r1"}, "no answer");
}

// The lines a text run prints before a word is refused are for a person:
// under --json standard output holds none of them, and an image that boot coff
// refuses is a failure object, as under boot update.
TEST(JsonOutput, RefusedBootBufferAndSpWordsPrintNoTextLines) {
    const std::string image =
        writeCoffFile("chunk.out", coffFile({CoffSection(0x1000, sectionData(256, 0x1000))}));
    const std::vector<std::vector<std::string>> refused = {
        {"boot", "prog", "40", "777"},
        {"boot", "preset", "0", "1", "2"},
        {"buffer", "write", "8", "1", "2", "3"},
        {"sp", "config"},
        {"boot", "coff"},
        {"boot", "coff", image, "3"},
    };
    for (const std::vector<std::string>& words : refused) {
        std::vector<std::string> args = {"-D", "sim", "--json"};
        args.insert(args.end(), words.begin(), words.end());
        const RunResult r = runTurbinectl(args);
        EXPECT_EQ(r.status, 2) << words[1];
        EXPECT_EQ(r.out, "") << words[1];
        for (const std::string& line : linesOf(r.err))
            EXPECT_EQ(line.rfind("turbinectl: ", 0), 0u) << line;
    }
    const std::string broken = writeTempFile("broken.out", "not a coff file at all, too short");
    expectFailureObjects({{{"boot", "coff", broken}, {"boot coff"}}}, {"-D", "sim"},
                         "not a COFF file");
}

}  // namespace
