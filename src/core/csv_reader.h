#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// CSV text as RFC 4180 writes it (the reading side of csv_line.h): records of
// comma-separated fields; a field enclosed in double quotes may hold commas,
// CR, LF and doubled double quotes.  Records end with CRLF or a bare LF; the
// last one may have no line end.  Nothing is checked about the number of
// fields: that is the caller's to judge against its header.
struct CsvRecord {
    std::vector<std::string> fields;
    size_t line = 0;  // the line the record starts on, from 1
};

struct CsvText {
    enum class Outcome {
        Read,            // every record whole
        OpenQuote,       // the text ends inside a quoted field
        TextAfterQuote,  // a character other than , CR or LF follows a closing quote
    };

    Outcome outcome = Outcome::Read;
    std::vector<CsvRecord> records;  // the records before the fault, when there is one
    size_t faultLine = 0;            // where the faulty field starts
};

CsvText readCsvText(std::string_view text);

// "ends inside a quoted field" / "has text after a closing quote"; empty for Read.
const char* csvFaultText(CsvText::Outcome outcome);
