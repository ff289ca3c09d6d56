// The engine's one pseudo-random generator: a linear congruential step over a caller-owned u32
// seed (seed × 214013 + 2531011, modulo 2^32) whose bits 16..30 are the drawn value. Callers
// that must agree on one sequence share the seed; nothing here is locked. Any thread that owns
// the seed it passes.
#pragma once
#include <cstdint>

// Advances the seed and returns its 15-bit draw, 0..32767.
inline uint32_t hxRandomNext(uint32_t* seed) {
  *seed = *seed * 214013u + 2531011u;
  return (*seed >> 16) & 0x7FFF;
}

// Advances the seed and returns the draw as a number in [0, 1] (single precision).
inline float hxRandomUnit(uint32_t* seed) { return float(hxRandomNext(seed)) / 32767.0f; }
