// The operations a game world calls on its particle system. The particle library registers them
// in the world-system table (engine/framework/world_systems.h); without them a world has no
// particles.
#pragma once

struct hxGameWorld;
struct hxParticleSystem;

struct hxWorldParticlesOps {
  // A particle system on the effect heap, wired to the world's render scene and animation
  // instances; null when it cannot be made.
  hxParticleSystem* (*create)(hxGameWorld* world);
  // Destroys every effect and frees the system.
  void (*destroy)(hxGameWorld* world, hxParticleSystem* particles);
  // Once per world update with the frame's scaled time.
  void (*update)(hxParticleSystem* particles, float dt);
  void (*resetEffects)(hxParticleSystem* particles);
};
