/*
 * Implements the player's name-keyed operations and the table through which a world drives them.
 * Each sequence sits at one index across three lists (level matrix, sequence, heap copy of its
 * name), and add, remove and clear keep them the same length. Lookups use findSequence's linear
 * scan. A start binds with the inverse of the stored level matrix, while each step passes
 * hxSequenceUpdate the matrix itself. Pause and resume keep localTime and move startTime instead.
 */
#include "engine/anim/components/sequence_player.h"

#include <cstring>
#include <new>

#include "engine/anim/components/sequence.h"
#include "engine/core/log.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/world.h"

namespace {

// The level inverse a start binds with; a level matrix that cannot be inverted binds as the
// identity rather than filling tracks with non-finite values.
Matrix4x4 levelInverse(const Matrix4x4& matrix) {
  const Matrix4x4 inverse = hxMatrix4x4Inverse(matrix);
  if (hxMatrix4x4IsFinite(inverse)) return inverse;
  hxLogStub("sequence: its level matrix has no inverse; bound as placed at the origin\n");
  return hxMatrix4x4Identity();
}

}  // namespace

hxSequencePlayer::hxSequencePlayer(hxHeap* playerHeap)
    : levelMatrices(playerHeap), sequences(playerHeap), names(playerHeap), heap(playerHeap) {}

// Leaves the sequence neither playing nor paused, so update skips it and resumeSequence ignores it
// until playSequence starts it again.
void hxSequenceRewind(hxSequence* s) {
  s->flags &= ~uint32_t(SequencePlaying | SequencePaused);
  s->camera = nullptr;
  std::memset(s->colour, 0, sizeof(s->colour));
  s->keyCursor = 0;
  s->eventCursor = 0;
  s->eventDataCursor = 0;
  s->startTime = 0.0f;
  s->localTime = 0.0f;
  s->speed = 1.0f;
}

void hxSequencePlayer::addSequence(const char* name, hxSequence* sequence, const Matrix4x4& matrix,
                                   hxGameWorld* world, float time) {
  // The extra byte copies the terminator along with the name.
  const uint64_t length = std::strlen(name);
  char* copy = static_cast<char*>(hxAlloc(heap, length + 1));
  if (!copy) {
    hxLogStub("sequence '%s': out of memory for its name; not added\n", name);
    return;
  }
  std::memcpy(copy, name, length + 1);
  // The appends stop at the first failure. For example, if the sequences append fails,
  // levelMatrices has grown by one and names has not, so cutting both other lists back to
  // names.size drops the extra entry.
  if (!levelMatrices.pushBack(matrix) || !sequences.pushBack(sequence) || !names.pushBack(copy)) {
    // Keep the lists parallel: undo the appends that succeeded.
    levelMatrices.size = names.size;
    sequences.size = names.size;
    hxFree(heap, copy);
    hxLogStub("sequence '%s': the player's lists cannot grow; not added\n", name);
    return;
  }
  // Auto-play starts at once, and the callback gets the stored copy of the name rather than the
  // caller's string.
  if (sequence->definition->flags & SequenceFlagAutoPlay) {
    hxSequenceStart(sequence, levelInverse(matrix), world, time);
    if (startCallback) startCallback(this, sequence, copy, startUser);
  }
}

int64_t hxSequencePlayer::findSequence(const char* name) const {
  for (uint64_t i = 0; i < names.size; ++i)
    if (std::strcmp(names[i], name) == 0) return int64_t(i);
  return -1;
}

hxSequence* hxSequencePlayer::playSequence(const char* name, hxGameWorld* world, float time) {
  const int64_t i = findSequence(name);
  if (i < 0) return nullptr;
  // Binds with the inverse of the matrix the sequence was added with, which is the same inverse an
  // auto-play start used.
  hxSequenceStart(sequences[i], levelInverse(levelMatrices[i]), world, time);
  return sequences[i];
}

void hxSequencePlayer::pauseSequence(const char* name) {
  const int64_t i = findSequence(name);
  // With Playing cleared, update skips the sequence; localTime is left as it was for
  // resumeSequence.
  if (i >= 0) sequences[i]->flags = (sequences[i]->flags & ~uint32_t(SequencePlaying)) | SequencePaused;
}

void hxSequencePlayer::resumeSequence(const char* name, float now) {
  const int64_t i = findSequence(name);
  if (i < 0 || !(sequences[i]->flags & SequencePaused)) return;
  hxSequence* s = sequences[i];
  s->flags = (s->flags & ~uint32_t(SequencePaused)) | SequencePlaying;
  // For example, paused at localTime 2.5 and resumed at now 10 gives startTime 7.5, so now minus
  // startTime picks up from 2.5.
  s->startTime = now - s->localTime;
}

