/*
 * Sets up the forward renderer's operation table, in which init clears the pass pointers and keeps
 * the shared resources. The drawing slots stay null.
 */
#include "engine/render/renderer.h"

void hxRendererInit(hxRenderer* renderer, hxHeap*, hxGfxDevice*, hxGfxSharedResources* shared) {
  renderer->state = 0;
  renderer->shared = shared;
  renderer->camera = nullptr;
  renderer->shaderSets = nullptr;
  renderer->frameAllocator = nullptr;
  renderer->commands = nullptr;
  renderer->skipsLogged = 0;
}

void hxRendererNothing(hxRenderer*) {}

const hxRendererOps hxForwardRendererOps = {hxRendererInit, hxRendererNothing, nullptr, nullptr, nullptr,
                                            hxRendererNothing};
