#include "engine/render/renderer.h"

namespace {

void forwardInit(hxRenderer* renderer, hxHeap*, hxGfxDevice*, hxGfxSharedResources* shared) {
  renderer->state = 0;
  renderer->shared = shared;
}

void nothing(hxRenderer*) {}

}  // namespace

const hxRendererOps hxForwardRendererOps = {forwardInit, nothing};
