/*
 * Plays sequences. Each update maps world time to a local time (wrapped or clamped by the
 * definition's length), fires the events due, streams keys into a segment buffer, evaluates every
 * channel and writes the results to track entities, cameras, lights and the sequence itself. The
 * buffer holds one live segment per channel in three regions of fixed-size float records (step,
 * linear, curve). moveToRegion reorders them when a key changes a channel's kind, and
 * channelPositions tracks each record. hxSequenceStart must precede updates: it sets the start
 * time, resets the cursors and seeds track values from the entities' placement.
 */
#include "engine/anim/components/sequence.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/components/anim_layers_component.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/render/camera.h"

namespace {

// Key kinds are used directly as region numbers, both for comparison and to index kRecordSize.
enum Region : uint32_t { RegionStep = 0, RegionLinear = 1, RegionCurve = 2 };
// Floats per record: channel bits, start time, end time, start value, end value. A curve adds two
// value control points and two time control points.
constexpr uint32_t kRecordSize[3] = {5, 5, 9};

// Curve records sit at multiples of 9 from the buffer start. round9(23) is 27, so padding can lie
// between the linear end and the curve start.
constexpr uint32_t round9(uint32_t floats) { return (floats + 8) / 9 * 9; }

// Slot 0 of a record holds the channel index as raw bits, not as a float value.
uint32_t channelOf(const float* record) {
  uint32_t channel;
  std::memcpy(&channel, record, 4);
  return channel;
}

void setChannel(float* record, uint32_t channel) { std::memcpy(record, &channel, 4); }

// An event data word holds either a name as a pointer value or a float's bits in its low half.
const char* nameWord(uint64_t word) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(word)); }
float floatWord(uint64_t word) {
  const uint32_t bits = uint32_t(word);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

hxGameEntity* dynamicEntity(const hxGameWorld* world, const char* name) {
  return name && *name ? world->getDynamicEntity(name) : nullptr;
}

// The component of tag on the dynamic entity name when it has type; null otherwise.
hxGameEntityComponent* componentOf(const hxGameWorld* world, const char* name, uint32_t tag, uint32_t type) {
  hxGameEntity* entity = dynamicEntity(world, name);
  hxGameEntityComponent* component = entity ? entity->getComponent(tag) : nullptr;
  return component && component->type == type ? component : nullptr;
}

// Each track's dynamic entity by name, remembered until the world's dynamic list changes.
void lookUpTracks(hxSequence* s, const hxGameWorld* world) {
  const hxSequenceDefinition* d = s->definition;
  for (uint32_t track = 0; track < d->trackCount; ++track)
    s->trackEntities[track] = dynamicEntity(world, d->channelNames[d->trackNameIndices[track]]);
  s->trackWorld = world;
  s->trackEdits = world->dynamicEdits;
}

const hxSequenceTargetTable* targetsOf(const hxGameWorld* world) {
  return world->systemTable ? &world->systemTable->sequenceTargets : nullptr;
}

// Moves the record of size at from to to and tells its channel.
void moveRecord(hxSequence* s, uint32_t from, uint32_t to, uint32_t size) {
  // Updating channelPositions keeps every channel findable after records shift.
  if (from == to) return;
  std::memmove(s->segments + to, s->segments + from, size * 4);
  s->channelPositions[channelOf(s->segments + to)] = to;
}

void stopBroken(hxSequence* s) {
  // Clearing playing makes hxSequenceUpdate report the sequence as finished.
  s->flags &= ~uint32_t(SequencePlaying | SequencePaused);
  hxLogStub("sequence: its key stream does not fit its segment buffer; stopped\n");
}

// Moves the record at p from region r to region k; returns its new place, or all ones when the
// move would leave the buffer (nothing written).
uint32_t moveToRegion(hxSequence* s, uint32_t p, uint32_t r, uint32_t k) {
  uint32_t* ends = s->regionEnds;
  // The linear region starts at the step end. The curve region starts at the linear end rounded up
  // to 9.
  const uint32_t starts[3] = {0, ends[RegionStep], round9(ends[RegionLinear])};
  const uint32_t count = s->segmentCount;
  uint32_t hole = p;
  if (r < k) {
    // The linear region gives up one record on the way to the curve region; when that leaves
    // no whole curve slot in front of the curve region, the record goes behind it instead.
    const bool atCurveEnd = k == RegionCurve && starts[RegionCurve] - (ends[RegionLinear] - 5) < 9;
    // Example, step to curve with step end 10 and linear end 30. The record at 5 fills the hole,
    // the record at 25 moves to 5, and the ends become 5 and 25. The record takes 36-9=27, where
    // round9(25) now starts the curve region. With linear end 25, only 7 floats would remain, so
    // it is appended at the curve end.
    const uint32_t place = atCurveEnd ? ends[RegionCurve] : starts[k] - kRecordSize[k];
    if (place + kRecordSize[k] > count) return 0xFFFFFFFFu;
    for (uint32_t j = r; j < k; ++j) {
      const uint32_t last = ends[j] - kRecordSize[j];
      moveRecord(s, last, hole, kRecordSize[j]);
      hole = last;
      ends[j] -= kRecordSize[j];
    }
    // Without an append, the curve start moves back by itself, since it is derived from the linear
    // end.
    if (atCurveEnd) ends[RegionCurve] += 9;
    return place;
  }
  // r > k: region r gives up a slot, the regions between shift by one record each.
  if (r == RegionCurve && starts[RegionCurve] - ends[RegionLinear] >= 5) {
    // With at least 5 floats of padding, the linear region can grow without moving the curve
    // start. So the last curve record fills the hole and the curve region shrinks from its end.
    const uint32_t last = ends[RegionCurve] - 9;
    moveRecord(s, last, hole, 9);
    ends[RegionCurve] -= 9;  // the padding becomes the linear region's free slot
  } else {
    // Example: a curve leaving with linear end 25 has 2 floats of padding. The first curve record
    // fills the hole, and growing linear to 30 moves the curve start from 27 to 36.
    moveRecord(s, starts[r], hole, kRecordSize[r]);  // the region now begins one record later
  }
  // Each region between r and k shifts up by one record. For curve to step, this is only the
  // linear region.
  for (uint32_t j = r - 1; j > k; --j) {
    // Region j's first record goes to the free slot at its end.
    if (ends[j] + kRecordSize[j] > count) return 0xFFFFFFFFu;
    moveRecord(s, starts[j], ends[j], kRecordSize[j]);
    ends[j] += kRecordSize[j];
  }
  // Region k takes the slot freed at its end.
  const uint32_t place = ends[k];
  if (place + kRecordSize[k] > count) return 0xFFFFFFFFu;
  ends[k] += kRecordSize[k];
  return place;
}

// Writes the segment ending at key after the one ending at (t0, y0) at p.
void writeSegment(hxSequence* s, uint32_t p, uint32_t channel, float t0, float y0, const hxSequenceKey& key) {
  // A key's pool values are its end value and, for a curve, two value control points followed by
  // two time control points.
  const float* values = s->definition->valuePool + key.valueOffset;
  float* record = s->segments + p;
  setChannel(record, channel);
  record[1] = t0;
  record[2] = key.time;
  record[3] = y0;
  record[4] = values[0];
  if (key.kind == KeyCurve) {
    for (uint32_t i = 1; i < 5; ++i) record[4 + i] = values[i];
  }
}

uint32_t regionOf(const hxSequence* s, uint32_t p) {
  for (uint32_t r = 0; r < 3; ++r)
    if (s->regionEnds[r] > p) return r;
  return RegionStep;
}

// Row a of a product a x B as hxMatrix4x4Multiply forms it: ((a0 B0 + a1 B1) + a2 B2) + a3 B3.
__m128 rowTimes(__m128 a, const __m128 b[4]) {
  const __m128 s = _mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(a, a, 0x00), b[0]), _mm_mul_ps(_mm_shuffle_ps(a, a, 0x55), b[1]));
  return _mm_add_ps(_mm_add_ps(s, _mm_mul_ps(_mm_shuffle_ps(a, a, 0xAA), b[2])), _mm_mul_ps(_mm_shuffle_ps(a, a, 0xFF), b[3]));
}

