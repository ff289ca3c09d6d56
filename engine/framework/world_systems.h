// hxWorldSystemTable: how a game world reaches the per-world systems of the libraries above it
// (render scene, animation instances, physics, particles, audio emitters, coroutine waits,
// sequences, camera blender) and the two answers it needs from the application shell. Each
// library declares the table of operations the world calls on its system, in its own folder,
// and registers its implementation here at start-up; a test registers its own. A null entry is
// a system that does not exist: worlds then hold none of it and skip its calls. The game object
// owns the record; hxGameEngineSystems points at it. Filled during start-up, read by any thread.
#pragma once

struct hxGameEngineSystems;
struct hxGameWorld;
struct hxSequence;
struct hxWorldRenderSceneOps;
struct hxWorldAnimInstancesOps;
struct hxWorldPhysicsOps;
struct hxWorldParticlesOps;
struct hxWorldAudioEmittersOps;
struct hxWorldCoroutineWaitsOps;
struct hxWorldSequencesOps;
struct hxWorldCameraBlenderOps;

struct hxWorldSystemTable {
  const hxWorldRenderSceneOps* renderScene = nullptr;
  const hxWorldAnimInstancesOps* animInstances = nullptr;
  const hxWorldPhysicsOps* physics = nullptr;
  const hxWorldParticlesOps* particles = nullptr;
  const hxWorldAudioEmittersOps* audioEmitters = nullptr;
  const hxWorldCoroutineWaitsOps* coroutineWaits = nullptr;
  const hxWorldSequencesOps* sequences = nullptr;
  const hxWorldCameraBlenderOps* cameraBlender = nullptr;

  // The top game state's onSequenceFinished, when a world's sequence ends.
  void (*sequenceFinished)(hxGameEngineSystems* systems, hxGameWorld* world, hxSequence* sequence,
                           const char* name) = nullptr;
  // Writes red, green, blue, alpha into the game's fade colour.
  void (*setFadeColour)(hxGameEngineSystems* systems, const float colour[4]) = nullptr;
};
