// hxWorldSystemTable: how a game world reaches the per-world systems of the libraries above it
// (render scene, animation instances, physics, particles, audio emitters, coroutine waits,
// sequences, camera blender) and the two answers it needs from the application shell. The world
// library declares here the table of operations it calls on each system and the records they
// pass; the library that owns a system fills its table and registers it through its module
// (start-up), and a test registers its own. A null entry is a system that does not exist:
// worlds then hold none of it and skip its calls. The game object owns the record;
// hxGameEngineSystems points at it. Filled during start-up, read by any thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

struct hxGameEngineSystems;
struct hxGameWorld;
struct hxGfxCamera;
struct hxLevelCells;
struct hxLevelResourceCache;
struct hxTexture;
struct hxRenderScene;
struct hxAnimInstanceList;
struct hxPhysicsWorld;
struct hxParticleSystem;
struct hxAudioEmitterSet;
struct hxCoroutineWaitList;
struct hxSequence;
struct hxSequencePlayer;
struct hxGameCameraBlender;
struct hxGameEntityComponent;

// ---- render scene: without it a world has no scene.
struct hxWorldRenderSceneOps {
  // hxGfxEngine::createScene for the world; null when it cannot be made.
  hxRenderScene* (*create)(hxGameWorld* world);
  // Releases the scene's lists and light data and frees it.
  void (*destroy)(hxGameWorld* world, hxRenderScene* scene);
  // Adds a level's cell group, starting at the scene's current static-object count, and its
  // cells; the group's id, or hxCellGroupNone (logged) when it cannot be stored.
  uint64_t (*addCells)(hxRenderScene* scene, const hxLevelCells* cells);
  // Removes the group of id with its cells, and moves the groups after its static objects down
  // by its static-object count.
  void (*removeCells)(hxRenderScene* scene, uint64_t groupId);
  // Appends count light maps, the views of two textures each (light map k is views 2k and
  // 2k + 1; a missing texture gives a null view). False (logged, nothing added) when the list
  // cannot grow.
  bool (*addLightMaps)(hxRenderScene* scene, hxTexture* const* textures, uint32_t count);
  // Removes count light maps from light map first on; the later ones move down.
  void (*removeLightMaps)(hxRenderScene* scene, uint32_t first, uint32_t count);
};

// ---- animation instances: without them a world skips its animation steps.
struct hxWorldAnimInstancesOps {
  // An empty list on the animation heap with the scratch stack and the job system; null when
  // it cannot be made.
  hxAnimInstanceList* (*create)(hxGameWorld* world);
  // Frees the list. The instances belong to their components, which take them out of the list
  // when they leave the world: one still listed is logged and left to its owner.
  void (*destroy)(hxGameWorld* world, hxAnimInstanceList* list);
  // One fixed step: updates, then evaluates, then asks for the notifies of every instance that
  // is not paused, at time (the world's scaled total, seconds).
  void (*update)(hxAnimInstanceList* list, float time);
  // The interpolated pass: updateInterpolated on every instance that is not paused, then
  // evaluateInterpolated on each of them with the scratch stack, at time.
  void (*updateInterpolated)(hxAnimInstanceList* list, float time);
};

// ---- physics: without it nothing steps, and camera ray queries hit nothing.
// The closest hit of a ray query.
struct hxPhysicsRayHit {
  Vector3 point;
  Vector3 normal;
  void* object;    // the collision object hit; null: no hit
  float fraction;  // along the ray, 0 at its start
};

struct hxWorldPhysicsOps {
  // A physics world on the physics heap with an empty dynamics world, stepping by fixedStep
  // with at most maxSubSteps sub-steps; null when it cannot be made.
  hxPhysicsWorld* (*create)(hxGameWorld* world, float fixedStep, int32_t maxSubSteps);
  // Removes every physics object, destroys the dynamics world and frees both.
  void (*destroy)(hxGameWorld* world, hxPhysicsWorld* physics);
  uint32_t (*step)(hxPhysicsWorld* physics, float dt);
  // Places bodies remainder seconds after the last step: local time, motion states, actions.
  void (*interpolate)(hxPhysicsWorld* physics, float remainder);
  // Closest hit from from to to among objects of the group and mask; false when nothing is hit.
  bool (*rayQuery)(hxPhysicsWorld* physics, const Vector3& from, const Vector3& to, uint16_t group, uint16_t mask,
                   hxPhysicsRayHit* out);
};