// Cubic Bernstein form: u = 0 gives a and u = 1 gives d.
float bezier(float a, float b, float c, float d, float u) {
  const float v = 1.0f - u;
  return v * v * v * a + 3.0f * v * v * u * b + 3.0f * v * u * u * c + u * u * u * d;
}

// The three-real-root case: the root in range whose Bézier time lies nearest t.
float nearestRoot(float B, float delta0, float cRe, float cIm, float k, float t0, float t1, float t2, float t3,
                  float t, float fallback) {
  // The three cube roots of unity; C times each of them gives one root.
  const float xiRe[3] = {1.0f, -0.5f, -0.5f}, xiIm[3] = {0.0f, 0.8660254f, -0.8660254f};
  float best = fallback, bestDistance = INFINITY;
  for (int i = 0; i < 3; ++i) {
    const float re = xiRe[i] * cRe - xiIm[i] * cIm, im = xiRe[i] * cIm + xiIm[i] * cRe;
    const float norm = re * re + im * im;
    // Only the real part of delta0 / C is kept, computed as delta0 x re / |C|^2.
    const float u = (B + re + delta0 * re / norm) * k;
    // Roots beyond [0, 1] by more than a small tolerance are rejected. Equal distances prefer the
    // smaller parameter.
    if (!std::isfinite(u) || u < -1e-5f || u > 1.00001f) continue;
    const float distance = std::fabs(bezier(t0, t1, t2, t3, u) - t);
    if (distance < bestDistance || (distance == bestDistance && u < best)) {
      best = u;
      bestDistance = distance;
    }
  }
  if (bestDistance == INFINITY) return fallback;
  // Overshoot within the tolerance is clamped back into [0, 1].
  return std::fmin(1.0f, std::fmax(0.0f, best));
}

}  // namespace

