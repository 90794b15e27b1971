#pragma once
#include <sqlite3.h>

#include <string>

// SQLite's functions as the history calls them, bound from the library when a
// run first opens a history rather than by the dynamic loader at program
// start: most runs never touch the history, and every library the loader maps
// costs each of them its time (docs/architecture.md, "Start-up").  sqlite3.h
// gives the types and constants; the build needs libsqlite3-dev for it, the
// program links nothing of it.
struct SqliteFunctions {
    decltype(&sqlite3_open_v2) open = nullptr;
    decltype(&sqlite3_close_v2) close = nullptr;
    decltype(&sqlite3_errmsg) errmsg = nullptr;
    decltype(&sqlite3_errstr) errstr = nullptr;
    decltype(&sqlite3_extended_result_codes) extendedResultCodes = nullptr;
    decltype(&sqlite3_busy_timeout) busyTimeout = nullptr;
    decltype(&sqlite3_prepare_v2) prepare = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_clear_bindings) clearBindings = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_bind_double) bindDouble = nullptr;
    decltype(&sqlite3_bind_text) bindText = nullptr;
    decltype(&sqlite3_bind_null) bindNull = nullptr;
    decltype(&sqlite3_bind_blob) bindBlob = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_column_type) columnType = nullptr;
    decltype(&sqlite3_column_int64) columnInt64 = nullptr;
    decltype(&sqlite3_column_double) columnDouble = nullptr;
    decltype(&sqlite3_column_text) columnText = nullptr;
    decltype(&sqlite3_column_bytes) columnBytes = nullptr;
    decltype(&sqlite3_column_blob) columnBlob = nullptr;
};

// The library's file name as the dynamic loader looks it up: the soname of
// Debian's libsqlite3-0.
inline constexpr const char* kSqliteLibraryName = "libsqlite3.so.0";

// A bound table, or why there is none.
struct SqliteLibrary {
    SqliteFunctions functions;
    bool bound = false;
    std::string reason;  // when not bound: names the library and what failed
};

// Opens the library of that file name and binds every function of the table;
// not bound when the library cannot be opened or lacks one of them.  Each
// database binds its own table: the loader maps the library once and hands
// the same one back to every later open.
SqliteLibrary bindSqliteLibrary(const char* fileName);
