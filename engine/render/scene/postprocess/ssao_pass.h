// The SSAO passes: screen-space ambient occlusion from one input (hxPostProcessPassSsao, type
// 5) or from two with a normal-strength term and world-space camera vectors
// (hxPostProcessPassSsaoWithNormal, type 6). Both turn the frame's camera into constants for
// their shaders every frame: the projection terms of the near and far distances, the frustum's
// extent at unit distance and a radius given in pixels of a 1024-pixel-wide output. Each class
// keeps its vertex shader of its own and one process-wide constant buffer; both write a format-29
// target through its sRGB view without clearing it. Parameters never change after init.
#pragma once
#include <cstdint>

#include "engine/render/scene/postprocess/post_process_pass.h"

struct hxPostProcessPassSsao : hxPostProcessPass {  // its vertex shader in the base field
  float radius;                    // 6.0, pixels of a 1024-wide output
  float intensity;                 // 0.0
  float rejectAngle;               // pi / 4, radians
  float attenuationStartDistance;  // 25.0
  float attenuationRange;          // 5.0
  uint32_t degenerateLogged;       // a degenerate camera was logged once
};

struct hxPostProcessPassSsaoWithNormal : hxPostProcessPass {
  hxGpuVertexShader* ownVertexShader;  // ssaoWithNormal.vso
  float radius;                        // 24.0
  float intensity;                     // 0.0
  float rejectAngle;                   // pi / 4
  float attenuationStartDistance;      // 25.0
  float attenuationRange;              // 5.0
  float normalStrength;                // 1.0
  uint32_t degenerateLogged;
};

extern const hxPostProcessPassOps hxSsaoPassOps;
extern const hxPostProcessPassOps hxSsaoWithNormalPassOps;

// The buffers and instance counts of the two classes.
extern hxPassClassConstants hxSsaoConstants;
extern hxPassClassConstants hxSsaoWithNormalConstants;

// The blocks as the shaders read them; the padding is written as 0.
struct hxSsaoBlock {
  float camUpRight[2];
  float camProjA;
  float camProjB;
  float aoRadius[2];
  float intensity;
  float rejectAngle;
  float attenStartDis;
  float attenRangeInv;
  float padding[2];
};
static_assert(sizeof(hxSsaoBlock) == 48, "the SSAO constant block");

struct hxSsaoWithNormalBlock {
  float camPosWS[3];
  float camProjA;
  float camForwardWS[3];
  float camProjB;
  float camRight[3];
  float rejectAngle;
  float camUp[3];
  float intensity;
  float aoRadius[2];
  float attenStartDis;
  float attenRangeInv;
  float normalStrength;
  float padding[3];
};
static_assert(sizeof(hxSsaoWithNormalBlock) == 96, "the SSAO-with-normal constant block");

// The blocks of a pass for camera (null: an all-zero camera) over an output of width x height.
// Width and height count as at least 1, the size of the texture the pool creates. A term a
// degenerate camera makes non-finite (far = near, aspect 0, eye = look-at, a field of view whose
// tangent is not finite) is written as 0; the result is then false.
bool hxSsaoConstantsFor(const hxPostProcessPassSsao* pass, const hxGfxCamera* camera, uint32_t width,
                        uint32_t height, hxSsaoBlock* block);
bool hxSsaoWithNormalConstantsFor(const hxPostProcessPassSsaoWithNormal* pass, const hxGfxCamera* camera,
                                  uint32_t width, uint32_t height, hxSsaoWithNormalBlock* block);