// Finds the u at which the time curve through t0..t3 reaches t, by solving A u^3 + B u^2 + C u + D
// = 0 with D = t0 - t. Example: times 0, 1, 2, 3 give A = B = 0 and C = 3, so t = 1.5 yields u =
// 0.5.
float hxSequenceCurveParameter(float t0, float t1, float t2, float t3, float t) {
  const float A = (t3 - t0) + 3.0f * (t1 - t0) - 3.0f * (t2 - t0);
  const float B = 3.0f * (t2 - t0) - 6.0f * (t1 - t0);
  const float C = 3.0f * (t1 - t0);
  const float D = t0 - t;
  // Used whenever no finite root results, such as C = 0 in the linear case: 0 at or before t0,
  // otherwise 1.
  const float fallback = t <= t0 ? 0.0f : 1.0f;
  float u;
  if (A == 0.0f && B == 0.0f) {
    u = -D / C;
  } else if (A == 0.0f) {
    const float s = std::sqrt(C * C - 4.0f * B * D);
    const float u1 = (s - C) / (2.0f * B), u2 = (-C - s) / (2.0f * B);
    // Takes u1 when it lies in [0, 1], otherwise u2.
    u = (u1 >= 0.0f && u1 <= 1.0f) ? u1 : u2;
  } else {
    const float delta0 = B * B - 3.0f * A * C;
    const float delta1 = 2.0f * B * B * B - 9.0f * A * B * C + 27.0f * A * A * D;
    const float delta = 18.0f * A * B * C * D - 4.0f * B * B * B * D + B * B * C * C - 4.0f * A * C * C * C -
                        27.0f * A * A * D * D;
    // sigma carries delta1's sign, so the square root adds to delta1 instead of cancelling it.
    const float sigma = delta1 >= 0.0f ? 1.0f : -1.0f;
    // q equals delta1^2 - 4 delta0^3, written through the discriminant.
    const float q = -27.0f * A * A * delta;
    const float k = -(0.33333334f / A);
    float cRe, cIm = 0.0f;
    // Non-negative q gives a signed real cube root; negative q gives the principal complex cube
    // root, from modulus and angle.
    if (q >= 0.0f) {
      const float w = (sigma * std::sqrt(q) + delta1) / 2.0f;
      cRe = std::copysign(std::pow(std::fabs(w), 0.33333334f), w);
    } else {
      const float re = delta1 / 2.0f, im = sigma * std::sqrt(-q) / 2.0f;
      const float m = std::pow(std::sqrt(re * re + im * im), 0.33333334f);
      const float phi = std::atan2(im, re) * 0.33333334f;
      cRe = m * std::cos(phi);
      cIm = m * std::sin(phi);
    }
    // Both zero means a triple root at -B / 3A. A negative delta means one real root. Otherwise
    // there are three real roots, which nearestRoot picks from.
    if (delta == 0.0f && delta0 == 0.0f) {
      u = k * B;
    } else if (delta < 0.0f) {
      u = (delta0 / cRe + cRe + B) * k;
    } else {
      u = nearestRoot(B, delta0, cRe, cIm, k, t0, t1, t2, t3, t, fallback);
    }
  }
  return std::isfinite(u) ? u : fallback;
}

