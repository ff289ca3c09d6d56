/*
 * Reads camera component properties and guards camera maths against bad values. Each property is
 * an 8-byte slot whose low 32 bits hold the value. A missing or non-finite property is logged with
 * the component's tag and type and reads as 0. The matrix and aspect helpers fall back to the
 * identity or to 1 rather than pass on a non-finite result.
 */
#include "engine/camera/camera_util.h"

#include <cmath>
#include <cstring>

#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"

namespace {

uint32_t lowWord(const hxGameEntityComponent* component, const uint64_t* values, uint32_t count, uint32_t index) {
  // A null list or an index at or past count counts as missing; the cast keeps the low 32 bits.
  if (values && index < count) return static_cast<uint32_t>(values[index]);
  char tagText[5];
  // Holds the four tag characters and a NUL.
  hxFourCCText(component->tag, tagText);
  hxLogStub("component '%s' of type %u: property %u is missing; it reads as 0\n", tagText, component->type, index);
  return 0;
}

}  // namespace

float hxCameraPropertyF32(const hxGameEntityComponent* component, const uint64_t* values, uint32_t count,
                          uint32_t index) {
  const uint32_t word = lowWord(component, values, count, index);
  float value;
  // The bits are copied, not converted: a word of 0x3F800000 reads as 1.0f.
  std::memcpy(&value, &word, sizeof(value));
  // NaN and both infinities fall through to the log and 0.
  if (std::isfinite(value)) return value;
  char tagText[5];
  hxFourCCText(component->tag, tagText);
  hxLogStub("component '%s' of type %u: property %u is not a finite number; it reads as 0\n", tagText, component->type,
            index);
  return 0.0f;
}

uint32_t hxCameraPropertyU32(const hxGameEntityComponent* component, const uint64_t* values, uint32_t count,
                             uint32_t index) {
  return lowWord(component, values, count, index);
}

Matrix4x4 hxCameraInverse(const Matrix4x4& m) {
  const Matrix4x4 inverse = hxMatrix4x4Inverse(m);
  // A singular m yields a non-finite inverse, which becomes the identity here.
  return hxMatrix4x4IsFinite(inverse) ? inverse : hxMatrix4x4Identity();
}

float hxCameraAspect(uint32_t width, uint32_t height) {
  // For example, 1920 by 1080 gives 1.777…, and a height of 0 gives 1 instead of a division by
  // zero.
  return height == 0 ? 1.0f : static_cast<float>(width) / static_cast<float>(height);
}

bool hxCameraAllFinite(const float* values, uint32_t count, const char* what) {
  for (uint32_t i = 0; i < count; ++i) {
    // The scan stops at the first bad value, so one call logs at most once.
    if (!std::isfinite(values[i])) {
      hxLogStub("camera: %s holds a value that is not a finite number; it is ignored\n", what);
      return false;
    }
  }
  return true;
}