// ---- particles: without them a world has no particles.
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

// ---- audio emitters: without them a world has no emitter set.
struct hxWorldAudioEmittersOps {
  // An empty set on the audio heap; null when it cannot be made.
  hxAudioEmitterSet* (*create)(hxGameWorld* world);
  // Removes and destroys every emitter and frees the set.
  void (*destroy)(hxGameWorld* world, hxAudioEmitterSet* emitters);
};

// ---- coroutine waits: without them a world has no wait list.
struct hxWorldCoroutineWaitsOps {
  // hxScriptEngine::createCoroutineWaitList of the engine's host; null without one.
  hxCoroutineWaitList* (*create)(hxGameWorld* world);
  // Drops every sleeping coroutine's reference and frees the list.
  void (*destroy)(hxGameWorld* world, hxCoroutineWaitList* waits);
  // Ages the list by dt and resumes the coroutines whose time ran out.
  void (*update)(hxCoroutineWaitList* waits, float dt);
};

// ---- sequences: without them a world plays no sequences and none of them scales, freezes,
// silences or colours it.
// Flags of a sequence's definition.
enum hxSequenceFlag : uint32_t {
  SequenceFlagLoop = 0x1,           // local time wraps; the sequence never stops by itself
  SequenceFlagAutoPlay = 0x2,       // starts as its level joins a world; resets leave it alone
  SequenceFlagTimeScale = 0x4,      // the instance's speed scales the world's time
  SequenceFlagFadeColor = 0x8,      // the instance's colour becomes the game's fade colour
  SequenceFlagCamera = 0x10,        // the sequence is a camera source while it plays
  SequenceFlagBlockInput = 0x20,    // the world's components see no input
  SequenceFlagFreezePhysics = 0x40,
};

// What the world reads of one instance.
struct hxWorldSequenceState {
  uint32_t playing;          // bit 0 of the instance's flags
  uint32_t definitionFlags;  // hxSequenceFlag
  float speed;
  float colour[4];
  float blendIn, blendOut;   // seconds, for camera tracks
};

// Called as callback(player, instance, name, user).
typedef void (*hxSequenceCallback)(hxSequencePlayer* player, hxSequence* sequence, const char* name, void* user);

struct hxWorldSequencesOps {
  // An empty player on the world's heap; null when it cannot be made.
  hxSequencePlayer* (*create)(hxGameWorld* world);
  // Frees the player (its instances are gone after clear).
  void (*destroy)(hxGameWorld* world, hxSequencePlayer* player);
  void (*setCallbacks)(hxSequencePlayer* player, hxSequenceCallback started, hxSequenceCallback finished,
                       void* user);
  // One step of every instance at time (the world's scaled total, seconds).
  void (*update)(hxSequencePlayer* player, hxGameWorld* world, float time);
  uint32_t (*count)(const hxSequencePlayer* player);
  hxSequence* (*instance)(const hxSequencePlayer* player, uint32_t index);
  const char* (*name)(const hxSequencePlayer* player, uint32_t index);
  void (*state)(const hxSequence* sequence, hxWorldSequenceState* out);
  // hxSequence::update of one playing instance with its level matrix; true when that stopped it.
  bool (*updateInstance)(hxSequencePlayer* player, uint32_t index, hxGameWorld* world, float time);
  // The camera a camera track has set, null until one of its events sets it; the world hands
  // it to the camera blender as the source of a playing camera track, with the sequence as its
  // user data.
  hxGfxCamera* (*evaluateCamera)(void* sequence);
  // Removes every instance, releasing the sequence files through the level resource cache.
  void (*clear)(hxSequencePlayer* player, hxLevelResourceCache* cache);
  // Adds a level's sequence under name with the level's matrix at time (the world timer's
  // scaled total, seconds); an auto-play sequence starts at once. The level keeps the instance.
  void (*add)(hxSequencePlayer* player, const char* name, hxSequence* sequence, const Matrix4x4& matrix,
              hxGameWorld* world, float time);
  // Takes a level's sequence out again (its name freed); the instance stays with its level.
  void (*remove)(hxSequencePlayer* player, hxSequence* sequence);
  // Stops and rewinds every sequence that does not play by itself (the level reset).
  void (*reset)(hxSequencePlayer* player);
};