namespace {

// The rows of a track's local matrix: sx R0, sy R1, sz R2, (t, 1).
void trackRows(const float v[9], __m128 out[4]) {
  // v holds the x, y, z scales, then the x, y, z angles in radians, then the translation. Rows are
  // row vectors, with the translation in the last row.
  const float cx = std::cos(v[3]), sx = std::sin(v[3]);
  const float cy = std::cos(v[4]), sy = std::sin(v[4]);
  const float cz = std::cos(v[5]), sz = std::sin(v[5]);
  // R = Rx Ry Rz, each product formed exactly as hxMatrix4x4Multiply forms it, zero terms
  // included, so the values are the same; the rows stay in registers instead of going through
  // matrices on the stack.
  const __m128 rx[4] = {_mm_setr_ps(1, 0, 0, 0), _mm_setr_ps(0, cx, sx, 0), _mm_setr_ps(0, -sx, cx, 0),
                        _mm_setr_ps(0, 0, 0, 1)};
  const __m128 ry[4] = {_mm_setr_ps(cy, 0, -sy, 0), _mm_setr_ps(0, 1, 0, 0), _mm_setr_ps(sy, 0, cy, 0),
                        _mm_setr_ps(0, 0, 0, 1)};
  const __m128 rz[4] = {_mm_setr_ps(cz, sz, 0, 0), _mm_setr_ps(-sz, cz, 0, 0), _mm_setr_ps(0, 0, 1, 0),
                        _mm_setr_ps(0, 0, 0, 1)};
  // Row i of R is scaled by v[i]. The 1 leaves the w lane, which is 0 here, unchanged.
  for (int row = 0; row < 3; ++row)
    out[row] = _mm_mul_ps(rowTimes(rowTimes(rx[row], ry), rz), _mm_setr_ps(v[row], v[row], v[row], 1.0f));
  out[3] = _mm_setr_ps(v[6], v[7], v[8], 1.0f);
}

// A track's local matrix times level, as hxMatrix4x4Multiply would form the product.
Matrix4x4 placedTrack(const float values[9], const Matrix4x4& level) {
  __m128 local[4];
  trackRows(values, local);
  const __m128 b[4] = {_mm_loadu_ps(level.m), _mm_loadu_ps(level.m + 4), _mm_loadu_ps(level.m + 8),
                       _mm_loadu_ps(level.m + 12)};
  Matrix4x4 m;
  for (int row = 0; row < 4; ++row) _mm_storeu_ps(m.m + 4 * row, rowTimes(local[row], b));
  return m;
}

}  // namespace

// The local matrix alone, with no level applied.
Matrix4x4 hxSequenceTrackMatrix(const float v[9]) {
  __m128 rows[4];
  trackRows(v, rows);
  Matrix4x4 m;
  for (int row = 0; row < 4; ++row) _mm_storeu_ps(m.m + 4 * row, rows[row]);
  return m;
}