void hxSequencePlayer::stopSequence(const char* name) {
  const int64_t i = findSequence(name);
  if (i >= 0) hxSequenceRewind(sequences[i]);
}

bool hxSequencePlayer::isPlayingSequence(const char* name) const {
  const int64_t i = findSequence(name);
  return i >= 0 && (sequences[i]->flags & SequencePlaying);
}

void hxSequencePlayer::resetSequences() {
  // Auto-play sequences keep whatever state they are in; every other one is rewound as
  // stopSequence does.
  for (hxSequence* s : sequences)
    if (!(s->definition->flags & SequenceFlagAutoPlay)) hxSequenceRewind(s);
}

void hxSequencePlayer::update(hxGameWorld* world, float time) {
  for (uint64_t i = 0; i < sequences.size; ++i) {
    hxSequence* s = sequences[i];
    if (!(s->flags & SequencePlaying)) continue;
    // Only a true result from hxSequenceUpdate runs the end callback, and it is passed the stored
    // name.
    if (hxSequenceUpdate(s, levelMatrices[i], world, time) && endCallback) endCallback(this, s, names[i], endUser);
  }
}

void hxSequencePlayer::clear(hxLevelResourceCache* cache) {
  // With a null cache, as destroyPlayer passes, the sequences are not released; the names are
  // freed either way.
  if (cache)
    for (hxSequence* s : sequences) cache->release(s);
  for (char* name : names) hxFree(heap, name);
  levelMatrices.clear();
  sequences.clear();
  names.clear();
}

void hxSequencePlayer::removeSequence(hxSequence* sequence) {
  for (uint64_t i = 0; i < sequences.size; ++i) {
    if (sequences[i] != sequence) continue;
    // Removing at the same index in all three lists keeps them parallel, but the last entry moves,
    // so which of two equal names findSequence finds first can change.
    hxFree(heap, names[i]);
    levelMatrices.removeSwap(i);
    sequences.removeSwap(i);
    names.removeSwap(i);
    return;
  }
}

namespace {

hxSequencePlayer* createPlayer(hxGameWorld* world) {
  void* memory = hxAlloc(world->heap, sizeof(hxSequencePlayer));
  if (!memory) {
    hxLogStub("world: out of memory for its sequence player\n");
    return nullptr;
  }
  // Made on the world heap; destroyPlayer must run the destructor and free it on that same heap.
  return new (memory) hxSequencePlayer(world->heap);
}

void destroyPlayer(hxGameWorld* world, hxSequencePlayer* player) {
  // A null cache frees only the player's own name copies and lists.
  player->clear(nullptr);
  player->~hxSequencePlayer();
  hxFree(world->heap, player);
}

// One user pointer serves both callbacks.
void setCallbacks(hxSequencePlayer* player, hxSequenceCallback started, hxSequenceCallback finished, void* user) {
  player->startCallback = started;
  player->startUser = user;
  player->endCallback = finished;
  player->endUser = user;
}

void state(const hxSequence* s, hxWorldSequenceState* out) {
  out->playing = s->flags & SequencePlaying;
  out->definitionFlags = s->definition->flags;
  out->speed = s->speed;
  std::memcpy(out->colour, s->colour, sizeof(out->colour));
  out->blendIn = s->definition->blendIn;
  out->blendOut = s->definition->blendOut;
}

}  // namespace

// Positional initialisation: each entry must stay in the order of hxWorldSequencesOps's fields.
const hxWorldSequencesOps hxSequencePlayerWorldOps = {
    createPlayer,
    destroyPlayer,
    setCallbacks,
    [](hxSequencePlayer* player, hxGameWorld* world, float time) { player->update(world, time); },
    [](const hxSequencePlayer* player) { return uint32_t(player->sequences.size); },
    [](const hxSequencePlayer* player, uint32_t index) { return player->sequences[index]; },
    [](const hxSequencePlayer* player, uint32_t index) -> const char* { return player->names[index]; },
    state,
    [](hxSequencePlayer* player, uint32_t index, hxGameWorld* world, float time) {
      // Steps the indexed sequence without update's playing check and runs no end callback.
      return hxSequenceUpdate(player->sequences[index], player->levelMatrices[index], world, time);
    },
    [](void* sequence) { return static_cast<hxSequence*>(sequence)->camera; },
    [](hxSequencePlayer* player, hxLevelResourceCache* cache) { player->clear(cache); },
    [](hxSequencePlayer* player, const char* name, hxSequence* sequence, const Matrix4x4& matrix, hxGameWorld* world,
       float time) { player->addSequence(name, sequence, matrix, world, time); },
    [](hxSequencePlayer* player, hxSequence* sequence) { player->removeSequence(sequence); },
    [](hxSequencePlayer* player) { player->resetSequences(); },
};
