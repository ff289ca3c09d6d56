// Anim-tree files for tests and fuzz seeds: clip file names and node records, one helper per
// node type. The header counts can be overridden to make malformed files.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tools/content/byte_writer.h"

struct TreeWriter {
  struct Node {
    std::string name;
    uint32_t type;
    std::vector<uint32_t> words;  // the type's words, floats as their bits
  };

  std::vector<std::string> clips;
  std::vector<Node> nodes;
  std::optional<uint32_t> clipCount, nodeCount;  // override what is written

  static uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }

  TreeWriter& clip(const std::string& name, uint32_t clipIndex, bool loop = true, float speed = 1.0f) {
    nodes.push_back({name, 0, {clipIndex, loop ? 1u : 0u, bits(speed)}});
    return *this;
  }
  // Types 2 to 5.
  TreeWriter& blend(const std::string& name, uint32_t type, uint32_t input0, uint32_t input1, float weight) {
    nodes.push_back({name, type, {input0, input1, bits(weight)}});
    return *this;
  }
  // Types 6 and 7: forward, backward, left, right, centre.
  TreeWriter& directional(const std::string& name, uint32_t type, const uint32_t (&inputs)[5], float x, float y) {
    nodes.push_back({name, type, {inputs[0], inputs[1], inputs[2], inputs[3], inputs[4], bits(x), bits(y)}});
    return *this;
  }
  TreeWriter& offset(const std::string& name, uint32_t input, float maximum) {
    nodes.push_back({name, 8, {input, bits(maximum)}});
    return *this;
  }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x7EEE0001u).u32(0);  // never read
    w.u32(clipCount.value_or(uint32_t(clips.size())));
    w.u32(nodeCount.value_or(uint32_t(nodes.size())));
    for (const std::string& c : clips) w.str(c);
    for (const Node& n : nodes) {
      w.str(n.name).u32(n.type);
      for (uint32_t word : n.words) w.u32(word);
    }
    return w.take();
  }
};
