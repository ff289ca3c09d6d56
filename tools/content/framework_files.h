// Fabricated content files for the framework's readers: entity templates (.ent), levels (.lvl),
// sequence files, point lists and probe grids, each described as plain fields and written with
// the shared byte writer. A test changes the fields it is about and keeps the rest valid.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/core/math.h"
#include "engine/framework/component.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/world_systems.h"
#include "tools/content/byte_writer.h"

inline uint32_t tag(const char* text) { return hxFourCC(text); }

inline ByteWriter& writeMatrix(ByteWriter& w, const Matrix4x4& m) {
  for (float v : m.m) w.f32(v);
  return w;
}

inline Matrix4x4 translation(float x, float y, float z) { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

struct EntFile {
  struct Block {
    uint32_t kind;
    uint32_t tag;
    std::vector<uint8_t> data;  // padded to 64 bytes
    uint32_t size = 64;
  };
  struct Property {
    uint32_t kind;
    uint64_t value = 0;
    std::string text;  // the value of a string property
  };
  struct Component {
    uint32_t type;
    uint32_t tag;
    std::vector<Property> properties;
  };
  struct Child {
    Matrix4x4 offset;
    std::string joint;
    std::string path;
  };

  uint32_t dynamic = 1;
  std::vector<Block> blocks;
  std::vector<Component> components;
  std::vector<Child> children;

  static Property text(const std::string& value) { return {PropertyString, 0, value}; }
  static Property number(uint32_t kind, uint64_t value) { return {kind, value, {}}; }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x454e5431).u32(1).u32(dynamic).u32(uint32_t(blocks.size()));
    for (const Block& b : blocks) w.u32(b.kind);
    for (const Block& b : blocks) {
      w.raw(b.data.data(), b.data.size());
      w.zeros(64 - b.data.size());
    }
    for (const Block& b : blocks) w.u32(b.tag);
    for (const Block& b : blocks) w.u32(b.size);
    w.u32(uint32_t(components.size()));
    for (const Component& c : components) w.u32(c.type);
    for (const Component& c : components) w.u32(c.tag);
    for (const Component& c : components) w.u32(uint32_t(c.properties.size()));
    for (const Component& c : components)
      for (const Property& p : c.properties) w.u32(p.kind);
    for (const Component& c : components)
      for (const Property& p : c.properties) p.kind == PropertyString ? w.str(p.text) : w.u64(p.value);
    w.u32(uint32_t(children.size()));
    for (const Child& c : children) writeMatrix(w, c.offset);
    for (const Child& c : children) w.str(c.joint);
    for (const Child& c : children) w.str(c.path);
    return w.take();
  }
};

struct LvlFile {
  struct Group {
    std::string name;
    std::vector<uint32_t> entries;
  };
  struct AttributeOverride {
    uint32_t tag;
    uint32_t kind;
    std::vector<uint8_t> data;  // padded to 64 bytes
  };
  struct ComponentOverride {
    uint32_t tag;
    uint32_t type;
    uint32_t kind;
    std::vector<uint32_t> words;  // the payload of a word kind
    std::string text;             // the payload of a string kind
    bool isString = false;
  };
  struct Entry {
    std::string path;
    std::string name;
    uint32_t flags = 1;
    Matrix4x4 matrix = hxMatrix4x4Identity();
    std::vector<AttributeOverride> attributes;
    std::vector<ComponentOverride> components;
  };
  struct Cell {
    Matrix4x4 box = hxMatrix4x4Identity();
    float extents[3] = {1, 1, 1};
    std::vector<uint16_t> lists[4];  // visible objects, visible cells, visible casters, shadow cells
  };

  uint32_t version = 3;
  std::vector<Group> groups;
  std::vector<Entry> entries;
  std::vector<std::pair<std::string, std::string>> sequences;  // path, name
  std::vector<std::string> lightMapTextures;                    // two per light map
  uint32_t texturesPerLightMap = 2;
  uint32_t staticObjects = 0;
  std::vector<Cell> cells;

