#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "history/sqlite_functions.h"

// A value as a column of no declared type holds it: SQLite keeps each value
// with its own type, so one column carries a power in watts, a state word or
// a firmware version text alike.
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// An integer or real value as a number; nothing for text or null.
std::optional<double> sqlNumber(const SqlValue& value);

// One prepared statement of a database, which it must not outlive.  Every
// value reaches SQL through a bound parameter (?1, ?2 ...), never through the
// SQL text.
class SqliteStatement {
  public:
    SqliteStatement() = default;
    SqliteStatement(const SqliteFunctions* functions, sqlite3_stmt* statement)
        : f(functions), statement(statement) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool prepared() const { return statement != nullptr; }

    // Parameters count from 1, as ?1 in the text.
    void bind(int parameter, const SqlValue& value);
    // Bytes bound as a blob (a text is bound as text by bind).
    void bindBlob(int parameter, std::string_view bytes);

    enum class Step { Row, Done, Failed };
    Step step();
    // Runs a statement that returns no rows: true when it finished, ready to
    // be bound and run again either way.
    bool run();
    // Ready to be bound and stepped again from the start.
    void reset();

    // Columns count from 0.
    SqlValue value(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    bool isNull(int column) const;
    // A blob column's bytes, valid until the statement is stepped or reset.
    std::string_view blob(int column) const;

  private:
    const SqliteFunctions* f = nullptr;
    sqlite3_stmt* statement = nullptr;
};

// An open database file.  Failures are values: every call that can fail says
// so, and reason() gives SQLite's words after the file's name.
class SqliteDatabase {
  public:
    enum class Access { ReadOnly, ReadWrite };

    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    struct Opening {
        std::unique_ptr<SqliteDatabase> database;  // null when it could not be opened
        std::string reason;                        // then why, naming the file
    };
    // ReadWrite creates the file when it is missing; ReadOnly needs it there.
    static Opening open(const std::string& path, Access access);

    // Runs SQL text of the program's own that takes no values (schema,
    // pragmas, BEGIN/COMMIT); true when every statement of it ran.
    bool execute(const char* sql);
    // A statement of the program's own text; not prepared when SQLite refused
    // it (reason() says why).
    SqliteStatement prepare(const char* sql);

    // The first column of the first row of a statement without parameters
    // (a pragma's answer); null when it gave none.
    SqlValue single(const char* sql);

    const std::string& path() const { return file; }
    // "<file>: <SQLite's message>" of the last failure.
    std::string reason() const;

  private:
    SqliteDatabase() = default;
    SqliteFunctions f;
    sqlite3* db = nullptr;
    std::string file;
};
