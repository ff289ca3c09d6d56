// The operations a game world calls on its sequence player: the update, what the world reads of
// each sequence instance, and the callbacks it installs. The animation library registers them
// in the world-system table (engine/framework/world_systems.h); without them a world plays no
// sequences and none of them scales, freezes, silences or colours it.
#pragma once
#include <cstdint>

struct hxGameWorld;
struct hxGfxCamera;
struct Matrix4x4;
struct hxLevelResourceCache;
struct hxSequence;
struct hxSequencePlayer;

// Flags of a sequence's definition that the world reads.
enum hxSequenceDefinitionFlag : uint32_t {
  SequenceScalesWorld = 0x4,    // the instance's speed scales the world's time
  SequenceFadeColour = 0x8,     // the instance's colour becomes the game's fade colour
  SequenceCameraTrack = 0x10,   // the sequence is a camera source while it plays
  SequenceDisablesInput = 0x20, // the world's components see no input
  SequenceFreezesPhysics = 0x40,
};

// What the world reads of one instance.
struct hxWorldSequenceState {
  uint32_t playing;          // bit 0 of the instance's flags
  uint32_t definitionFlags;  // hxSequenceDefinitionFlag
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
  // Evaluates a camera track into camera; the world hands it to the camera blender as the
  // source of a playing camera track, with the sequence as its user data.
  void (*evaluateCamera)(void* sequence, hxGfxCamera* camera);
  // Removes every instance, releasing the sequence files through the level resource cache.
  void (*clear)(hxSequencePlayer* player, hxLevelResourceCache* cache);
  // Adds a level's sequence under name with the level's matrix at time (the world timer's
  // scaled total, seconds); an auto-play sequence starts at once. The level keeps the instance.
  void (*add)(hxSequencePlayer* player, const char* name, hxSequence* sequence, const Matrix4x4& matrix,
              hxGameWorld* world, float time);
  // Takes a level's sequence out again (its name freed); the instance stays with its level.
  void (*remove)(hxSequencePlayer* player, hxSequence* sequence);
};
