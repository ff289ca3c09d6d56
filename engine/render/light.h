// hxLight: the record of one light, allocated by its Light component from the graphics engine's
// heap A and read by the light manager and the light constants; a render scene frees the records
// still registered with it when it goes. Plain data; whoever owns the world reads and writes it
// on the game-code thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

enum hxLightFlags : uint16_t {
  hxLightCastsShadow = 1u << 0,  // casts the directional shadow
  hxLightDescribed = 1u << 1,    // taken from the description
  hxLightRegistered = 1u << 2,   // owned by the light manager
};

struct hxLight {
  Matrix4x4 world;  // row 2 the direction (w 0), row 3 the position (w 1)
  float color[3];
  float attenuation;
  float radius;        // a point light's reach
  float unused[3];
  float spotCone[3];   // copied unchanged into the light constants
  float coneHeight;    // spot lights
  float coneBaseRadius;
  uint32_t kind;       // 0 = directional
  float shadowAlpha;
  float shadowDistance;
  float shadowFadeOutDistance;
  float shadowBackOffDistance;
  uint32_t descriptionWord;
  uint16_t flags;  // hxLightFlags
  uint8_t tag;     // 4
};
