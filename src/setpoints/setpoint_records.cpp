#include "setpoints/setpoint_records.h"

#include "setpoints/setpoint_table_names.h"

namespace {

// Table 9's lines start with ';', the comment mark of a file: it has no letter.
RecordValue tableLetter(int table) {
    const char letter = setpointTableLetter(table);
    if (letter == ';') return nullptr;
    return std::string(1, letter);
}

}  // namespace

Record setpointTableRecord(const char* command, uint32_t turbine, const SetpointTable& table) {
    Record record{command, turbine, {}};
    record.fields.push_back({"table", tableLetter(table.id)});
    record.fields.push_back({"table_number", int64_t{table.id}});
    record.fields.push_back({"table_name", std::string(setpointTableName(table.id))});
    record.fields.push_back({"t", int64_t{table.t}});
    record.fields.push_back({"elements", int64_t{table.len}});
    RecordIntegers values(table.values, table.values + table.len);
    record.fields.push_back({"values", std::move(values)});
    return record;
}

Record setpointElementRecord(uint32_t turbine, int table, int32_t element, int32_t value) {
    return Record{"sp setv",
                  turbine,
                  {{"table", tableLetter(table)},
                   {"table_number", int64_t{table}},
                   {"element", int64_t{element}},
                   {"value", int64_t{value}}}};
}

Record setpointCheckValueRecord(uint32_t turbine, uint32_t checkValue) {
    return Record{"sp calc", turbine, {{"check_value", int64_t{checkValue}}}};
}

Record setpointLoadRecord(uint32_t turbine, const std::string& path, int tablesLoaded,
                          int elementsWritten) {
    return Record{"sp read",
                  turbine,
                  {{"file", path},
                   {"tables_loaded", int64_t{tablesLoaded}},
                   {"elements_written", int64_t{elementsWritten}}}};
}

Record turbineConfigurationRecord(uint32_t turbine, const std::string& path, int32_t turbineId) {
    return Record{"sp config", turbine, {{"file", path}, {"turbine_id", int64_t{turbineId}}}};
}
