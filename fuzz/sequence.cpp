// Keyframe sequence files from their file image. A file the reader accepts is played in a small
// world with the real sequence player, stepped at 60 Hz through its length (at most 20 s of
// steps, then once at its end): the reader's checks are what keeps the player's streaming and
// events inside their buffers.
#include <cmath>

#include "engine/anim/components/sequence_player.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/world.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxSequenceDefinition* d = hxReadSequenceDefinition(fuzzHeap(), data, size, "fuzz.seq");
  if (!d) return 0;
  const float length = d->length;
  hxFreeSequenceDefinition(d);

  static hxLevelResourceCache cache;
  static hxWorldSystemTable table;
  static hxGameEngineSystems systems{};
  static bool ready = false;
  if (!ready) {
    cache.init(&fuzzContent().files, fuzzHeap());
    table.sequences = &hxSequencePlayerWorldOps;
    systems.worldSystems = &table;
    systems.levelResourceCache = &cache;
    ready = true;
  }
  fuzzContent().write("engine/fuzz.seq", data, size);
  hxSequence* sequence = cache.get("engine/fuzz.seq");
  hxGameWorld* world = sequence ? hxGameWorld::create(&systems, fuzzHeap()) : nullptr;
  if (!world || !world->sequencePlayer) {
    if (world) hxGameWorld::destroy(world);
    cache.release(sequence);
    return 0;
  }
  hxSequencePlayer* player = world->sequencePlayer;
  player->addSequence("fuzz", sequence, hxMatrix4x4Identity(), world, 0.0f);
  if (player->findSequence("fuzz") < 0) cache.release(sequence);  // not added: still the harness's
  player->playSequence("fuzz", world, 0.0f);
  const float end = std::fmin(std::fmax(length, 0.0f), 20.0f);
  for (int step = 1; step <= int(end * 60.0f) + 1; ++step) player->update(world, float(step) / 60.0f);
  player->update(world, length);
  hxGameWorld::destroy(world);  // releases the sequence through the cache
  return 0;
}
