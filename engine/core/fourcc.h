// Four-character codes: tags of attribute blocks, keys of event and record values, hot-reload
// extension keys. The first character goes into the most significant byte, so codes print in
// reading order. Any thread.
#pragma once
#include <cstdint>

// The first min(length, 4) characters packed most significant first, padded with zero bytes.
// Each character is widened as a signed 8-bit value, so one of 0x80 or above sets every bit
// above its own byte: stored codes depend on it.
uint32_t hxFourCC(const char* string);
// hxFourCC of the text from the path's last '.' on, dot included (".texture" gives ".tex").
// A path without a '.' gives 0.
uint32_t hxExtensionCode(const char* path);
// The four characters of code in reading order, NUL-terminated, for messages.
void hxFourCCText(uint32_t code, char out[5]);