// Reads back the nine values trackRows takes: row lengths become the scales, the normalized rows
// give the angles, and the last row gives the translation. A zero-length row gives scale 0 and a
// zero rotation row.
void hxSequenceDecompose(const Matrix4x4& m, float v[9]) {
  float r[3][3];
  for (int row = 0; row < 3; ++row) {
    const float* a = m.m + 4 * row;
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    v[row] = length;
    for (int c = 0; c < 3; ++c) r[row][c] = length > 0.0f ? a[c] / length : 0.0f;
  }
  const float ax = std::atan2(r[1][2], r[2][2]);
  v[3] = ax;
  v[4] = std::atan2(-r[0][2], std::sqrt(r[0][0] * r[0][0] + r[0][1] * r[0][1]));
  v[5] = std::atan2(r[2][0] * std::sin(ax) - r[1][0] * std::cos(ax), r[1][1] * std::cos(ax) - r[2][1] * std::sin(ax));
  v[6] = m.m[12];
  v[7] = m.m[13];
  v[8] = m.m[14];
}

void hxSequenceStart(hxSequence* s, const Matrix4x4& levelInverse, hxGameWorld* world, float time) {
  const hxSequenceDefinition* d = s->definition;
  s->startTime = time;
  s->localTime = 0.0f;
  // Sets playing and clears paused; other flags are kept.
  s->flags = (s->flags & ~uint32_t(SequencePaused)) | SequencePlaying;
  s->eventCursor = 0;
  s->eventDataCursor = 0;
  // A replayed sequence begins from its first segments, not the ones it ended with.
  s->keyCursor = 0;
  // Forces lookUpTracks on the next apply.
  s->trackWorld = nullptr;
  for (uint32_t track = 0; track < d->trackCount; ++track) {
    const char* name = d->channelNames[d->trackNameIndices[track]];
    // An unnamed track keeps its current values.
    if (!*name) continue;
    float* values = s->trackValues + 9 * track;
    // Dynamic entities are looked up before level entities. With neither, the track starts at unit
    // scale, with no rotation, at the origin.
    hxGameEntity* entity = world->getDynamicEntity(name);
    if (!entity) entity = world->getLevelEntity(name);
    const Matrix4x4* transform = entity ? entity->getWorldTransform() : nullptr;
    if (!transform) {
      static const float kRest[9] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
      std::memcpy(values, kRest, sizeof(kRest));
      continue;
    }
    // levelInverse expresses the world transform in the level frame; placedTrack with the level
    // reverses this.
    hxSequenceDecompose(hxMatrix4x4Multiply(*transform, levelInverse), values);
  }
}

// Keeps one live segment per channel covering time t. Returns false, with the sequence stopped,
// when the buffer cannot hold them.
bool hxSequenceAdvanceKeys(hxSequence* s, float t, bool wrapped) {
  const hxSequenceDefinition* d = s->definition;
  // On a wrap or first use, channel i's segment is rebuilt from keys 2i and 2i+1. It goes at the
  // next multiple of its record size, so a curve after three linear records goes to 18, not 15.
  if (wrapped || s->keyCursor == 0) {
    uint32_t position = 0;
    for (uint32_t i = 0; i < d->channelCount; ++i) {
      const hxSequenceKey& a = d->keys[2 * i];
      const hxSequenceKey& b = d->keys[2 * i + 1];
      const uint32_t size = b.kind == KeyCurve ? 9 : 5;
      position = (position + size - 1) / size * size;
      if (position + size > s->segmentCount) {
        stopBroken(s);
        return false;
      }
      writeSegment(s, position, a.channel, a.time, d->valuePool[a.valueOffset], b);
      s->channelPositions[i] = position;
      position += size;
    }
    // The region ends come from the definition, not from the layout just written.
    std::memcpy(s->regionEnds, d->initialRegionEnds, sizeof(s->regionEnds));
    // A file without first curves may end its curve region at the linear end, before the curve
    // start: it is the same empty region, kept at the start so that moves find it there.
    if (s->regionEnds[RegionCurve] < round9(s->regionEnds[RegionLinear]))
      s->regionEnds[RegionCurve] = round9(s->regionEnds[RegionLinear]);
    // Later keys are streamed from here once their fetch time has passed.
    s->keyCursor = 2 * d->channelCount;
  }
  while (s->keyCursor < d->keyCount && d->keyFetchTimes[s->keyCursor] <= t) {
    const hxSequenceKey& key = d->keys[s->keyCursor++];
    // The new segment starts where the current one ends. Its end time and value are read before
    // any move, because the move may overwrite slot p.
    uint32_t p = s->channelPositions[key.channel];
    const float endTime = s->segments[p + 2], endValue = s->segments[p + 4];
    const uint32_t region = regionOf(s, p);
    // A key of another kind first moves the channel's record into that kind's region.
    if (region != key.kind) {
      p = moveToRegion(s, p, region, key.kind);
      if (p == 0xFFFFFFFFu) {
        stopBroken(s);
        return false;
      }
      s->channelPositions[key.channel] = p;
    }
    writeSegment(s, p, key.channel, endTime, endValue, key);
  }
  return true;
}

