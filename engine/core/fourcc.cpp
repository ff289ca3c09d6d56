/*
 * Packs up to four characters into a code with the first character in the top byte, stopping early
 * at a terminator, and unpacks a code back into text.
 */
#include "engine/core/fourcc.h"

#include <cstring>

uint32_t hxFourCC(const char* string) {
  uint32_t code = 0;
  for (int i = 0; i < 4 && string[i]; ++i)
    code |= uint32_t(int32_t(static_cast<signed char>(string[i]))) << (8 * (3 - i));
  return code;
}

uint32_t hxExtensionCode(const char* path) {
  const char* dot = strrchr(path, '.');
  return dot ? hxFourCC(dot) : 0;
}

void hxFourCCText(uint32_t code, char out[5]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(code >> (24 - 8 * i));
  out[4] = '\0';
}
