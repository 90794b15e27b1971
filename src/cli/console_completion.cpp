#include "cli/console_completion.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "cli/command_reference.h"
#include "cli/command_word.h"
#include "cli/line_words.h"
#include "cli/text_scan.h"

namespace {

// What the argument at the cursor may be.
struct Offer {
    std::vector<std::string> words;
    bool files = false;
};

std::vector<std::string> splitBlanks(std::string_view text) {
    std::vector<std::string> words;
    for (std::string_view word : lineWords(text)) words.emplace_back(word);
    return words;
}

bool sameCommandWord(const std::string& typed, const char* word) {
    return commandWord(typed.c_str()) == commandWord(word);
}

void addWord(std::vector<std::string>& words, const std::string& word) {
    if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The argument texts name values in <> or capitals ("<file>", "SECONDS") or
// as a lower-case word in brackets ("[n]", "[count]"), and write the words a
// user types as they are: alone ("reset") or as alternatives ("[+|1]",
// "<T>|all|bas").  A bracketed word alone is such a word only where it is
// also an alternative elsewhere ("[all]").  "level" is a value among
// alternatives ("[level|all|off]").
bool isTypedWord(const std::string& part) {
    return !part.empty() && part != "level" && std::all_of(part.begin(), part.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c)) ||
               std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-';
    });
}

