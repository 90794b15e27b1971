#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// One result of a command as named values, free of any output format: the
// status poll, a traffic report, and in time every family's answer.  A writer
// (cli/record_writer.h) turns it into text; the command that builds it never
// knows which.

struct NamedValue;
using NamedValues = std::vector<NamedValue>;
// A list of entries, each with its own named fields (an event list, the rows
// of a table), in the order they came.
using RecordEntries = std::vector<NamedValues>;
// A list of plain integers (a setpoint table's values), in order.
using RecordIntegers = std::vector<int64_t>;

// null: the record has no value for the field (a short reply, a time with no
// date); it is still named, so every record of a command has the same fields.
using RecordValue =
    std::variant<std::nullptr_t, bool, int64_t, double, std::string, RecordEntries, RecordIntegers>;

struct NamedValue {
    std::string name;  // says its unit where it has one: power_w, line1_v, cpu1_temp_c
    RecordValue value;

    bool operator==(const NamedValue&) const = default;
};

struct Record {
    std::string command;  // the command word that made it ("stat", "dsta", "traffic")
    // Always an inverter address: the one that answered, else the one asked;
    // never the k of a radio module TURBINE-k, which a record that has one
    // carries as its field "node".
    uint32_t turbine = 0;
    NamedValues fields;  // in the order they are written
};

// A double as a text form that prints it with `decimals` decimals (printf's
// %.*f) shows it: the nearest double to the printed decimal, so the JSON
// shortest form carries the same digits (38.355 printed %.0f is 38); with no
// decimals the whole number, written as an integer.  A value that is not
// finite stays as it is (the writers say null).
RecordValue printedValue(double value, int decimals);

// A command that could not produce its record: the same reason its line on
// standard error gives.
struct RecordFailure {
    std::string command;
    uint32_t turbine = 0;  // the inverter address the request named
    std::string reason;
    // What the failure still knows of where it was asked, written before the
    // reason (watch: the node polled), so a failure names it as its record would.
    NamedValues fields = {};
};
