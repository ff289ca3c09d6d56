// The bright passes that frame the bloom: hxPostProcessPassBright (type 18) keeps the bright
// part of its input in a small format-85 target, with brightIntensity written to its shader
// every frame through one process-wide 16-byte constant buffer; hxPostProcessPassBrightCombine
// (type 19) draws its two inputs (the scene colour and the blurred bloom) into a format-29
// target, with no constants. Both draw with the graph's common post-process vertex shader.
#pragma once
#include <cstdint>

#include "engine/render/scene/postprocess/post_process_pass.h"

struct hxPostProcessPassBright : hxPostProcessPass {
  float brightIntensity;  // 1.0; nothing changes it after init
};

// The combine appends nothing.
struct hxPostProcessPassBrightCombine : hxPostProcessPass {};

extern const hxPostProcessPassOps hxBrightPassOps;
extern const hxPostProcessPassOps hxBrightCombinePassOps;

// The buffer and instance count of the bright class.
extern hxPassClassConstants hxBrightConstants;