  static ComponentOverride words(uint32_t tag, uint32_t type, uint32_t kind, std::vector<uint32_t> payload) {
    return {tag, type, kind, std::move(payload), {}, false};
  }
  static ComponentOverride text(uint32_t tag, uint32_t type, uint32_t kind, const std::string& payload) {
    return {tag, type, kind, {}, payload, true};
  }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x4c564c31).u32(version).u32(uint32_t(groups.size()));
    for (const Group& g : groups) w.str(g.name);
    for (const Group& g : groups) {
      w.u32(uint32_t(g.entries.size()));
      for (uint32_t e : g.entries) w.u32(e);
    }
    w.u32(uint32_t(entries.size()));
    for (const Entry& e : entries) w.u32(e.flags);
    for (const Entry& e : entries) writeMatrix(w, e.matrix);
    for (const Entry& e : entries) {
      w.str(e.path).str(e.name);
      if (version < 2) continue;
      w.u32(uint32_t(e.attributes.size()));
      for (const AttributeOverride& a : e.attributes) {
        w.u32(a.tag).u32(a.kind).raw(a.data.data(), a.data.size());
        w.zeros(64 - a.data.size());
      }
      w.u32(uint32_t(e.components.size()));
      for (const ComponentOverride& c : e.components) {
        w.u32(c.tag).u32(c.type).u32(c.kind);
        if (c.isString) {
          w.str(c.text);
        } else {
          for (uint32_t word : c.words) w.u32(word);
        }
      }
    }
    w.u32(uint32_t(sequences.size()));
    for (const auto& s : sequences) w.str(s.first).str(s.second);
    if (version >= 2) {
      w.u32(uint32_t(lightMapTextures.size() / 2)).u32(texturesPerLightMap);
      for (const std::string& t : lightMapTextures) w.str(t);
    }
    if (version >= 3) {
      w.u32(staticObjects).u32(uint32_t(cells.size()));
      if (staticObjects && !cells.empty()) {
        for (const Cell& c : cells) writeMatrix(w, c.box);
        for (const Cell& c : cells) w.f32(c.extents[0]).f32(c.extents[1]).f32(c.extents[2]);
        for (int kind = 0; kind < 4; ++kind)
          for (const Cell& c : cells) w.u32(uint32_t(c.lists[kind].size()));
        for (int kind = 0; kind < 4; ++kind)
          for (const Cell& c : cells)
            for (uint16_t v : c.lists[kind]) w.u16(v);
      }
    }
    return w.take();
  }
};

// A sequence file. Channel i's first segment is keys 2i and 2i+1; the initial region ends are
// the ones the first segments imply unless regionEnds is set.
struct SeqFile {
  struct Key {
    uint32_t channel;
    float time;
    uint32_t valueOffset;
    uint32_t kind;  // hxSequenceKeyKind
    float fetch = -1.0f;  // the fetch time; below 0: the key's time
  };
  struct EventData {
    uint64_t bytes;
    uint32_t offset = 0xFFFFFFFFu;  // or a blob offset
  };

  uint32_t version = 2;
  std::string blob;  // names, each with its NUL
  uint32_t flags = 0;
  float length = 2.0f;
  std::vector<uint32_t> channelNameOffsets;  // one per channel
  std::vector<uint32_t> channelTargets;      // one per channel
  std::vector<uint32_t> channelTags;         // one per channel; 0 when missing
  std::vector<Key> keys;
  uint32_t curveChannels = 0;
  std::vector<uint32_t> trackNameIndices;
  std::vector<uint32_t> transformChannelTracks;
  std::vector<float> valuePool;
  float blendIn = 0.0f, blendOut = 0.0f;
  std::vector<uint32_t> regionEnds;  // empty: implied by the first segments
  std::vector<std::pair<float, uint32_t>> events;  // time, kind
  std::vector<EventData> eventData;

  std::vector<uint32_t> impliedEnds() const {
    const uint32_t channels = uint32_t(channelNameOffsets.size());
    uint32_t count[3] = {};
    for (uint32_t i = 0; i < channels && 2 * i + 1 < keys.size(); ++i) ++count[keys[2 * i + 1].kind % 3];
    const uint32_t step = 5 * count[0], linear = step + 5 * count[1];
    return {step, linear, (linear + 8) / 9 * 9 + 9 * count[2]};
  }