// Walks the regions in buffer order and writes each value at the channel index stored in its
// record.
void hxSequenceEvaluateChannels(hxSequence* s, float t) {
  const float* seg = s->segments;
  float* out = s->channelValues;
  uint32_t p = 0;
  for (; p < s->regionEnds[RegionStep]; p += 5) out[channelOf(seg + p)] = t >= seg[p + 2] ? seg[p + 4] : seg[p + 3];
  // Linear example: from (1, 10) to (3, 20), t = 2 gives 15.
  for (; p < s->regionEnds[RegionLinear]; p += 5) {
    const float t0 = seg[p + 1], t1 = seg[p + 2], y0 = seg[p + 3], y1 = seg[p + 4];
    // A segment of no duration jumps at its key, as a step.
    out[channelOf(seg + p)] = t1 == t0 ? (t >= t1 ? y1 : y0) : (t - t0) / (t1 - t0) * (y1 - y0) + y0;
  }
  // Starts at the rounded linear end to skip padding. Time control points r[7] and r[8] solve for
  // u; value control points r[5] and r[6] shape the value.
  for (p = round9(s->regionEnds[RegionLinear]); p < s->regionEnds[RegionCurve]; p += 9) {
    const float* r = seg + p;
    const float u = hxSequenceCurveParameter(r[1], r[7], r[8], r[2], t);
    out[channelOf(r)] = bezier(r[3], r[5], r[6], r[4], u);
  }
}

// The first transformChannelCount channels each set one of their track's nine values. Each root
// track entity is then placed once with all nine.
void hxSequenceApplyChannels(hxSequence* s, const Matrix4x4& level, hxGameWorld* world) {
  const hxSequenceDefinition* d = s->definition;
  for (uint32_t j = 0; j < d->transformChannelCount; ++j)
    s->trackValues[9 * d->transformChannelTracks[j] + d->channelTargets[j]] = s->channelValues[j];
  for (uint32_t track = 0; track < d->trackCount; ++track) {
    // Checked per track: moving an entity may add or remove others.
    if (s->trackWorld != world || s->trackEdits != world->dynamicEdits) lookUpTracks(s, world);
    hxGameEntity* entity = s->trackEntities[track];
    // A child is moved by its parent.
    if (!entity || entity->getParent()) continue;
    entity->setWorldTransformRecursive(placedTrack(s->trackValues + 9 * track, level));
  }
  const hxSequenceTargetTable* targets = targetsOf(world);
  // The remaining channels drive cameras, lights and the sequence's own speed and colour. A target
  // outside these ranges does nothing.
  for (uint32_t j = d->transformChannelCount; j < d->channelCount; ++j) {
    const uint32_t target = d->channelTargets[j];
    const float v = s->channelValues[j];
    if (target >= ChannelCameraFov && target <= ChannelCameraFar) {
      hxGameEntityComponent* c = componentOf(world, d->channelNames[j], d->channelTags[j], TypeCamera);
      hxGfxCamera* camera = c && targets && targets->camera ? targets->camera(c) : nullptr;
      if (!camera) continue;
      // The other two terms and the aspect are read back from the camera, so only this channel's
      // term changes.
      float fov = camera->fov, nearPlane = camera->near, farPlane = camera->far;
      (target == ChannelCameraFov ? fov : target == ChannelCameraNear ? nearPlane : farPlane) = v;
      camera->setPerspectiveProjection(fov, camera->aspect, nearPlane, farPlane);
    } else if (target >= ChannelLightColorR && target <= ChannelLightColorB) {
      hxGameEntityComponent* c = componentOf(world, d->channelNames[j], d->channelTags[j], TypeLight);
      // The colour component is passed as its offset from ChannelLightColorR.
      if (c && targets && targets->setLightColour) targets->setLightColour(c, target - ChannelLightColorR, v);
    } else if (target == ChannelSequenceSpeed) {
      s->speed = v;
    } else if (target >= ChannelSequenceColorR && target <= ChannelSequenceColorA) {
      s->colour[target - ChannelSequenceColorR] = v;
    }
  }
}

