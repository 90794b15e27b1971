#pragma once
#include <string>
#include <vector>

// Validates each line (one JSON object) against docs/json-schema.json with
// python3-jsonschema; the number of lines that do not validate (-1 when
// python could not run).  The first error of each line goes to standard
// error unless a failure is expected.
int linesFailingTheSchema(const std::vector<std::string>& lines, bool failureExpected = false);
