#include "history/sqlite_database.h"

#include <utility>

std::optional<double> sqlNumber(const SqlValue& value) {
    if (const int64_t* n = std::get_if<int64_t>(&value)) return static_cast<double>(*n);
    if (const double* d = std::get_if<double>(&value)) return *d;
    return std::nullopt;
}

SqliteStatement::~SqliteStatement() {
    if (statement) f->finalize(statement);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : f(other.f), statement(std::exchange(other.statement, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        if (statement) f->finalize(statement);
        f = other.f;
        statement = std::exchange(other.statement, nullptr);
    }
    return *this;
}

void SqliteStatement::bind(int parameter, const SqlValue& value) {
    struct Binder {
        const SqliteFunctions* f;
        sqlite3_stmt* s;
        int i;
        void operator()(std::nullptr_t) const { f->bindNull(s, i); }
        void operator()(int64_t n) const { f->bindInt64(s, i, n); }
        void operator()(double d) const { f->bindDouble(s, i, d); }
        void operator()(const std::string& text) const {
            f->bindText(s, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
    };
    std::visit(Binder{f, statement, parameter}, value);
}

void SqliteStatement::bindBlob(int parameter, std::string_view bytes) {
    f->bindBlob(statement, parameter, bytes.data(), static_cast<int>(bytes.size()),
                SQLITE_TRANSIENT);
}

SqliteStatement::Step SqliteStatement::step() {
    const int result = f->step(statement);
    if (result == SQLITE_ROW) return Step::Row;
    if (result == SQLITE_DONE) return Step::Done;
    return Step::Failed;
}

bool SqliteStatement::run() {
    const bool done = step() == Step::Done;
    reset();
    return done;
}

void SqliteStatement::reset() {
    f->reset(statement);
    f->clearBindings(statement);
}

SqlValue SqliteStatement::value(int column) const {
    switch (f->columnType(statement, column)) {
        case SQLITE_INTEGER:
            return int64_t{f->columnInt64(statement, column)};
        case SQLITE_FLOAT:
            return f->columnDouble(statement, column);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(f->columnText(statement, column));
            const int bytes = f->columnBytes(statement, column);
            return std::string(text ? text : "", text ? static_cast<size_t>(bytes) : 0);
        }
        default:
            return nullptr;
    }
}

int64_t SqliteStatement::integer(int column) const {
    return f->columnInt64(statement, column);
}

double SqliteStatement::real(int column) const {
    return f->columnDouble(statement, column);
}

bool SqliteStatement::isNull(int column) const {
    return f->columnType(statement, column) == SQLITE_NULL;
}

std::string_view SqliteStatement::blob(int column) const {
    // The pointer first, then the size, as SQLite asks.
    const auto* bytes = static_cast<const char*>(f->columnBlob(statement, column));
    const int size = f->columnBytes(statement, column);
    return bytes ? std::string_view(bytes, static_cast<size_t>(size)) : std::string_view();
}

SqliteDatabase::~SqliteDatabase() {
    // Every statement finalizes through this table, so none may outlive it.
    if (db) f.close(db);
}

SqliteDatabase::Opening SqliteDatabase::open(const std::string& path, Access access) {
    Opening opening;
    SqliteLibrary library = bindSqliteLibrary(kSqliteLibraryName);
    if (!library.bound) {
        opening.reason = "cannot open " + path + ": " + library.reason;
        return opening;
    }
    std::unique_ptr<SqliteDatabase> database(new SqliteDatabase());
    database->f = library.functions;
    database->file = path;
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                  : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    const int result = database->f.open(path.c_str(), &database->db, flags, nullptr);
    if (result != SQLITE_OK) {
        opening.reason =
            database->db ? database->reason() : path + ": " + database->f.errstr(result);
        return opening;
    }
    database->f.extendedResultCodes(database->db, 1);
    // A reader's query or a checkpoint holds the lock for moments only; the
    // writer waits that long rather than losing its round.
    database->f.busyTimeout(database->db, 5000);
    opening.database = std::move(database);
    return opening;
}

bool SqliteDatabase::execute(const char* sql) {
    const char* rest = sql;
    while (rest && *rest) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (f.prepare(db, rest, -1, &statement, &tail) != SQLITE_OK) return false;
        if (!statement) break;  // only blanks or a comment were left
        int result = SQLITE_ROW;
        while (result == SQLITE_ROW) result = f.step(statement);
        f.finalize(statement);
        if (result != SQLITE_DONE) return false;
        rest = tail;
    }
    return true;
}

SqliteStatement SqliteDatabase::prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (f.prepare(db, sql, -1, &statement, nullptr) != SQLITE_OK) return {};
    return SqliteStatement(&f, statement);
}

SqlValue SqliteDatabase::single(const char* sql) {
    SqliteStatement statement = prepare(sql);
    if (!statement.prepared() || statement.step() != SqliteStatement::Step::Row) return nullptr;
    return statement.value(0);
}

std::string SqliteDatabase::reason() const {
    return file + ": " + (db ? f.errmsg(db) : "not open");
}
