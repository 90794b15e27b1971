#include "setpoints/setpoint_command.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/command_args.h"
#include "cli/command_word.h"
#include "cli/input_file.h"
#include "setpoints/setpoint_file_loader.h"
#include "setpoints/setpoint_requests.h"
#include "setpoints/setpoint_table.h"
#include "setpoints/setpoint_table_names.h"
#include "setpoints/turbine_configuration.h"

SetpointCommand setpointCommand;

namespace {

constexpr uint32_t kAllTables = commandWord("all");
constexpr uint32_t kBasicTables = commandWord("bas");  // tables 0 to 5, as file lines
constexpr int kBasicTableCount = 6;
constexpr size_t kPathSize = 1024;

const char* const kHelp =
    "& sp <cmd>:\n"
    "  default, show <T>, set <T,[>, setv <T,i,V>,\n"
    "  serial <n>, read <file>, print <T>,\n"
    "  config <file> <tid>\n"
    "  calc, crc, write\n"
    "  T=O,I,T,G,C,F,P,S,X,Z\n";

enum class TableForm { Show, Print };

void writeTable(int table, TableForm form) {
    uint32_t words[kSetpointAnswerWords];
    const int count = readSetpointTable(table, words, kSetpointAnswerWords);
    if (count < 0) return;
    const SetpointTable record(table, words, static_cast<size_t>(count));
    if (form == TableForm::Show) {
        record.show();
    } else {
        record.print();
    }
}

void restoreDefaults(SetpointCommand&, CommandArgs&) {
    if (restoreSetpointDefaults()) printf("+ defaults set\n");
}

void recordAll(SetpointCommand&, CommandArgs&) {
    if (recordSetpoints()) printf("+ setpoints recorded\n");
}

void calculateCrcs(SetpointCommand&, CommandArgs&) {
    if (calculateSetpointCrcs()) printf("+ crc calculated\n");
}

void printHelp(SetpointCommand&, CommandArgs&) {
    fputs(kHelp, stdout);
}

// XOR of element 0 of tables 0 to 5, started from 0xFFFF: a quick check that
// two turbines carry the same basic setpoints.
void checkValue(SetpointCommand&, CommandArgs&) {
    uint32_t x = 0xFFFF;
    for (int table = 0; table < kBasicTableCount; ++table) {
        const int first = readFirstSetpoint(table);
        if (first < 0) {
            printf("- fault\n");
            return;
        }
        x ^= static_cast<uint32_t>(first);
    }
    printf("+OK,%d (0x%04x)\n", static_cast<int>(x), x);
}

void changeSerial(SetpointCommand&, CommandArgs& args) {
    int32_t serial = 0;
    if (!args.getInt(serial) || serial == 0) return;
    if (setInverterSerial(serial)) printf("+ change inverter serial to %d\n", serial);
}

// A file that cannot be opened loads nothing and says nothing, as ever; one
// that is refused says why on standard error.
void loadFile(SetpointCommand&, CommandArgs& args) {
    char path[kPathSize];
    if (args.getPath(path, sizeof path) != PathTaken::Taken) return;
    const InputFile opened = openInputFile(path);
    if (opened.outcome != InputFile::Outcome::Opened) {
        reportRefusedInputFile("setpoint file", path, opened);
        return;
    }
    const bool loaded = loadSetpointFile(opened.file);
    fclose(opened.file);
    if (loaded) printf("+ setpoints loaded\n");
}

void configure(SetpointCommand&, CommandArgs& args) {
    char path[kPathSize];
    const PathTaken taken = args.getPath(path, sizeof path);
    if (taken == PathTaken::TooLong) return;
    if (taken == PathTaken::Missing) {
        printf("- no csv specified\n");
        return;
    }
    // The whole file is read and checked before the turbine is touched: the
    // configuration restores the defaults and sets the id before it loads the
    // tables, so a file that cannot be loaded must stop it before that.
    const InputFile opened = openInputFile(path);
    if (opened.outcome != InputFile::Outcome::Opened) {
        if (opened.outcome == InputFile::Outcome::Unopened) {
            fprintf(stderr, "turbinectl: cannot open setpoint file %s: %s\n", path,
                    strerror(opened.error));
        } else {
            reportRefusedInputFile("setpoint file", path, opened);
        }
        return;
    }
    std::string text;
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, opened.file)) > 0;) text.append(chunk, n);
    const bool readWhole = !ferror(opened.file);
    fclose(opened.file);
    if (!readWhole) {
        fprintf(stderr, "turbinectl: cannot read setpoint file %s\n", path);
        return;
    }
    FILE* check = fmemopen(text.data(), text.size(), "r");
    const bool hasTables = check && setpointFileHasTables(check);
    if (check) fclose(check);
    if (!hasTables) {
        fprintf(stderr, "turbinectl: setpoint file %s holds no table line with elements\n", path);
        return;
    }
    int32_t turbineId = 10;
    args.getInt(turbineId);
    if (configureTurbine(text, turbineId)) {
        printf("+ turbine configured to id %d, %s\n", turbineId, path);
    }
}

