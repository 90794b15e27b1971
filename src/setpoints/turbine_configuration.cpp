#include "setpoints/turbine_configuration.h"

#include <cstdint>
#include <cstdio>

#include "core/settings.h"
#include "protocol/boot_query.h"
#include "protocol/packet_interfaces.h"
#include "protocol/request_catalogue.h"
#include "setpoints/setpoint_file_loader.h"
#include "setpoints/setpoint_requests.h"

namespace {

// A new turbine may sit far out on the radio network; its first answers are
// given many more attempts than everyday requests.
constexpr uint32_t kConfigurationRetries = 24;

// Puts the retries setting back however the preparation ends.
class RetriesOverride {
  public:
    explicit RetriesOverride(uint32_t value) : saved(retries) { retries = value; }
    ~RetriesOverride() { retries = saved; }
    RetriesOverride(const RetriesOverride&) = delete;
    RetriesOverride& operator=(const RetriesOverride&) = delete;

  private:
    uint32_t saved;
};

// Runs the request; when the inverter does not answer, its site key may lock
// it: reset the key at the inverter's own address (the inverter takes a key
// reset only there) and try once more.  On failure targetTurbine is left
// at the inverter's address.
template <typename Request>
bool withSiteKeyReset(uint32_t inverterAddress, Request request) {
    if (request()) return true;
    targetTurbine = inverterAddress;
    if (!resetSiteKey() || !request()) return false;
    targetTurbine = 0;
    return true;
}

}  // namespace

bool prepareTurbineForConfiguration() {
    RetriesOverride override(kConfigurationRetries);
    if (!applicationRunning()) return false;
    const uint32_t inverterAddress = packetDecoder().reply().address;
    if (!withSiteKeyReset(inverterAddress, [] { return pingInverter(); })) return false;
    return withSiteKeyReset(inverterAddress, [] { return setSecurityLevel(7); });
}

bool configureTurbine(const std::string& fileText, int turbineId) {
    if (!prepareTurbineForConfiguration()) return false;
    if (!restoreSetpointDefaults()) return false;
    if (!setInverterSerial(turbineId)) return false;
    FILE* file = fmemopen(const_cast<char*>(fileText.data()), fileText.size(), "r");
    if (!file) return false;
    const bool loaded = loadSetpointFile(file);
    fclose(file);
    if (!loaded) return false;
    // The id goes out again right before the CRCs and the record, so the
    // recorded state carries it whatever the loaded tables hold.
    return setInverterSerial(turbineId) && calculateSetpointCrcs() && recordSetpoints();
}
