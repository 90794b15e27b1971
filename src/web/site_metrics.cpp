#include "web/site_metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// The gauges read from a turbine's last record: the record's field, the
// metric's name (its unit in base units, as Prometheus names them) and help.
struct TurbineGauge {
    const char* field;
    const char* metric;
    const char* help;
};
constexpr TurbineGauge kTurbineGauges[] = {
    {"power_w", "turbinectl_turbine_power_watts", "Output power of the last answered poll, W."},
    {"energy_wh", "turbinectl_turbine_energy_watt_hours", "Energy counter of the inverter, Wh."},
    {"rpm", "turbinectl_turbine_rotor_rpm", "Rotor speed, revolutions per minute."},
    {"input_v", "turbinectl_turbine_input_volts", "Alternator input voltage, V."},
    {"dc_v", "turbinectl_turbine_dc_volts", "DC bus voltage, V."},
    {"line1_v", "turbinectl_turbine_line1_volts", "Line 1 voltage, V."},
    {"line2_v", "turbinectl_turbine_line2_volts", "Line 2 voltage, V."},
    {"cpu1_temp_c", "turbinectl_turbine_cpu1_temperature_celsius", "CPU 1 temperature, degrees C."},
    {"cpu2_temp_c", "turbinectl_turbine_cpu2_temperature_celsius", "CPU 2 temperature, degrees C."},
    {"ambient_temp_c", "turbinectl_turbine_ambient_temperature_celsius",
     "Ambient (case) temperature, degrees C."},
};

// Link figures worth a gauge, by the names the link record gives them.
constexpr TurbineGauge kLinkGauges[] = {
    {"signal_dbm", "turbinectl_link_signal_dbm",
     "Signal strength of the module's last probe, dBm."},
    {"round_trip_median_ms", "turbinectl_link_round_trip_median_milliseconds",
     "Median round trip of the module's last probes, ms."},
    {"probes", "turbinectl_link_probes", "Probes of the module's last link check."},
    {"answered", "turbinectl_link_answered", "Probes answered in the module's last link check."},
};

std::optional<double> numberOf(const NamedValues& fields, const char* name) {
    for (const NamedValue& field : fields) {
        if (field.name != name) continue;
        if (const auto* i = std::get_if<int64_t>(&field.value)) return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&field.value); d && std::isfinite(*d)) return *d;
        if (const auto* b = std::get_if<bool>(&field.value)) return *b ? 1.0 : 0.0;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

std::string turbineLabels(const TurbineView& view) {
    return "{turbine=\"" + std::to_string(view.address) + "\",node=\"" + std::to_string(view.node) +
           "\"}";
}

void sample(std::string& out, const char* name, const std::string& labels, double value) {
    out += name;
    out += labels;
    out += ' ';
    out += number(value);
    out += '\n';
}

}  // namespace

std::string escapedLabelValue(const std::string& value) {
    std::string escaped;
    for (char c : value) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::string siteMetricsText(const SiteSnapshot& snapshot, int64_t now) {
    std::string out;
    family(out, "turbinectl_adapter_present", "gauge",
           "1 while the radio adapter is there, else 0.");
    sample(out, "turbinectl_adapter_present", "", snapshot.adapterPresent ? 1 : 0);
    family(out, "turbinectl_rounds_total", "counter", "Poll rounds completed.");
    sample(out, "turbinectl_rounds_total", "", static_cast<double>(snapshot.round));
    const struct {
        const char* name;
        const char* help;
        int64_t value;
    } counters[] = {
        {"turbinectl_polls_total", "Polls sent.", snapshot.counters.polls},
        {"turbinectl_polls_answered_total", "Polls answered.", snapshot.counters.answered},
        {"turbinectl_polls_failed_total", "Polls that got no answer.", snapshot.counters.failed},
        {"turbinectl_round_overruns_total", "Rounds that took longer than the interval.",
         snapshot.counters.overruns},
    };
    for (const auto& counter : counters) {
        family(out, counter.name, "counter", counter.help);
        sample(out, counter.name, "", static_cast<double>(counter.value));
    }

    family(out, "turbinectl_turbine_reachable", "gauge",
           "1 when the last poll was answered, else 0.");
    for (const TurbineView& view : snapshot.turbines)
        sample(out, "turbinectl_turbine_reachable", turbineLabels(view), view.reachable ? 1 : 0);
    family(out, "turbinectl_turbine_data_age_seconds", "gauge",
           "Seconds since the last answered poll.");
    for (const TurbineView& view : snapshot.turbines)
        if (view.lastAnswerTime > 0)
            sample(out, "turbinectl_turbine_data_age_seconds", turbineLabels(view),
                   static_cast<double>(std::max<int64_t>(0, now - view.lastAnswerTime)));
    for (const TurbineGauge& gauge : kTurbineGauges) {
        family(out, gauge.metric, "gauge", gauge.help);
        for (const TurbineView& view : snapshot.turbines) {
            if (view.lastAnswerTime <= 0) continue;
            if (const auto value = numberOf(view.lastRecord.fields, gauge.field))
                sample(out, gauge.metric, turbineLabels(view), *value);
        }
    }
    for (const TurbineGauge& gauge : kLinkGauges) {
        family(out, gauge.metric, "gauge", gauge.help);
        for (const TurbineView& view : snapshot.turbines)
            if (const auto value = numberOf(view.linkFigures, gauge.field))
                sample(out, gauge.metric, turbineLabels(view), *value);
    }
    family(out, "turbinectl_link_verdict", "gauge",
           "1 for the verdict of the module's last link figures, labelled with it.");
    for (const TurbineView& view : snapshot.turbines) {
        if (view.linkVerdict.empty()) continue;
        std::string labels = turbineLabels(view);
        labels.insert(labels.size() - 1,
                      ",verdict=\"" + escapedLabelValue(view.linkVerdict) + "\"");
        sample(out, "turbinectl_link_verdict", labels, 1);
    }

    if (snapshot.anemometer.present) {
        family(out, "turbinectl_anemometer_reachable", "gauge",
               "1 when the anemometer's last poll was answered, else 0.");
        sample(out, "turbinectl_anemometer_reachable", "", snapshot.anemometer.reachable ? 1 : 0);
        family(out, "turbinectl_anemometer_count_mean", "gauge",
               "Mean of the anemometer's counts in its last poll.");
        if (snapshot.anemometer.lastAnswerTime > 0)
            if (const auto mean = numberOf(snapshot.anemometer.lastRecord.fields, "count_mean"))
                sample(out, "turbinectl_anemometer_count_mean", "", *mean);
    }
    return out;
}
