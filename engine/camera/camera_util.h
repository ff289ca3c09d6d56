// Small helpers the camera components share: reading number properties and inverting entity
// matrices without letting a singular one through. Pure functions; any thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

struct hxGameEntityComponent;

// The f32 in the low 32 bits of property index's 8-byte value; 0 (logged with the component's
// type and tag) when the list holds no such property or the value is not finite.
float hxCameraPropertyF32(const hxGameEntityComponent* component, const uint64_t* values, uint32_t count,
                          uint32_t index);
// The same for a u32.
uint32_t hxCameraPropertyU32(const hxGameEntityComponent* component, const uint64_t* values, uint32_t count,
                             uint32_t index);
// The engine's inverse of m, or the identity when that inverse is not finite (a singular matrix
// on the adjugate path), the answer the block path gives for a singular complement.
Matrix4x4 hxCameraInverse(const Matrix4x4& m);
// True when all count values are finite; else false, logged with what.
bool hxCameraAllFinite(const float* values, uint32_t count, const char* what);
// The window aspect width / height, 1 when the height is 0.
float hxCameraAspect(uint32_t width, uint32_t height);
