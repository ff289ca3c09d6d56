// State files and layer files for tests and fuzz seeds. The header counts and the default state
// can be overridden to make malformed files.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/content/byte_writer.h"
#include "tools/content/tree_writer.h"

struct StateWriter {
  struct State {
    std::string name;
    std::string tree;  // the anim-tree file it plays
    float fade;        // seconds
  };

  std::vector<State> states;
  uint32_t defaultState = 0;
  std::optional<uint32_t> stateCount;  // override what is written

  StateWriter& state(const std::string& name, const std::string& tree, float fade) {
    states.push_back({name, tree, fade});
    return *this;
  }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x57A7E001u).u32(0);  // never read
    w.u32(stateCount.value_or(uint32_t(states.size()))).u32(defaultState);
    for (const State& s : states) w.f32(s.fade);
    for (const State& s : states) w.str(s.tree);
    for (const State& s : states) w.str(s.name);
    return w.take();
  }
};

struct LayerWriter {
  struct Layer {
    std::string states;  // the state file it plays
    float weight;
    uint32_t mode;  // blend mode, not written for layer 0
  };

  std::vector<Layer> layers;
  std::optional<uint32_t> layerCount;  // override what is written

  LayerWriter& layer(const std::string& states, float weight, uint32_t mode = 0) {
    layers.push_back({states, weight, mode});
    return *this;
  }

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x1A7E0001u).u32(0);  // never read
    w.u32(layerCount.value_or(uint32_t(layers.size())));
    for (size_t i = 1; i < layers.size(); ++i) w.u32(layers[i].mode);
    for (const Layer& l : layers) w.f32(l.weight);
    for (const Layer& l : layers) w.str(l.states);
    return w.take();
  }
};

// The files of the simplest layer set, one layer whose one state plays one looping clip:
// base + ".tree" (a clip player over clip), base + ".states" (state name) and base + ".layers",
// base and clip being content paths ("anim/walk", "anim/walk.clip").
struct OneClipLayerFile {
  std::string path;
  std::vector<uint8_t> bytes;
};
inline std::vector<OneClipLayerFile> oneClipLayerFiles(const std::string& base, const std::string& clip,
                                                      const std::string& state) {
  TreeWriter tree;
  tree.clips = {clip};
  tree.clip("player", 0);
  StateWriter states;
  states.state(state, base + ".tree", 0.0f);
  LayerWriter layers;
  layers.layer(base + ".states", 1.0f);
  return {{base + ".tree", tree.bytes()}, {base + ".states", states.bytes()}, {base + ".layers", layers.bytes()}};
}
