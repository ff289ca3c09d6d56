// The operations a game world calls on its audio emitter list. The audio library registers them
// in the world-system table (engine/framework/world_systems.h); without them a world has no
// emitter list.
#pragma once

struct hxGameWorld;
struct hxAudioEmitterList;

struct hxWorldAudioEmittersOps {
  // An empty list on the audio manager's first heap; null when it cannot be made.
  hxAudioEmitterList* (*create)(hxGameWorld* world);
  // Removes and destroys every emitter and frees the list.
  void (*destroy)(hxGameWorld* world, hxAudioEmitterList* emitters);
};