  std::vector<uint8_t> bytes() const {
    const uint32_t channels = uint32_t(channelNameOffsets.size());
    const std::vector<uint32_t> ends = regionEnds.empty() ? impliedEnds() : regionEnds;
    ByteWriter w;
    w.u32(0x53455131).u32(version).u32(uint32_t(blob.size())).raw(blob.data(), blob.size());
    w.u32(flags).f32(length).u32(channels).u32(uint32_t(keys.size())).u32(curveChannels);
    w.u32(uint32_t(trackNameIndices.size())).u32(uint32_t(transformChannelTracks.size()));
    if (version >= 2) w.f32(blendIn).f32(blendOut);
    for (uint32_t e : ends) w.u32(e);
    for (uint32_t c = 0; c < channels; ++c) w.u32(c < channelTargets.size() ? channelTargets[c] : 0);
    for (const Key& k : keys) w.f32(k.fetch < 0 ? k.time : k.fetch);
    w.u32(uint32_t(valuePool.size()));
    for (float v : valuePool) w.f32(v);
    for (const Key& k : keys) w.u32(k.channel).f32(k.time).u32(k.valueOffset).u32(k.kind);
    for (uint32_t o : channelNameOffsets) w.u32(o);
    for (uint32_t c = 0; c < channels; ++c) w.u32(c < channelTags.size() ? channelTags[c] : 0);
    for (uint32_t r : trackNameIndices) w.u32(r);
    for (uint32_t e : transformChannelTracks) w.u32(e);
    w.u32(uint32_t(events.size()));
    for (const auto& e : events) w.f32(e.first);
    for (const auto& e : events) w.u32(e.second);
    w.u32(uint32_t(eventData.size()));
    for (const EventData& d : eventData) w.u64(d.bytes);
    for (const EventData& d : eventData) w.u32(d.offset);
    return w.take();
  }
};

// Two channels moving the x translation of "hero"'s track and the camera fov of "arm", a linear
// and a curve key after their first segments, and two events with data.
inline SeqFile richSequence(uint32_t version) {
  SeqFile s;
  s.version = version;
  s.blob = std::string("hero\0arm\0", 9);
  s.flags = uint32_t(SequenceFlagAutoPlay) | uint32_t(SequenceFlagCamera);
  s.blendIn = version >= 2 ? 0.5f : 0.0f;
  s.channelNameOffsets = {0, 5};
  s.channelTargets = {ChannelTranslationX, ChannelCameraFov};
  s.channelTags = {0, 201};
  s.valuePool = {0.0f, 1.0f, 2.0f, 0.5f, 0.25f, 1.0f, 1.5f};
  s.keys = {{0, 0.0f, 0, KeyStep},   {0, 1.0f, 1, KeyStep}, {1, 0.0f, 0, KeyStep},
            {1, 1.0f, 1, KeyLinear}, {0, 2.0f, 2, KeyCurve, 0.5f}, {1, 2.0f, 0, KeyLinear, 1.0f}};
  s.curveChannels = 1;
  s.trackNameIndices = {0};
  s.transformChannelTracks = {0};
  s.events = {{0.25f, 1}, {0.5f, 7}};
  s.eventData = {{0}, {201}, {0, 5}, {0, 0}};
  return s;
}

inline std::vector<uint8_t> pointListFile(const std::vector<Vector3>& points) {
  ByteWriter w;
  w.u32(0x4c494e31).u32(1).u32(uint32_t(points.size()));
  for (const Vector3& p : points) w.f32(p.x).f32(p.y).f32(p.z);
  return w.take();
}

// A grid of nx x ny x nz probes whose record i holds 12 copies of i; scalars (for types other
// than 1) follow the records, each i + 0.5.
inline std::vector<uint8_t> probeGridFile(uint32_t type, uint32_t nx, uint32_t ny, uint32_t nz) {
  const uint32_t probes = nx * ny * nz;
  ByteWriter grid;
  writeMatrix(grid, hxMatrix4x4Identity());
  grid.f32(1).f32(2).f32(3).f32(0.5f).u32(nx).u32(ny).u32(nz).u32(probes * 48);
  for (uint32_t i = 0; i < probes; ++i)
    for (int c = 0; c < 12; ++c) grid.f32(float(i));
  if (type != 1)
    for (uint32_t i = 0; i < probes; ++i) grid.f32(float(i) + 0.5f);
  ByteWriter w;
  w.u32(0x50524231).u32(type).u32(uint32_t(grid.size())).raw(grid.data(), grid.size());
  return w.take();
}
