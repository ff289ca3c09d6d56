// Numeric property reading for the light and marker components: the 32-bit value of a property
// as a word or an f32, with a fallback for a property past the count or a string property (whose
// value is a pointer, never a number). The reader remembers such a miss so that the component
// logs it once per init. Used inside a component's init, on its thread.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/core/math.h"
#include "engine/framework/component.h"

struct hxComponentNumbers {
  const uint64_t* values;
  const uint32_t* kinds;
  uint32_t count;
  bool missed = false;  // some property asked for was past the count or a string

  bool has(uint32_t index) {
    const bool number = values && index < count && !(kinds && kinds[index] == PropertyString);
    if (!number) missed = true;
    return number;
  }
  uint32_t word(uint32_t index, uint32_t fallback = 0) {
    return has(index) ? static_cast<uint32_t>(values[index]) : fallback;
  }
  float f32(uint32_t index, float fallback = 0.0f) {
    if (!has(index)) return fallback;
    const uint32_t bits = static_cast<uint32_t>(values[index]);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
  }
  // Sixteen properties from first, row by row; a missing element takes the identity's value.
  Matrix4x4 matrix(uint32_t first) {
    const Matrix4x4 identity = hxMatrix4x4Identity();
    Matrix4x4 m;
    for (uint32_t e = 0; e < 16; ++e) m.m[e] = f32(first + e, identity.m[e]);
    return m;
  }
};