std::vector<std::string> splitAlternatives(const std::string& token) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= token.size()) {
        size_t end = token.find('|', start);
        if (end == std::string::npos) end = token.size();
        parts.push_back(token.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string withoutBrackets(std::string token) {
    token.erase(
        std::remove_if(token.begin(), token.end(), [](char c) { return c == '[' || c == ']'; }),
        token.end());
    return token;
}

// Every word the reference writes as one of several alternatives.
std::vector<std::string> alternativeWords() {
    std::vector<std::string> found;
    for (const CommandFamily& family : commandFamilies()) {
        for (const ReferenceEntry& entry : family.entries) {
            for (const std::string& token : splitBlanks(entry.arguments)) {
                if (token.find('|') == std::string::npos) continue;
                for (const std::string& part : splitAlternatives(withoutBrackets(token))) {
                    if (isTypedWord(part)) addWord(found, part);
                }
            }
        }
    }
    return found;
}

// One argument of an argument text ("<T>|all|bas", "[chunk]", "<FILE.png|FILE.svg>").
void describeArgument(const std::string& written, const ConsoleVocabulary& vocabulary,
                      Offer& offer) {
    const std::string token = withoutBrackets(written);
    const std::string lower = lowerCase(token);
    if (lower.find("file") != std::string::npos || lower.find("path") != std::string::npos ||
        lower.find(".csv") != std::string::npos) {
        offer.files = true;
        return;
    }
    if (token.find('|') == std::string::npos && token != "<T>") {
        const bool bracketed = written.front() == '[';
        const auto& alternatives = alternativeWords();
        if (isTypedWord(token) && (!bracketed || std::find(alternatives.begin(), alternatives.end(),
                                                           token) != alternatives.end())) {
            addWord(offer.words, token);
        }
        return;
    }
    for (const std::string& part : splitAlternatives(token)) {
        if (part == "<T>") {
            for (const std::string& name : vocabulary.tableNames) addWord(offer.words, name);
        } else if (isTypedWord(part)) {
            addWord(offer.words, part);
        }
    }
}

// The arguments an argument text describes, as written: options ("-o"
// followed by its value, "[--dry-run]" alone) and positional arguments.
struct ArgumentShape {
    std::vector<std::string> options;                               // every option word
    std::vector<std::pair<std::string, std::string>> optionValues;  // option, its value's text
    std::vector<std::string> positional;
};

ArgumentShape shapeOf(const char* arguments) {
    // "[TURBINES | all]" is one argument.
    std::string text;
    for (const char* p = arguments; *p; ++p) {
        if (p[0] == ' ' && p[1] == '|' && p[2] == ' ') {
            text += '|';
            p += 2;
        } else {
            text += *p;
        }
    }
    const std::vector<std::string> tokens = splitBlanks(text);
    ArgumentShape shape;
    for (size_t i = 0; i < tokens.size(); ++i) {
        std::string token = tokens[i];
        const bool closed = token.back() == ']';
        if (token.front() == '[') token.erase(0, 1);
        if (!token.empty() && token.front() == '-') {
            if (closed) token.pop_back();
            shape.options.push_back(token);
            if (!closed && i + 1 < tokens.size() && tokens[i + 1].front() != '[') {
                shape.optionValues.emplace_back(token, tokens[i + 1]);
                ++i;
            }
            continue;
        }
        shape.positional.push_back(tokens[i]);
    }
    return shape;
}

// What may follow the words typed after a command (and its sub-word) whose
// arguments are described by argumentText.
void offerArguments(const char* argumentText, const std::vector<std::string>& typed,
                    const std::string& partial, const ConsoleVocabulary& vocabulary, Offer& offer) {
    const ArgumentShape shape = shapeOf(argumentText);
    if (!typed.empty()) {
        for (const auto& [option, value] : shape.optionValues) {
            if (typed.back() == option) {
                describeArgument(value, vocabulary, offer);
                return;
            }
        }
    }
    if (!partial.empty() && partial.front() == '-') {
        for (const std::string& option : shape.options) addWord(offer.words, option);
        return;
    }
    size_t position = 0;
    for (size_t i = 0; i < typed.size(); ++i) {
        const bool takesValue =
            std::any_of(shape.optionValues.begin(), shape.optionValues.end(),
                        [&](const auto& pair) { return pair.first == typed[i]; });
        if (takesValue) {
            ++i;
        } else if (typed[i].front() != '-') {
            ++position;
        }
    }
    if (position < shape.positional.size()) {
        describeArgument(shape.positional[position], vocabulary, offer);
    }
}

Offer offerFor(const std::vector<std::string>& typed, const std::string& partial,
               const ConsoleVocabulary& vocabulary);

// The words after a command word: its sub-words and what its own argument
// text allows, or what follows a sub-word.
void offerAfterCommand(const std::vector<std::string>& typed, const std::string& partial,
                       const ConsoleVocabulary& vocabulary, Offer& offer) {
    const std::string& command = typed[0];
    const std::vector<std::string> rest(typed.begin() + 1, typed.end());
    for (const CommandFamily& family : commandFamilies()) {
        for (const ReferenceEntry& entry : family.entries) {
            if (!sameCommandWord(command, entry.command)) continue;
            if (std::string_view(entry.arguments) == "<command line>") {
                // each: the rest is a command line of its own.
                const Offer inner = offerFor(rest, partial, vocabulary);
                for (const std::string& word : inner.words) addWord(offer.words, word);
                offer.files = offer.files || inner.files;
                return;
            }
            if (!entry.subWord[0]) {
                offerArguments(entry.arguments, rest, partial, vocabulary, offer);
            } else if (rest.empty()) {
                addWord(offer.words, entry.subWord);
            } else if (sameCommandWord(rest[0], entry.subWord)) {
                offerArguments(entry.arguments, {rest.begin() + 1, rest.end()}, partial, vocabulary,
                               offer);
            }
        }
    }
}

Offer offerFor(const std::vector<std::string>& typed, const std::string& partial,
               const ConsoleVocabulary& vocabulary) {
    Offer offer;
    const bool help = !typed.empty() && sameCommandWord(typed[0], "help");
    if (typed.empty() || (help && typed.size() == 1)) {
        if (help) {
            for (const CommandFamily& family : commandFamilies()) addWord(offer.words, family.name);
        }
        for (const CommandFamily& family : commandFamilies()) {
            for (const ReferenceEntry& entry : family.entries) addWord(offer.words, entry.command);
        }
        if (!help) addWord(offer.words, "help");
        return offer;
    }
    if (!help) offerAfterCommand(typed, partial, vocabulary, offer);
    return offer;
}

// Names in the folder of the partial path that begin with its last part;
// folders end with "/".  Hidden names only when the part begins with a dot.
std::vector<std::string> fileNames(const std::string& partial) {
    const size_t slash = partial.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : partial.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? partial : partial.substr(slash + 1);
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name[0] == '.' && (base.empty() || base[0] != '.')) continue;
        if (name.compare(0, base.size(), base) != 0) continue;
        struct stat entryStatus {};
        const bool isFolder =
            stat((folder + name).c_str(), &entryStatus) == 0 && S_ISDIR(entryStatus.st_mode);
        names.push_back(folder + name + (isFolder ? "/" : ""));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

ConsoleCompletion completeConsoleLine(std::string_view beforeCursor,
                                      const ConsoleVocabulary& vocabulary) {
    std::vector<std::string> typed = splitBlanks(beforeCursor);
    std::string partial;
    if (!beforeCursor.empty() && !isWhiteSpace(beforeCursor.back())) {
        partial = typed.back();
        typed.pop_back();
    }
    const Offer offer = offerFor(typed, partial, vocabulary);
    std::vector<std::string> fits;
    for (const std::string& word : offer.words) {
        if (word.compare(0, partial.size(), partial) == 0) fits.push_back(word);
    }
    if (offer.files) {
        for (const std::string& name : fileNames(partial)) addWord(fits, name);
    }
    ConsoleCompletion completion;
    if (fits.empty()) return completion;
    if (fits.size() == 1) {
        completion.insert = fits[0].substr(partial.size());
        if (fits[0].back() != '/') completion.insert += ' ';
        return completion;
    }
    size_t shared = fits[0].size();
    for (const std::string& word : fits) {
        size_t n = 0;
        while (n < shared && n < word.size() && word[n] == fits[0][n]) ++n;
        shared = n;
    }
    if (shared > partial.size()) {
        completion.insert = fits[0].substr(partial.size(), shared - partial.size());
    } else {
        completion.choices = fits;
    }
    return completion;
}
