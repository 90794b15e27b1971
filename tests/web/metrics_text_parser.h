#pragma once
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

// A strict reader of Prometheus's text format 0.0.4, as much of it as a
// scraper relies on: every line is a HELP, a TYPE or a sample; a metric's
// HELP and TYPE come once, before its first sample; a metric's samples are
// not split by another's; label values use only the escapes \\ \" \n.
struct MetricSample {
    std::string name;
    std::map<std::string, std::string> labels;  // unescaped
    double value = 0;
};

struct ParsedMetrics {
    std::vector<MetricSample> samples;
    std::map<std::string, std::string> types;
    std::vector<std::string> errors;  // each naming its line

    // The value of the one sample of name whose labels include these.
    std::vector<double> values(const std::string& name,
                               const std::map<std::string, std::string>& labels = {}) const {
        std::vector<double> found;
        for (const MetricSample& sample : samples) {
            if (sample.name != name) continue;
            bool all = true;
            for (const auto& [key, value] : labels) {
                const auto it = sample.labels.find(key);
                all = all && it != sample.labels.end() && it->second == value;
            }
            if (all) found.push_back(sample.value);
        }
        return found;
    }
};

inline bool readLabels(const std::string& text, std::map<std::string, std::string>& labels) {
    static const std::regex name("[a-zA-Z_][a-zA-Z0-9_]*");
    size_t at = 0;
    while (at < text.size()) {
        const size_t equals = text.find('=', at);
        if (equals == std::string::npos) return false;
        const std::string key = text.substr(at, equals - at);
        if (!std::regex_match(key, name) || labels.count(key)) return false;
        if (equals + 1 >= text.size() || text[equals + 1] != '"') return false;
        std::string value;
        size_t i = equals + 2;
        for (; i < text.size() && text[i] != '"'; ++i) {
            if (text[i] == '\n') return false;
            if (text[i] != '\\') {
                value += text[i];
                continue;
            }
            if (++i >= text.size()) return false;
            if (text[i] == '\\' || text[i] == '"') {
                value += text[i];
            } else if (text[i] == 'n') {
                value += '\n';
            } else {
                return false;
            }
        }
        if (i >= text.size()) return false;
        labels[key] = value;
        at = i + 1;
        if (at < text.size()) {
            if (text[at] != ',') return false;
            ++at;
        }
    }
    return true;
}

inline bool readSampleValue(const std::string& text, double& value) {
    if (text == "NaN" || text == "+Inf" || text == "-Inf") return true;
    static const std::regex number("[-+]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][-+]?[0-9]+)?");
    if (!std::regex_match(text, number)) return false;
    value = std::stod(text);
    return true;
}

inline ParsedMetrics parseMetricsText(const std::string& text) {
    ParsedMetrics parsed;
    static const std::regex metricName("[a-zA-Z_:][a-zA-Z0-9_:]*");
    static const std::regex sampleLine(
        "([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{(.*)\\})? ([^ ]+)( -?[0-9]+)?");
    std::set<std::string> helped, typed, finished;
    std::string current;
    size_t start = 0;
    int number = 0;
    if (!text.empty() && text.back() != '\n')
        parsed.errors.push_back("the text does not end a line");
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string where = "line " + std::to_string(++number) + " '" + line + "'";
        std::smatch match;
        if (line.rfind("# HELP ", 0) == 0 || line.rfind("# TYPE ", 0) == 0) {
            const bool help = line[2] == 'H';
            const std::string rest = line.substr(7);
            const size_t space = rest.find(' ');
            const std::string name = rest.substr(0, space);
            if (!std::regex_match(name, metricName) || space == std::string::npos) {
                parsed.errors.push_back(where + ": bad HELP or TYPE");
                continue;
            }
            std::set<std::string>& seen = help ? helped : typed;
            if (!seen.insert(name).second) parsed.errors.push_back(where + ": given twice");
            if (finished.count(name) || current == name)
                parsed.errors.push_back(where + ": after the metric's samples");
            if (!help) {
                const std::string type = rest.substr(space + 1);
                if (type != "counter" && type != "gauge" && type != "untyped" &&
                    type != "histogram" && type != "summary")
                    parsed.errors.push_back(where + ": unknown type");
                parsed.types[name] = type;
            }
        } else if (std::regex_match(line, match, sampleLine)) {
            MetricSample sample;
            sample.name = match[1];
            if (match[2].matched && !readLabels(match[3], sample.labels))
                parsed.errors.push_back(where + ": bad labels");
            if (!readSampleValue(match[4], sample.value))
                parsed.errors.push_back(where + ": bad value");
            if (!typed.count(sample.name) || !helped.count(sample.name))
                parsed.errors.push_back(where + ": sample before its HELP and TYPE");
            if (sample.name != current) {
                if (finished.count(sample.name))
                    parsed.errors.push_back(where + ": the metric's samples are split");
                if (!current.empty()) finished.insert(current);
                current = sample.name;
            }
            parsed.samples.push_back(sample);
        } else {
            parsed.errors.push_back(where + ": neither HELP, TYPE nor a sample");
        }
    }
    return parsed;
}
