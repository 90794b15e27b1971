#include "history/sqlite_functions.h"

#include "core/shared_library.h"

SqliteLibrary bindSqliteLibrary(const char* fileName) {
    SqliteLibrary library;
    const SharedLibrary opened = openSharedLibrary(fileName);
    if (!opened.handle) {
        library.reason = opened.reason;
        return library;
    }
    SqliteFunctions& f = library.functions;
    std::string& reason = library.reason;
    const auto bind = [&](const char* symbol, auto*& function) {
        return bindLibraryFunction(opened, fileName, symbol, function, reason);
    };
    // Stops at the first missing function; its reason names it.
    library.bound =
        bind("sqlite3_open_v2", f.open) && bind("sqlite3_close_v2", f.close) &&
        bind("sqlite3_errmsg", f.errmsg) && bind("sqlite3_errstr", f.errstr) &&
        bind("sqlite3_extended_result_codes", f.extendedResultCodes) &&
        bind("sqlite3_busy_timeout", f.busyTimeout) && bind("sqlite3_prepare_v2", f.prepare) &&
        bind("sqlite3_finalize", f.finalize) && bind("sqlite3_reset", f.reset) &&
        bind("sqlite3_clear_bindings", f.clearBindings) &&
        bind("sqlite3_bind_int64", f.bindInt64) && bind("sqlite3_bind_double", f.bindDouble) &&
        bind("sqlite3_bind_text", f.bindText) && bind("sqlite3_bind_null", f.bindNull) &&
        bind("sqlite3_bind_blob", f.bindBlob) && bind("sqlite3_step", f.step) &&
        bind("sqlite3_column_type", f.columnType) && bind("sqlite3_column_int64", f.columnInt64) &&
        bind("sqlite3_column_double", f.columnDouble) &&
        bind("sqlite3_column_text", f.columnText) && bind("sqlite3_column_bytes", f.columnBytes) &&
        bind("sqlite3_column_blob", f.columnBlob);
    return library;
}
