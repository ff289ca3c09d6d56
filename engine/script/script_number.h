// Number rules shared by the host's table reads and the script bindings. Lua numbers are
// doubles; native code takes them as 32-bit integers the way the x86 build did: truncated toward
// zero to 64 bits, of which the low 32 are kept, so signed values and unsigned ones up to
// 2^32 - 1 (handles, masks, hashes) both arrive unchanged. No Lua here; any thread.
#pragma once
#include <cstdint>

// NaN, infinities and values outside the 64-bit range give 0 (no undefined conversion).
inline int32_t hxScriptNumberToInt(double value) {
  if (!(value > -9223372036854775808.0 && value < 9223372036854775808.0)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}
