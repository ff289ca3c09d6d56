/*
 * Folds each byte into the basis by xor and then a multiply; the two character forms widen bytes
 * as signed, so they agree over the same characters.
 */
#include "engine/core/hash.h"

uint32_t hxHashFnv1a(const char* string) {
  uint32_t h = hxFnv1aBasis;
  for (const char* c = string; *c; ++c) h = hxFnv1aStepSigned(h, uint8_t(*c));
  return h;
}

uint32_t hxHashFnv1aString(const char* characters, uint64_t length) {
  uint32_t h = hxFnv1aBasis;
  for (uint64_t i = 0; i < length; ++i) h = hxFnv1aStepSigned(h, uint8_t(characters[i]));
  return h;
}

uint32_t hxHashFnv1a(const void* bytes, uint64_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t h = hxFnv1aBasis;
  // Bytes are taken unsigned here, so bytes of 0x80 or more hash differently than the same bytes
  // passed as characters.
  for (uint64_t i = 0; i < size; ++i) h = (h ^ p[i]) * hxFnv1aPrime;
  return h;
}
