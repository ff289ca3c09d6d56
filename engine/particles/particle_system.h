// The particle system of a world and the per-type emitter steps: ageing, moving, removing and
// spawning particles and trail points, with one random generator per system so a world replays
// the same particles. Steps allocate nothing but the growth of the world's animation list when a
// mesh particle's animation joins it, and run on the thread that runs the world update.
#pragma once
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/core/inline_array.h"
#include "engine/particles/particle_effect.h"
#include "platform/gfx/gpu.h"

struct hxAnimInstanceList;
struct hxAnimLayersInstance;
struct hxRenderScene;
struct hxMesh;

// One batch of the frame's particle draw: kind 0 draws count 16-bit indices from the dynamic
// buffers, kind 1 draws count instances of one mesh node. The builders fill it in.
struct hxParticleDrawCommand {
  hxInputLayout* inputLayout;
  hxShaderProgram* program;
  hxGpuShaderResourceView* texture;
  union {
    uint64_t indexOffset;  // kind 0: bytes into the dynamic index buffer, in the low half
    const hxMesh* mesh;    // kind 1
  };
  uint32_t kind;
  uint32_t vertexOffset;  // bytes into the dynamic vertex buffer: first vertex or instance record
  uint32_t count;         // indices (kind 0) or instances (kind 1)
  uint32_t sortKey;       // depth in bits 16-31, the definition's layer in bits 0-7
  uint32_t stride;        // bytes per vertex or instance record
};
static_assert(sizeof(hxParticleDrawCommand) == 56, "draw commands are 56 bytes");

struct hxParticleSystem {
  hxInlineArray<hxParticleEffect*, 1> effects;  // the live effects, in no order
  hxInlineArray<hxParticleDrawCommand, 1> commands;  // the frame's draw commands
  hxHeap* heap = nullptr;
  hxParticleEffectManager* manager = nullptr;
  hxGfxEngine* gfx = nullptr;
  hxRenderScene* scene = nullptr;
  hxAnimInstanceList* animations = nullptr;
  hxParticleEffectManager* drawResources = nullptr;
  uint32_t seed = 1;  // the random generator's state

  // A draw in 0..1 (both reachable) from the system's generator.
  float random();
  // a + r x (b - a) for one draw r.
  float random(float a, float b) { return a + random() * (b - a); }

  // One step of a billboard or trail emitter under the effect's transform. Non-zero when the
  // emitter has finished: nothing live and no further emission in this step.
  uint32_t updateBillboardEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                                  uint32_t spawning);
  uint32_t updateTrailEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                              uint32_t spawning);
  // One step of a mesh emitter: every particle ages, moves and spins, poses its own skeleton
  // copies from its own animation and encloses its model's nodes in the bounds; then new
  // particles spawn (they move and enter the bounds from the next step). A dead particle's
  // animation leaves the world's list, a new one's is started on it. Same result as above.
  uint32_t updateMeshEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                             uint32_t spawning);

  // Starts every layer of instance in its state 0 lead seconds before the animation list's clock
  // and appends it to the list. False, logged, without a list or when the list cannot grow (the
  // instance then does not run).
  bool registerAnimation(hxAnimLayersInstance* instance, float lead);
  // Takes instance off the world's animation list; one not listed is ignored.
  void removeAnimation(hxAnimLayersInstance* instance);
};


// The emitter's world transform: effect x attach joint (when attached) x local transform.
hxDualQuat hxParticleEmitterTransform(const hxParticleEmitter& emitter, const hxDualQuat& effectTransform);