// What a sequence drives in the libraries that own cameras, lights, particle effects and audio
// emitters. Each owner fills its entries at start-up; a null entry is an absent system, whose
// channels and events do nothing. The sequence code checks the component's type first.
struct hxSequenceTargetTable {
  // The hxGfxCamera of a TypeCamera component (null when it has none).
  hxGfxCamera* (*camera)(hxGameEntityComponent* component) = nullptr;
  // Component index (0 red, 1 green, 2 blue) of a TypeLight component's light colour.
  void (*setLightColour)(hxGameEntityComponent* component, uint32_t index, float value) = nullptr;
  // Turns a TypeParticleEffect component's particles on or off.
  void (*enableParticles)(hxGameEntityComponent* component, bool enable) = nullptr;
  // Plays or pauses a TypeAudioEmitter component's emitter.
  void (*playAudio)(hxGameEntityComponent* component, bool play) = nullptr;
};

// ---- camera blender: without it a world's camera tracks move no camera.
// What a blender's ray query reports.
struct hxCameraRayResult {
  Vector3 point;
  Vector3 normal;
  uint32_t hit;  // 1 when something was hit
};

// Answers a blender's ray query from from to to; user is the world.
typedef void (*hxCameraRayQuery)(hxCameraRayResult* out, const Vector3& from, const Vector3& to, void* user);
// A camera source's camera now, or null when it has none.
typedef hxGfxCamera* (*hxCameraSourceFunction)(void* user);

struct hxWorldCameraBlenderOps {
  // A blender on the world's heap with its four zone slots free and its defaults; null when it
  // cannot be made.
  hxGameCameraBlender* (*create)(hxGameWorld* world);
  // Empties its lists and frees it.
  void (*destroy)(hxGameWorld* world, hxGameCameraBlender* blender);
  void (*setRayQuery)(hxGameCameraBlender* blender, hxCameraRayQuery query, void* user);
  // Once per world update with the frame's scaled time.
  void (*update)(hxGameCameraBlender* blender, float dt);
  // Adds a source that blends in over blendTime (1 s when 0).
  void (*addCameraSource)(hxGameCameraBlender* blender, float blendTime, hxCameraSourceFunction evaluate,
                          void* user);
  // Fades the source out over blendTime, or removes it at once when blendTime is 0.
  void (*removeCameraSource)(hxGameCameraBlender* blender, float blendTime, hxCameraSourceFunction evaluate,
                             void* user);
};

struct hxWorldSystemTable {
  const hxWorldRenderSceneOps* renderScene = nullptr;
  const hxWorldAnimInstancesOps* animInstances = nullptr;
  const hxWorldPhysicsOps* physics = nullptr;
  const hxWorldParticlesOps* particles = nullptr;
  const hxWorldAudioEmittersOps* audioEmitters = nullptr;
  const hxWorldCoroutineWaitsOps* coroutineWaits = nullptr;
  const hxWorldSequencesOps* sequences = nullptr;
  const hxWorldCameraBlenderOps* cameraBlender = nullptr;
  hxSequenceTargetTable sequenceTargets;

  // The top game state's onSequenceFinished, when a world's sequence ends.
  void (*sequenceFinished)(hxGameEngineSystems* systems, hxGameWorld* world, hxSequence* sequence,
                           const char* name) = nullptr;
  // Writes red, green, blue, alpha into the game's fade colour.
  void (*setFadeColour)(hxGameEngineSystems* systems, const float colour[4]) = nullptr;
};
