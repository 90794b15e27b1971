#pragma once
#include <string>

// A CSV file that rows are appended to, one whole line per write.
//
// The file is created when missing and gets the header line; an existing file
// is only appended to when its first line is the same header, so rows never
// land under columns that mean something else.  A row is in the file whole or
// not at all: a write that fails takes back what part of the row went in, and
// a cut last row left by an earlier run (a full disk, a power cut) is taken
// away at open, saying so once on standard error.
struct CsvLogFile {
    enum class Outcome { Opened, Unopened, NotRegular, OtherHeader };

    Outcome outcome = Outcome::Unopened;
    int fd = -1;    // open for appending when Opened; closeCsvLogFile closes it
    int error = 0;  // the system's error number when Unopened or a row failed
};

// Opens (or creates) the file at path for rows under `headerLine` (a whole CSV
// line with its CRLF).  An empty file gets the header; a file whose first line
// differs is refused.  A cut last row is removed (one line on standard error
// names the file and the bytes removed).
CsvLogFile openCsvLogFile(const char* path, const std::string& headerLine);

// Why the file was refused, as one "turbinectl: " line on standard error
// naming it; nothing for Opened.
void reportRefusedCsvLogFile(const char* path, const CsvLogFile& refused);

// Appends one whole line, so an interruption leaves only whole rows.  False
// when the system did not take all of it: the file is cut back to its length
// before the row and `error` says why (ENOSPC, EFBIG, EIO, ...).
bool appendCsvRow(CsvLogFile& file, const std::string& line);

void closeCsvLogFile(CsvLogFile& file);