// Performs one event from its data words w and returns how many words it used, so the caller can
// move eventDataCursor to the next event. An unknown kind uses 0.
uint32_t hxSequenceFireEvent(hxSequence* s, const Matrix4x4& level, hxGameWorld* world, uint32_t kind,
                             float eventTime, const uint64_t* w) {
  const hxSequenceTargetTable* targets = targetsOf(world);
  switch (kind) {
    case SequenceEventShowEntity:
      // A non-zero w[1] shows the entity: name, flag and nine float words, 11 in all. Zero hides
      // it: name and flag only.
      if (uint32_t(w[1]) != 0) {
        const char* name = nameWord(w[0]);
        hxGameEntity* entity = name ? world->getLevelEntity(name) : nullptr;
        // A level entity is added only if it is in no world yet, and only at a finite placement.
        if (entity && !entity->getWorld()) {
          float values[9];
          for (int i = 0; i < 9; ++i) values[i] = floatWord(w[2 + i]);
          const Matrix4x4 m = placedTrack(values, level);
          if (hxMatrix4x4IsFinite(m)) world->addEntityImmediate(entity, m);
        }
        return 11;
      } else {
        hxGameEntity* entity = dynamicEntity(world, nameWord(w[0]));
        // Hiding searches the dynamic entities and removes one only while it is in a world.
        if (entity && entity->getWorld()) world->removeEntityImmediate(entity);
        return 2;
      }
    case SequenceEventSetCamera: {
      hxGameEntityComponent* c = componentOf(world, nameWord(w[0]), uint32_t(w[1]), TypeCamera);
      // A missing camera clears s->camera.
      s->camera = c && targets && targets->camera ? targets->camera(c) : nullptr;
      return 2;
    }
    case SequenceEventAnimState: {
      auto* c = static_cast<hxGameEntityComponentAnimLayers*>(
          componentOf(world, nameWord(w[0]), uint32_t(w[1]), TypeAnimLayers));
      hxAnimLayersInstance* layers = c ? c->getLayers() : nullptr;
      // The data words are name, tag, mode, layer and state hash.
      const uint32_t layer = uint32_t(w[3]), hash = uint32_t(w[4]), mode = uint32_t(w[2]);
      if (!layers || layer >= layers->definition->layerCount || !layers->states[layer]) return 5;
      hxAnimStatesInstance* states = layers->states[layer];
      // Event times are local; adding startTime puts them on the same clock as the time
      // hxSequenceUpdate receives.
      const float at = eventTime + s->startTime;
      // Mode 0 fades to the hashed state. Mode 1 switches at once if the hash names a state. Other
      // modes do nothing.
      if (mode == 0) {
        hxAnimStatesInstance::fadeToState(states, hash, at, true);
      } else if (mode == 1) {
        const int32_t state = hxAnimStatesDefinition::findState(states->definition, hash);
        if (state >= 0) hxAnimStatesInstance::changeToState(states, state, at);
      }
      return 5;
    }
    case SequenceEventParticleEnable: {
      hxGameEntityComponent* c = componentOf(world, nameWord(w[0]), uint32_t(w[1]), TypeParticleEffect);
      if (c && targets && targets->enableParticles) targets->enableParticles(c, uint32_t(w[2]) != 0);
      return 3;
    }
    case SequenceEventAudioPlay: {
      hxGameEntityComponent* c = componentOf(world, nameWord(w[0]), uint32_t(w[1]), TypeAudioEmitter);
      if (c && targets && targets->playAudio) targets->playAudio(c, uint32_t(w[2]) != 0);
      return 3;
    }
    case SequenceEventEntityEvent: {
      const char* eventName = nameWord(w[1]);
      // The event is created even when the entity is missing. Dispatch is queued, not run here.
      const uint32_t event = world->events.createEvent(eventName ? eventName : "");
      hxGameEntity* entity = dynamicEntity(world, nameWord(w[0]));
      hxGameEntityManager* manager = world->engineSystems ? world->engineSystems->entityManager : nullptr;
      if (entity && manager && event != hxGameEventRefused)
        world->events.queueNativeCall(&hxGameEntityManager::gameEntityEventDispatcherFunc, manager, entity->handle,
                                      event);
      return 2;
    }
    case SequenceEventAttach: {
      hxGameEntity* parent = dynamicEntity(world, nameWord(w[0]));
      hxGameEntity* child = dynamicEntity(world, nameWord(w[1]));
      const char* joint = nameWord(w[2]);
      if (!parent || !child || !joint) return 3;
      const uint32_t index = parent->findJoint(joint);
      if (index == hxJointNone) {
        hxLogStub("entity '%s' does not contains joint '%s'.\n", parent->getName(), joint);
        return 3;
      }
      const Matrix4x4* childWorld = child->getWorldTransform();
      const hxDualQuat* joints = parent->getJointTransforms(4);
      if (!childWorld || !joints) return 3;
      // The child is detached from any current parent first.
      if (hxGameEntity* old = child->getParent()) old->detachChild(child);
      // The child's world transform relative to the joint keeps it in place when attached. A
      // non-finite result falls back to identity.
      const Matrix4x4 offset = hxMatrix4x4Multiply(*childWorld, hxMatrix4x4Inverse(hxDualQuat::toMatrix(joints[index])));
      parent->attachChild(joint, child, hxMatrix4x4IsFinite(offset) ? offset : hxMatrix4x4Identity());
      return 3;
    }
    case SequenceEventDetach: {
      hxGameEntity* parent = dynamicEntity(world, nameWord(w[0]));
      hxGameEntity* child = dynamicEntity(world, nameWord(w[1]));
      if (parent && child && child->getParent()) parent->detachChild(child);
      return 2;
    }
    default:
      return 0;
  }
}

