// hxSequence's step: binding transform tracks at start, local time, events, key streaming into
// the active segment buffer, step/linear/Bézier evaluation and applying channel values to
// entities, cameras, lights and the sequence's own speed and colour. The records are the level
// resource cache's (engine/framework/level_resource_cache.h); the definition's indices were
// checked by its reader. Runs in the world update of the sequence's world; allocates nothing.
#pragma once
#include <cstdint>

#include "engine/core/math.h"
#include "engine/framework/level_resource_cache.h"

struct hxGameWorld;

// Event kinds, each consuming a fixed count of data words (hxSequenceEventWords).
enum hxSequenceEventKind : uint32_t {
  SequenceEventShowEntity = 0,
  SequenceEventSetCamera = 1,
  SequenceEventAnimState = 2,
  SequenceEventParticleEnable = 3,
  SequenceEventAudioPlay = 4,
  SequenceEventEntityEvent = 5,
  SequenceEventAttach = 6,
  SequenceEventDetach = 7,
};

// Starts at time: rewinds time, events and keys and binds each named transform track to its
// entity's current transform relative to the level (levelInverse).
void hxSequenceStart(hxSequence* sequence, const Matrix4x4& levelInverse, hxGameWorld* world, float time);
// One step of a playing sequence at world time; true when a non-looping one reached its end
// (both state flags are then clear).
bool hxSequenceUpdate(hxSequence* sequence, const Matrix4x4& level, hxGameWorld* world, float time);
// Fires one event with the words at data; returns the words it consumed.
uint32_t hxSequenceFireEvent(hxSequence* sequence, const Matrix4x4& level, hxGameWorld* world, uint32_t kind,
                             float eventTime, const uint64_t* data);
// Refills the buffer when wrapped or not filled, then loads every key record due at t. A move
// that would leave the buffer stops the sequence (logged) and returns false.
bool hxSequenceAdvanceKeys(hxSequence* sequence, float t, bool wrapped);
void hxSequenceEvaluateChannels(hxSequence* sequence, float t);
void hxSequenceApplyChannels(hxSequence* sequence, const Matrix4x4& level, hxGameWorld* world);

// The curve parameter u in [0, 1] (or beyond, on the branches that extrapolate) whose Bézier
// time with control times t0..t3 is t; always finite.
float hxSequenceCurveParameter(float t0, float t1, float t2, float t3, float t);
// The transform a track's nine values describe: rows sx R0, sy R1, sz R2, (t, 1), R = Rx Ry Rz.
Matrix4x4 hxSequenceTrackMatrix(const float values[9]);
// The inverse: scale, rotation (radians) and translation of m's rows.
void hxSequenceDecompose(const Matrix4x4& m, float values[9]);
