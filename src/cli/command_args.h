#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class PathTaken { Missing, Taken, TooLong };

// The cursor through which a handler reads the words after its command word.
// A false result means nothing suitable was there; the cursor has not moved.
class CommandArgs {
  public:
    virtual ~CommandArgs() = default;
    virtual bool hasMore() = 0;
    virtual int count() = 0;
    virtual bool getFloat(float& out) = 0;
    virtual bool getInt(int32_t& out) = 0;
    virtual bool getChar(char& out) = 0;
    virtual bool getWord(char* buffer, size_t size, bool commaSeparated) = 0;
    virtual char peek() = 0;
    virtual bool isNumber() = 0;
    virtual void rewind() = 0;
    virtual void skip() = 0;
    // The next blank-separated word as it stands, without moving the cursor;
    // empty when there is none.  Valid until the arguments change.
    virtual std::string_view peekWord() = 0;

    // A double-quoted string with backslash escapes, or else one word.
    bool getString(char* buffer, size_t size);
    // One word taken as a file path of at most size-1 characters.  A longer
    // path is not cut, since the cut one names another file: it is passed
    // over, buffer is left empty and a line on standard error names it.
    PathTaken getPath(char* buffer, size_t size);

  protected:
    // getInt and getFloat of both kinds: check the next character, take one
    // comma-separated word into a small buffer and convert its leading part.
    bool takeInt(int32_t& out);
    bool takeFloat(float& out);
};

// Copies one word at position into out (at most size-1 characters kept, the
// rest of the word passed over), terminates it, steps over one separator when
// one is in force and stands there, then over blanks.
void extractWord(char* out, const char*& position, size_t size, char separator);
// The word at position up to the next blank or the end.
std::string_view wordAt(const char* position);

// Arguments over the rest of one text line (console and script lines).
class LineArgs : public CommandArgs {
  public:
    void set(const char* text) { start = position = text; }
    bool hasMore() override;
    int count() override;
    bool getFloat(float& out) override;
    bool getInt(int32_t& out) override;
    bool getChar(char& out) override;
    bool getWord(char* buffer, size_t size, bool commaSeparated) override;
    char peek() override;
    bool isNumber() override;
    void rewind() override;
    void skip() override;
    std::string_view peekWord() override;

    const char* start = nullptr;
    const char* position = nullptr;
};

// Arguments over an array of strings followed by a null entry (program
// arguments after the options).
class ArgvArgs : public CommandArgs {
  public:
    ArgvArgs(int count, char** strings);
    bool hasMore() override;
    int count() override;
    bool getFloat(float& out) override;
    bool getInt(int32_t& out) override;
    bool getChar(char& out) override;
    bool getWord(char* buffer, size_t size, bool commaSeparated) override;
    char peek() override;
    bool isNumber() override;
    void rewind() override;
    void skip() override;
    std::string_view peekWord() override;

    const char* position = nullptr;
    char** strings = nullptr;
    char** current = nullptr;
    int total = 0;
    int left = 0;

  private:
    void moveOn();
};
