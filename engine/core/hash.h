// FNV-1a, 32-bit: the one hash of the engine. Asset caches key their entries by the hash of a
// name alone, so the exact bytes matter: string characters are widened as signed 8-bit values
// (stored content hashes depend on it), while byte buffers are taken unsigned. Any thread.
#pragma once
#include <cstdint>

constexpr uint32_t hxFnv1aBasis = 0x811c9dc5u;
constexpr uint32_t hxFnv1aPrime = 16777619u;

// One step over a byte widened as a signed value, as character data is hashed.
inline uint32_t hxFnv1aStepSigned(uint32_t hash, uint8_t byte) {
  return (hash ^ uint32_t(int32_t(static_cast<signed char>(byte)))) * hxFnv1aPrime;
}

// Hash of the characters up to the terminating NUL; the empty string gives the basis.
uint32_t hxHashFnv1a(const char* string);
// Hash of the first length characters of a string that is not NUL-terminated where it ends
// (names stored in content files), widened signed: the same value as the C-string form over
// the same characters.
uint32_t hxHashFnv1aString(const char* characters, uint64_t length);
// Hash of size bytes taken unsigned (records of render state).
uint32_t hxHashFnv1a(const void* bytes, uint64_t size);
