// Clip files for tests and fuzz seeds: tracks with their key times laid out by the writers'
// rule (each track's first two keys first, track by track; the rest sorted by fetch time, a
// key's fetch time being the previous key time of its track; one key per track is a static
// pose), a notify table and the track names. The header counts can be overridden to make
// malformed files.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "tools/content/byte_writer.h"

struct ClipKey {
  uint16_t track;
  float fetchTime;
  float keyTime;
  hxDualQuat value;
};

struct ClipWriter {
  uint32_t unused = 0x600D600Du;  // never read
  uint32_t layout = 0;            // 1: no pad after the track indices
  float length = 1.0f;
  std::vector<ClipKey> keys;
  std::vector<std::pair<float, uint32_t>> notifies;
  std::vector<std::string> names;
  std::optional<uint32_t> trackCount, keyCount, notifyCount;  // override what is written

  // A distinct value per key: a move of (track, time, 1).
  static hxDualQuat valueOf(uint16_t track, float time) {
    return {{0, 0, 0, 1}, {0.5f * track, 0.5f * time, 0.5f, 0}};
  }

  // One track per entry of keyTimes (ascending), named "joint<i>".
  static ClipWriter laidOut(const std::vector<std::vector<float>>& keyTimes) {
    ClipWriter clip;
    std::vector<ClipKey> later;
    for (size_t t = 0; t < keyTimes.size(); ++t) {
      const std::vector<float>& times = keyTimes[t];
      const uint16_t track = uint16_t(t);
      clip.names.push_back("joint" + std::to_string(t));
      for (size_t j = 0; j < times.size(); ++j) {
        const ClipKey key = {track, j ? times[j - 1] : times[0], times[j], valueOf(track, times[j])};
        (j < 2 ? clip.keys : later).push_back(key);
      }
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const ClipKey& a, const ClipKey& b) { return a.fetchTime < b.fetchTime; });
    clip.keys.insert(clip.keys.end(), later.begin(), later.end());
    return clip;
  }

  // One track per name sampled at keysPerSecond from 0 to length (both ends), value(track, t)
  // giving each key, laid out by the writers' rule.
  template <typename Value>
  static ClipWriter sampled(const std::vector<std::string>& names, float length, float keysPerSecond, Value value) {
    const uint32_t steps = uint32_t(length * keysPerSecond + 0.5f);
    ClipWriter clip;
    clip.length = length;
    std::vector<ClipKey> later;
    for (size_t t = 0; t < names.size(); ++t) {
      const uint16_t track = uint16_t(t);
      clip.names.push_back(names[t]);
      for (uint32_t k = 0; k <= steps; ++k) {
        const float time = length * float(k) / float(steps), previous = length * float(k ? k - 1 : 0) / float(steps);
        (k < 2 ? clip.keys : later).push_back({track, previous, time, value(track, time)});
      }
    }
    std::stable_sort(later.begin(), later.end(),
                     [](const ClipKey& a, const ClipKey& b) { return a.fetchTime < b.fetchTime; });
    clip.keys.insert(clip.keys.end(), later.begin(), later.end());
    return clip;
  }

  // A static pose: one key per track at time 0, the track named as the joint it drives.
  static ClipWriter staticPose(const std::vector<std::pair<std::string, hxDualQuat>>& joints) {
    ClipWriter clip;
    for (size_t t = 0; t < joints.size(); ++t) {
      clip.keys.push_back({uint16_t(t), 0.0f, 0.0f, joints[t].second});
      clip.names.push_back(joints[t].first);
    }
    return clip;
  }

  bool padded() const { return keys.size() % 2 == 1 && layout != 1; }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(unused).u32(layout).f32(length);
    w.u32(trackCount.value_or(uint32_t(names.size())));
    w.u32(keyCount.value_or(uint32_t(keys.size())));
    w.u32(notifyCount.value_or(uint32_t(notifies.size())));
    for (const ClipKey& k : keys) {
      const hxDualQuat& q = k.value;
      for (float v : {q.real.x, q.real.y, q.real.z, q.real.w, q.dual.x, q.dual.y, q.dual.z, q.dual.w}) w.f32(v);
    }
    for (const ClipKey& k : keys) w.f32(k.fetchTime).f32(k.keyTime);
    for (const ClipKey& k : keys) w.u16(k.track);
    if (padded()) w.u16(0xEEEE);
    for (const auto& [time, id] : notifies) w.f32(time).u32(id);
    for (const std::string& name : names) w.str(name);
    return w.take();
  }
};