bool hxSequenceUpdate(hxSequence* s, const Matrix4x4& level, hxGameWorld* world, float time) {
  const hxSequenceDefinition* d = s->definition;
  const bool loops = d->flags & SequenceFlagLoop;
  const float length = d->length;
  // A looping sequence of no length stays at 0 rather than taking fmodf by 0.
  auto wrap = [&](float x) {
    // A non-looping sequence is clamped, so length 10 at local time 12 evaluates at 10.
    if (loops) return length != 0.0f ? std::fmod(x, length) : 0.0f;
    return std::fmax(0.0f, std::fmin(length, x));
  };
  const float previous = wrap(s->localTime);
  const float c = time - s->startTime;
  const float current = wrap(c);
  // Example: with length 10, previous 9.5 and elapsed 10.2, current is 0.2, so the loop has
  // wrapped.
  const bool wrapped = previous > current;
  auto fire = [&]() {
    const uint32_t e = s->eventCursor++;
    s->eventDataCursor +=
        hxSequenceFireEvent(s, level, world, d->eventKinds[e], d->eventTimes[e], d->eventData + s->eventDataCursor);
  };
  // The rest of the finished pass's events fire first, then the cursors restart for the new pass.
  if (wrapped) {
    while (s->eventCursor < d->eventCount) fire();
    s->eventCursor = 0;
    s->eventDataCursor = 0;
  }
  while (s->eventCursor < d->eventCount && d->eventTimes[s->eventCursor] <= current) fire();
  // Keys are rebuilt on a wrap. Channels are evaluated and applied only while the buffer holds
  // every segment.
  if (hxSequenceAdvanceKeys(s, current, wrapped)) {
    hxSequenceEvaluateChannels(s, current);
    hxSequenceApplyChannels(s, level, world);
  }
  // The unwrapped elapsed time is stored, and the next call derives its previous time from it.
  s->localTime = c;
  // Only a non-looping sequence ends by time. The result is true whenever the sequence is not
  // playing, including after stopBroken.
  if (!loops && c >= length) s->flags &= ~uint32_t(SequencePlaying | SequencePaused);
  return !(s->flags & SequencePlaying);
}
