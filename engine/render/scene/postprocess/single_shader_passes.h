// The single-shader passes that draw with the graph's common vertex shader: filmic tone mapping
// (type 16) maps a high-range image through a filmic curve with fixed parameters into a
// format-29 target; depth downscale (type 0) renders a depth image into a format-41 (R32_FLOAT)
// target; copy (type 20, "none") copies its input to its output, through the sRGB views of
// typeless pooled targets so the values pass unchanged. Only the tone mapping has constants, one
// process-wide 32-byte buffer; its curve parameters never change after init and are separate
// from the camera's tone-map parameters.
#pragma once
#include <cstdint>

#include "engine/render/scene/postprocess/post_process_pass.h"

struct hxPostProcessPassFilmicToneMapping : hxPostProcessPass {
  float a;         // 0.22, shoulder strength
  float b;         // 0.30, linear strength
  float c;         // 0.10, linear angle
  float d;         // 0.10, toe strength
  float e;         // 0.01, toe numerator
  float f;         // 0.30, toe denominator
  float w;         // 11.2, linear white point
  float exposure;  // 1.0
};

// Depth downscale and copy append nothing.
struct hxPostProcessPassDownScaleDepth : hxPostProcessPass {};
struct hxPostProcessPassNone : hxPostProcessPass {};

extern const hxPostProcessPassOps hxFilmicToneMappingPassOps;
extern const hxPostProcessPassOps hxDownScaleDepthPassOps;
extern const hxPostProcessPassOps hxNonePassOps;

// The buffer and instance count of the tone-mapping class.
extern hxPassClassConstants hxFilmicToneMappingConstants;

// The block as the shader reads it ("explosure" is the shader's own name).
struct hxFilmicToneMappingBlock {
  float a;
  float b;
  float bTimesC;
  float dTimesE;
  float dTimesF;
  float eOverF;
  float oneOverFilmicW;
  float exposure;
};
static_assert(sizeof(hxFilmicToneMappingBlock) == 32, "the filmic constant block");

// The curve ((A x + B C) x + D E) / ((A x + B) x + D F) - E / F of the pass's parameters.
float hxFilmicCurve(const hxPostProcessPassFilmicToneMapping* pass, float x);
// The block of the pass's parameters, its derived terms computed afresh.
hxFilmicToneMappingBlock hxFilmicToneMappingConstantsFor(const hxPostProcessPassFilmicToneMapping* pass);
