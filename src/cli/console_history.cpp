/*
 * Works out where typed lines are stored, creates the folders leading there, and tells which lines
 * may be stored at all. The functions share no state: the path built first is the input for making
 * the folders, and the filter looks only at the words of one line.
 */
#include "cli/console_history.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cli/command_word.h"
#include "cli/line_words.h"

std::string consoleHistoryPath(const char* xdgStateHome, const char* home) {
    if (xdgStateHome && xdgStateHome[0] == '/') {
        return std::string(xdgStateHome) + "/turbinectl/history";
    }
    if (home && home[0]) return std::string(home) + "/.local/state/turbinectl/history";
    return {};
}

bool makeHistoryFolder(const std::string& historyPath, std::string& reason) {
    const size_t last = historyPath.rfind('/');
    if (last == std::string::npos || last == 0) return true;
    // Starts at 1 to pass over the root slash and makes parents before children: "/a/b/history"
    // gives "/a", then "/a/b". Folders already there (EEXIST) are accepted.
    for (size_t slash = historyPath.find('/', 1); slash != std::string::npos && slash <= last;
         slash = historyPath.find('/', slash + 1)) {
        const std::string folder = historyPath.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            reason = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

namespace {

// Only the first four characters count, and the zero-filled fifth byte ends the text, since copy()
// adds no terminator.
uint32_t wordValue(std::string_view word) {
    char text[5] = {0};
    word.copy(text, 4);
    return commandWord(text);
}

// Compares just the first two letters, in either case, so a key value joined on, as in "ky01", is
// caught too.
bool isKeyCommand(std::string_view word) {
    if (word.size() < 2) return false;
    const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(word[1])));
    return (a == 'K' && b == 'Y') || (a == 'N' && b == 'K');
}

}  // namespace

bool keepInHistory(std::string_view line) {
    const std::vector<std::string_view> words = lineWords(line);
    if (words.empty()) return false;
    // An AT command is the word after zbat, zat, or zb at/atq/rat; "each"
    // may put one anywhere in the line.
    for (size_t i = 0; i + 1 < words.size(); ++i) {
        const uint32_t word = wordValue(words[i]);
        size_t at = 0;
        if (word == commandWord("zbat") || word == commandWord("zat")) {
            at = i + 1;
        } else if (word == commandWord("zb") && i + 2 < words.size()) {
            const uint32_t sub = wordValue(words[i + 1]);
            if (sub == commandWord("at") || sub == commandWord("atq") ||
                sub == commandWord("rat")) {
                at = i + 2;
            }
        }
        // Zero means no AT command starts here, as a found one has index 1 or more. For "zb atq
        // NK", i = 0 gives at = 2, and the line is dropped.
        if (at && isKeyCommand(words[at])) return false;
    }
    return true;
}