// Reads the next word into a kept buffer, leaving the buffer as it was when
// no word is there.
template <size_t N>
void keepWord(char (&kept)[N], CommandArgs& args) {
    char word[N];
    if (args.getWord(word, N, false)) memcpy(kept, word, strnlen(word, N - 1) + 1);
}

uint32_t readTableWord(SetpointCommand& command, CommandArgs& args) {
    keepWord(command.tableWord, args);
    return commandWord(command.tableWord);
}

void printTables(SetpointCommand& command, CommandArgs& args) {
    const uint32_t word = readTableWord(command, args);
    if (word == kAllTables) {
        for (int table = 0; table < kSetpointTableCount; ++table)
            writeTable(table, TableForm::Print);
        return;
    }
    const int table = setpointTableIndex(word);
    if (table >= 0) writeTable(table, TableForm::Print);
}

void showTables(SetpointCommand& command, CommandArgs& args) {
    const uint32_t word = readTableWord(command, args);
    if (word == kAllTables) {
        for (int table = 0; table < kSetpointTableCount; ++table)
            writeTable(table, TableForm::Show);
        return;
    }
    if (word == kBasicTables) {
        // Six configuration-file lines: "sp show bas > file" is a backup of
        // the basic tables that "sp read file" loads back.
        for (int table = 0; table < kBasicTableCount; ++table) writeTable(table, TableForm::Print);
        return;
    }
    const int table = setpointTableIndex(word);
    if (table >= 0) writeTable(table, TableForm::Show);
}

void setElement(SetpointCommand& command, CommandArgs& args) {
    const int table = setpointTableIndex(readTableWord(command, args));
    int32_t index = 0;
    int32_t value = 0;
    if (table < 0 || !args.getInt(index) || !args.getInt(value)) return;
    if (setSetpointElement(table, index, value)) printf("+ element %d set %d\n", index, value);
}

struct SubCommand {
    uint32_t word;
    void (*run)(SetpointCommand&, CommandArgs&);
};

// Four-letter words also take the longer words that begin with them; the
// shorter ones must be exactly that word.  "set" is listed in the help text
// but does nothing.
constexpr SubCommand kSubCommands[] = {
    {commandWord("defa"), restoreDefaults}, {commandWord("def"), restoreDefaults},
    {commandWord("calc"), checkValue},      {commandWord("conf"), configure},
    {commandWord("writ"), recordAll},       {commandWord("wri"), recordAll},
    {commandWord("crc"), calculateCrcs},    {commandWord("seri"), changeSerial},
    {commandWord("help"), printHelp},       {commandWord("read"), loadFile},
    {commandWord("rede"), loadFile},        {commandWord("prin"), printTables},
    {commandWord("setv"), setElement},      {commandWord("show"), showTables},
};

}  // namespace

bool SetpointCommand::match(const char* word) {
    return word && strcasecmp(word, "sp") == 0;
}

CommandOutcome SetpointCommand::run(const char*, CommandArgs& args) {
    keepWord(subCommand, args);
    const uint32_t sub = commandWord(subCommand);
    for (const SubCommand& entry : kSubCommands) {
        if (entry.word == sub) {
            entry.run(*this, args);
            break;
        }
    }
    return CommandOutcome::Done;
}

std::vector<uint32_t> setpointSubWords() {
    std::vector<uint32_t> words;
    for (const SubCommand& entry : kSubCommands) words.push_back(entry.word);
    return words;
}
