// Socket-library start-up stand-in: the engine starts it (version 2.2) and cleans it up, and
// uses nothing else, so both succeed and do nothing else. Any thread.
#pragma once
#include <cstdint>

constexpr uint16_t hxOsNetVersion22 = 0x0202;  // minor in the high byte, major in the low byte

struct hxOsNetData {
  uint16_t version;      // the version in use
  uint16_t highVersion;  // the highest version offered
};

// Returns 0 (success) and fills data when given.
int32_t hxOsNetStartup(uint16_t version, hxOsNetData* data);
int32_t hxOsNetCleanup();
