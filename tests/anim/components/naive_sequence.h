// The plain evaluator the sequence player is measured against, in tests and the benchmark: one
// current segment per channel, replaced as its key records come due, no regions.
#pragma once
#include <vector>

#include "engine/anim/components/sequence.h"
#include "tools/content/framework_files.h"

struct NaiveSequence {
  struct Segment {
    uint32_t kind;
    float t0, t1, y0, y1, c1, c2, ct1, ct2;
  };
  const SeqFile* file;
  std::vector<Segment> segments;
  size_t cursor = 0;

  explicit NaiveSequence(const SeqFile& f) : file(&f), segments(f.channelNameOffsets.size()) { rewind(); }

  void rewind() {
    for (size_t c = 0; c < segments.size(); ++c) {
      const SeqFile::Key& a = file->keys[2 * c];
      load(segments[c], file->keys[2 * c + 1], a.time, file->valuePool[a.valueOffset]);
    }
    cursor = 2 * segments.size();
  }
  // Loads every key record due at t.
  void advance(float t) {
    for (; cursor < file->keys.size() && file->keys[cursor].fetch <= t; ++cursor) {
      Segment& c = segments[file->keys[cursor].channel];
      load(c, file->keys[cursor], c.t1, c.y1);
    }
  }
  float value(size_t channel, float t) const {
    const Segment& c = segments[channel];
    switch (c.kind) {
      case KeyStep:
        return t >= c.t1 ? c.y1 : c.y0;
      case KeyLinear:
        return c.t1 == c.t0 ? (t >= c.t1 ? c.y1 : c.y0) : (t - c.t0) / (c.t1 - c.t0) * (c.y1 - c.y0) + c.y0;
      default: {
        const float u = hxSequenceCurveParameter(c.t0, c.ct1, c.ct2, c.t1, t);
        const float v = 1.0f - u;
        return v * v * v * c.y0 + 3.0f * v * v * u * c.c1 + 3.0f * v * u * u * c.c2 + u * u * u * c.y1;
      }
    }
  }

 private:
  void load(Segment& c, const SeqFile::Key& key, float t0, float y0) const {
    const float* v = file->valuePool.data() + key.valueOffset;
    c = {key.kind, t0, key.time, y0, v[0], 0, 0, 0, 0};
    if (key.kind == KeyCurve) c = {key.kind, t0, key.time, y0, v[0], v[1], v[2], v[3], v[4]};
  }
};
