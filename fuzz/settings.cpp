// The payload of setting.sav (inside the engine's framing, which save_file covers).
#include "action/data/save_game.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxSettings settings{};
  hxCheckSettings(data, uint32_t(size), &settings);
  return 0;
}
