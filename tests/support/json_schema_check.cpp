/*
 * Passes JSON lines to a Python script through a temporary file and gets the number of bad lines
 * back as its exit code.
 */
#include "support/json_schema_check.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/program_runner.h"

int linesFailingTheSchema(const std::vector<std::string>& lines, bool failureExpected) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const std::string path = writeTempFile("lines.json", text);
    // The shell takes the script in single quotes, so the Python text must not contain one. The
    // script caps its count at 100 because an exit code keeps just 8 bits: 256 bad lines would
    // come back as 0.
    const std::string command =
        "python3 -c '\n"
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "validator = jsonschema.Draft202012Validator(schema)\n"
        "bad = 0\n"
        "for line in open(sys.argv[2]):\n"
        "    for error in validator.iter_errors(json.loads(line)):\n"
        "        if sys.argv[3] == \"say\": print(\"schema:\", error.message, file=sys.stderr)\n"
        "        bad += 1\n"
        "        break\n"
        "sys.exit(min(bad, 100))\n"
        "' " TURBINECTL_JSON_SCHEMA " '" +
        path + "' " + (failureExpected ? "quiet" : "say");
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
