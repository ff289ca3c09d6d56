// The SMAA passes, three consecutive nodes of a graph: edge detection (type 8) marks edges in
// the stencil of the layer's depth buffer, weight calculation (type 9) computes blending weights
// where the stencil marks an edge, neighbourhood blending (type 10) blends each pixel with its
// neighbours by them. The weight pass binds no constants of its own: its shaders read the pixel
// size the edge pass left bound at slot 10 of both stages, so the SMAA buffer belongs to the
// edge class. The blending pass sets the post-process default depth-stencil state back. Each
// class keeps its vertex shader in a field of its own; the base field stays null.
#pragma once
#include <cstdint>

#include "engine/render/scene/postprocess/post_process_pass.h"

struct hxTexture;

struct hxPostProcessPassSmaaEdgeDetection : hxPostProcessPass {
  hxGpuVertexShader* ownVertexShader;
};

struct hxPostProcessPassSmaaWeightCalculation : hxPostProcessPass {
  hxTexture* areaTexture;    // AreaTexDX10.tex, through the texture cache
  hxTexture* searchTexture;  // SearchTex.tex
  hxGpuVertexShader* ownVertexShader;
};

struct hxPostProcessPassSmaaNeighborBlending : hxPostProcessPass {
  hxGpuVertexShader* ownVertexShader;
};

extern const hxPostProcessPassOps hxSmaaEdgeDetectionPassOps;
extern const hxPostProcessPassOps hxSmaaWeightCalculationPassOps;
extern const hxPostProcessPassOps hxSmaaNeighborBlendingPassOps;

// The buffer and instance count of the edge-detection class (SMAA_PIXEL_SIZE, 16 bytes).
extern hxPassClassConstants hxSmaaConstants;

// SMAA_PIXEL_SIZE of an output of width x height, each counted as at least 1 (the size of the
// texture the pool creates); the last two floats are padding, written as 0.
struct hxSmaaBlock {
  float pixelSize[2];
  float padding[2];
};
static_assert(sizeof(hxSmaaBlock) == 16, "the SMAA constant block");
hxSmaaBlock hxSmaaConstantsFor(uint32_t width, uint32_t height);
