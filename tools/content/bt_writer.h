// Writers of behaviour-tree and blackboard-layout files for fixtures: a tree is a list of node
// records in file order, a layout a list of {key name, offset} and a data size.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "tools/content/byte_writer.h"

constexpr uint32_t kBtRoot = 0xFFFFFFFFu;

struct BtNode {
  BtNode(std::string typeName, uint32_t parentIndex = kBtRoot, std::vector<uint32_t> childIndices = {},
         std::vector<uint32_t> typeData = {})
      : type(std::move(typeName)), parent(parentIndex), children(std::move(childIndices)), data(std::move(typeData)) {}

  std::string type;
  uint32_t parent = kBtRoot;
  std::vector<uint32_t> children;
  std::vector<uint32_t> data;  // type data words
  std::string name = "node";
  uint32_t own = kBtRoot;      // the record's position when left so
  uint32_t userWord = 0;
};

inline uint32_t btBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

inline void writeBtNode(ByteWriter& w, const BtNode& node, uint32_t position) {
  w.u32(hxHashFnv1a(node.type.c_str())).u32(uint32_t(node.name.size())).raw(node.name.data(), node.name.size());
  w.zeros((4 - node.name.size() % 4) % 4);
  w.u32(node.userWord).u32(node.own == kBtRoot ? position : node.own).u32(node.parent);
  w.u32(uint32_t(node.children.size()));
  for (uint32_t c : node.children) w.u32(c);
  for (uint32_t d : node.data) w.u32(d);
}

inline std::vector<uint8_t> writeBtTree(const std::vector<BtNode>& nodes) {
  ByteWriter w;
  w.u32(0).u32(0).u32(uint32_t(nodes.size()));
  for (uint32_t i = 0; i < nodes.size(); ++i) writeBtNode(w, nodes[i], i);
  return w.take();
}

// The type data of a script node naming path: its length with the NUL, then the path padded
// with zeros to whole words.
inline std::vector<uint32_t> btScriptData(const std::string& path) {
  std::vector<uint32_t> words{uint32_t(path.size() + 1)};
  std::vector<uint8_t> bytes(path.begin(), path.end());
  bytes.resize((bytes.size() + 4) & ~size_t(3), 0);
  for (size_t i = 0; i < bytes.size(); i += 4)
    words.push_back(bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24);
  return words;
}

struct BtKey {
  std::string name;
  uint32_t offset;
};

inline std::vector<uint8_t> writeBtLayout(const std::vector<BtKey>& keys, uint32_t dataSize) {
  ByteWriter w;
  w.u32(0).u32(0).u32(uint32_t(keys.size())).u32(dataSize);
  for (const BtKey& k : keys) w.u32(hxFourCC(k.name.c_str()));
  for (const BtKey& k : keys) w.u32(k.offset);
  return w.take();
}
