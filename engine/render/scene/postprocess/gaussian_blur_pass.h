// The Gaussian blur passes: one direction of a 7-tap separable blur (a graph runs one pass
// with a horizontal and one with a vertical offset). Four classes share this record, the
// gaussianBlur vertex shader and one process-wide 48-byte constant buffer: the plain blur (type
// 1), Gamma (2, reads its input through the linear view), Add (3, two inputs) and AddGamma (4,
// two inputs through their sRGB views, written through the linear view into a format-85
// target). Parameters change only through setBlurParams, between addNode and setting the
// graph's root.
#pragma once
#include <cstdint>

#include "engine/render/scene/postprocess/post_process_pass.h"

struct hxPostProcessPassGaussianBlur : hxPostProcessPass {
  float offsetX;  // sample step along x, in texels of the first input
  float offsetY;
  float sigma;   // of the Gaussian, in the same units
  uint32_t hdr;  // non-zero: output format 10 and, in some classes, the linear views
};

extern const hxPostProcessPassOps hxGaussianBlurPassOps;
extern const hxPostProcessPassOps hxGaussianBlurGammaPassOps;
extern const hxPostProcessPassOps hxGaussianBlurAddPassOps;
extern const hxPostProcessPassOps hxGaussianBlurAddGammaPassOps;

// The buffer and instance count all four classes share.
extern hxPassClassConstants hxGaussianBlurConstants;

// The blur block as the shaders read it: three uv offsets, then the centre weight and the
// weights of the taps at +-uvOffset0..2. Bytes 40 to 47 are padding.
struct hxGaussianBlurBlock {
  float uvOffset[3][2];
  float sampleWeight[4];
  float padding[2];
};
static_assert(sizeof(hxGaussianBlurBlock) == 48, "the blur constant block");

// The block for the pass's parameters over a first input of width x height. The uv offsets are
// k x (offset x / w, offset y / h) for k = 1, 2, 3 with w and h at least 1 (a divisor above the
// graph's size gives a 0-size target); the weights are the normalised Gaussian at 0, s, 2s, 3s
// with s = max(offset x, offset y), and (1, 0, 0, 0), the limit as sigma falls to 0, for a sigma
// that is not positive.
hxGaussianBlurBlock hxGaussianBlurConstantsFor(float offsetX, float offsetY, float sigma, uint32_t width,
                                               uint32_t height);
