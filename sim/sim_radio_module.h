#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Answer of a radio module to one AT command: the status byte of the 0x88 /
// 0x97 response (0 OK, 1 error, 2 invalid command, 3 invalid parameter) and
// the response data.
struct SimAtAnswer {
    uint8_t status = 0;
    std::vector<uint8_t> data;
};

// Role of a module in the network, as node discovery reports it.
enum class SimDeviceRole : uint8_t { Coordinator = 0, Router = 1, EndDevice = 2 };

// One radio module: its identity and its AT registers.  The same object
// answers local AT commands (the workstation's module) and remote ones (a
// node's module); node discovery and the commissioning button are network
// events that the site runs around it.
class SimRadioModule {
  public:
    SimRadioModule(uint64_t serial, uint16_t network, const std::string& identifier,
                   SimDeviceRole role, uint16_t parent, uint32_t deviceTypeId);

    SimAtAnswer at(const std::string& command, const std::vector<uint8_t>& parameter);

    // The node-discovery record that follows the status byte of an ND answer:
    //   MY (2) | SH (4) | SL (4) | NI text | 00 | parent (2) | role (1) |
    //   status 00 | profile C105 | manufacturer 101E | DD (4)
    // All numbers most significant byte first.
    std::vector<uint8_t> discoveryRecord() const;
    // The node-identification frame data (API 0x95) that a receiver writes
    // when this module announces itself:
    //   95 | src64 (8) | src16 (2) | options 02 (broadcast) | remote16 (2) |
    //   remote64 (8) | NI text | 00 | parent (2) | role (1) |
    //   source event 01 (button) | profile (2) | manufacturer (2) | DD (4)
    std::vector<uint8_t> identificationFrame() const;

    uint64_t serial;
    uint16_t network;
    std::string identifier;
    SimDeviceRole role;
    uint16_t parent;
    uint32_t deviceTypeId;

  private:
    void restoreDefaults();
    std::map<std::string, uint64_t> registers;
    std::vector<uint8_t> linkKey;
};

constexpr uint16_t kSimProfileId = 0xC105;
constexpr uint16_t kSimManufacturerId = 0x101E;
