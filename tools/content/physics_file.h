// Physics definition files for tests and fuzz seeds: every kind, every shape type, every
// constraint type with and without its optional body, and triangle meshes whose stored tree is
// built and serialised in place by the physics library of this build over the same parts. The
// library's allocations need a running physics engine: the tree builder uses the one running, or
// runs one of its own for the build.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/physics/physics_bullet.h"
#include "engine/physics/physics_engine.h"
#include "tools/content/byte_writer.h"

struct PhysicsMeshPart {
  std::vector<float> vertices;    // x y z per vertex (written with a fourth, unused, float)
  std::vector<uint16_t> indices;  // three per triangle
};

struct PhysicsShape {
  uint32_t type = 0;
  float params[3] = {0.5f, 0.5f, 0.5f};
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Triangle mesh: scaling, parts, and the stored tree (built from the parts when left empty).
  float scaling[3] = {1, 1, 1};
  std::vector<PhysicsMeshPart> parts;
  std::vector<uint8_t> tree;
};

struct PhysicsGhost {
  uint16_t group = 16;
  uint16_t mask = 0xFFFF;
  uint32_t collisionFlags = 4;
  float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<PhysicsShape> shapes;
};

struct PhysicsBody {
  std::string name = "body";
  uint16_t group = 1;
  uint16_t mask = 0xFFFF;
  uint32_t collisionFlags = 0;
  uint32_t rigidBodyFlags = 0;
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float centreOfMass[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float values[11] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // inertia[3], mass, … angular damping
  std::vector<PhysicsShape> shapes;
};

struct PhysicsConstraint {
  uint32_t type = 3;
  float breakingThreshold = 100;
  uint32_t disableCollisions = 1;
  uint16_t bodyA = 0;
  uint16_t bodyB = 0xFFFF;
};

// Limit values of each constraint type; other types carry none.
inline int physicsConstraintLimitCount(uint32_t type) {
  switch (type) {
    case 4: return 5;
    case 5: return 7;
    case 6: return 12;
    case 7: return 4;
    default: return 0;
  }
}

// Adds the parts (x y z per vertex, three 16-bit indices per triangle) to the library's indexed
// mesh, and widens lo..hi, which a quantised tree over it must cover, to every vertex with a
// margin. The mesh points into the parts' arrays.
inline void physicsAddMeshParts(btTriangleIndexVertexArray& mesh, const std::vector<std::vector<float>>& vertices,
                                const std::vector<std::vector<uint16_t>>& indices, btVector3& lo, btVector3& hi) {
  for (size_t p = 0; p < vertices.size(); ++p) {
    for (size_t v = 0; v < vertices[p].size(); ++v) {
      lo[int(v % 3)] = std::min(lo[int(v % 3)], btScalar(vertices[p][v] - 1));
      hi[int(v % 3)] = std::max(hi[int(v % 3)], btScalar(vertices[p][v] + 1));
    }
    btIndexedMesh part;
    part.m_numTriangles = int(indices[p].size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices[p].data());
    part.m_triangleIndexStride = 3 * sizeof(uint16_t);
    part.m_numVertices = int(vertices[p].size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(vertices[p].data());
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    mesh.addIndexedMesh(part, PHY_SHORT);
  }
}

// A library image of the quantised tree over the parts, as stored in a definition file.
inline std::vector<uint8_t> physicsStoredTree(const std::vector<PhysicsMeshPart>& parts) {
  hxPhysicsEngine own;
  void* region = nullptr;
  if (!hxBulletHookHeap()) {
    region = std::aligned_alloc(64, 4 << 20);
    if (!own.startup(region, 4 << 20, nullptr, nullptr)) return {};
  }
  std::vector<uint8_t> out;
  {
    std::vector<std::vector<float>> vertices;
    std::vector<std::vector<uint16_t>> indices;
    for (const PhysicsMeshPart& part : parts) {
      vertices.push_back(part.vertices);
      indices.push_back(part.indices);
    }
    btTriangleIndexVertexArray mesh;
    btVector3 lo(-2, -2, -2), hi(2, 2, 2);
    physicsAddMeshParts(mesh, vertices, indices, lo, hi);
    btOptimizedBvh tree;
    tree.build(&mesh, true, lo, hi);
    const unsigned size = tree.calculateSerializeBufferSize();
    void* image = std::aligned_alloc(16, (size + 15) & ~15u);
    std::memset(image, 0, size);
    tree.serializeInPlace(image, size, false);
    out.assign(static_cast<uint8_t*>(image), static_cast<uint8_t*>(image) + size);
    std::free(image);
  }
  if (region) {
    own.shutdown();
    std::free(region);
  }
  return out;
}

// The physics library's version ("3.24"): the stored tree is its own image, which another version
// may write otherwise.
inline std::string physicsLibraryVersion() {
  const int version = btGetVersion();
  return std::to_string(version / 100) + "." + (version % 100 < 10 ? "0" : "") + std::to_string(version % 100);
}

// Where the stored tree's nodes begin in its image (16 bytes each, the signed escape or
// part-and-triangle word at byte 12).
inline size_t physicsTreeNodesOffset() { return sizeof(btQuantizedBvh); }

// Two parts of 3 vertices and 1 triangle each.
inline std::vector<PhysicsMeshPart> physicsTwoTriangleParts() {
  return {{{0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2}}, {{0, 1, 0, 1, 1, 0, 0, 1, 1}, {0, 2, 1}}};
}

inline PhysicsShape physicsPrimitive(uint32_t type, float a, float b = 0, float c = 0) {
  PhysicsShape s;
  s.type = type;
  s.params[0] = a;
  s.params[1] = b;
  s.params[2] = c;
  return s;
}

inline PhysicsShape physicsMesh(std::vector<PhysicsMeshPart> parts) {
  PhysicsShape s;
  s.type = 21;
  s.parts = std::move(parts);
  s.tree = physicsStoredTree(s.parts);
  return s;
}

inline void writePhysicsShapeRecord(ByteWriter& w, const PhysicsShape& s) {
  w.u32(s.type);
  switch (s.type) {
    case 0:
    case 13: w.f32(s.params[0]).f32(s.params[1]).f32(s.params[2]); break;
    case 8: w.f32(s.params[0]); break;
    case 10:
    case 11: w.f32(s.params[0]).f32(s.params[1]); break;
    case 21: {
      w.f32(s.scaling[0]).f32(s.scaling[1]).f32(s.scaling[2]).u32(uint32_t(s.parts.size()));
      for (const PhysicsMeshPart& part : s.parts) {
        w.u32(uint32_t(part.vertices.size() / 3));
        for (size_t v = 0; v + 2 < part.vertices.size(); v += 3)
          w.f32(part.vertices[v]).f32(part.vertices[v + 1]).f32(part.vertices[v + 2]).f32(0);
        w.u32(uint32_t(part.indices.size() / 3));
        for (uint16_t i : part.indices) w.u16(i);
      }
      w.u32(uint32_t(s.tree.size())).raw(s.tree.data(), s.tree.size());
      break;
    }
    default: break;
  }
}

inline void writePhysicsShapeList(ByteWriter& w, const std::vector<PhysicsShape>& shapes) {
  w.u32(uint32_t(shapes.size()));
  for (const PhysicsShape& s : shapes) w.matrix(s.transform);
  for (const PhysicsShape& s : shapes) writePhysicsShapeRecord(w, s);
}

inline void writePhysicsGhost(ByteWriter& w, const PhysicsGhost& g) {
  w.u16(g.group).u16(g.mask).u32(g.collisionFlags).matrix(g.offset);
  writePhysicsShapeList(w, g.shapes);
}

// Frames are the identity plus a translation of (frame index + 1) in x; pivots (1, 2, 3) in A
// and (4, 5, 6) in B; limits 1, 2, 3, ….
inline void writePhysicsConstraint(ByteWriter& w, const PhysicsConstraint& c) {
  w.u32(c.type).f32(c.breakingThreshold).u32(c.disableCollisions).u16(c.bodyA).u16(c.bodyB);
  const bool hasA = c.bodyA != 0xFFFF, hasB = c.bodyB != 0xFFFF;
  auto frame = [&](float x) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
    w.matrix(m);
  };
  switch (c.type) {
    case 3:
      w.f32(1).f32(2).f32(3);
      if (hasB) w.f32(4).f32(5).f32(6);
      break;
    case 4:
    case 5:
      frame(1);
      if (hasB) frame(2);
      break;
    case 6:
    case 7:
      if (hasA) frame(1);
      frame(2);
      break;
    default: break;
  }
  for (int i = 0; i < physicsConstraintLimitCount(c.type); ++i) w.f32(float(i + 1));
}

struct PhysicsFile {
  uint32_t kind = 1;
  // Kind 0.
  std::vector<PhysicsBody> bodies;
  std::vector<PhysicsConstraint> constraints;
  // Kinds 2 and 4: their parameters; kinds 1, 2 and 4: the ghost.
  float parameters[6] = {0.35f, 0.8f, 55, 10, 9.8f, 0.1f};
  PhysicsGhost ghost;
  // Kind 3.
  uint16_t group = 2;
  uint16_t mask = 0xFFFF;
  std::vector<PhysicsShape> shapes;

  std::vector<uint8_t> bytes() const {
    ByteWriter w;
    w.u32(0x50485953).u32(1).u32(kind);
    switch (kind) {
      case 0:
        w.u32(uint32_t(bodies.size()));
        for (const PhysicsBody& b : bodies) w.str(b.name);
        for (const PhysicsBody& b : bodies) {
          w.u16(b.group).u16(b.mask).u32(b.collisionFlags).u32(b.rigidBodyFlags).matrix(b.transform).matrix(b.centreOfMass);
          for (float v : b.values) w.f32(v);
          writePhysicsShapeList(w, b.shapes);
        }
        w.u32(uint32_t(constraints.size()));
        for (const PhysicsConstraint& c : constraints) writePhysicsConstraint(w, c);
        break;
      case 1: writePhysicsGhost(w, ghost); break;
      case 2:
        for (int i = 0; i < 6; ++i) w.f32(parameters[i]);
        writePhysicsGhost(w, ghost);
        break;
      case 3:
        w.u16(group).u16(mask);
        writePhysicsShapeList(w, shapes);
        break;
      case 4:
        for (int i = 0; i < 3; ++i) w.f32(parameters[i]);
        writePhysicsGhost(w, ghost);
        break;
      default: break;
    }
    return w.take();
  }
};

// A kind-2 file as the characters stand in: step height 0.35, slope limit 0.8 rad, fall speed
// 55, jump speed 10, gravity 29.4, push impulse 0; a character-flagged ghost of group 32 that
// meets every group, of the given shape.
inline PhysicsFile physicsCharacterFile(const PhysicsShape& ghostShape) {
  PhysicsFile file;
  file.kind = 2;
  const float parameters[6] = {0.35f, 0.8f, 55, 10, 29.4f, 0};
  std::copy(parameters, parameters + 6, file.parameters);
  file.ghost.group = 32;
  file.ghost.mask = 0xFFFF;
  file.ghost.collisionFlags = 0x10;
  file.ghost.shapes = {ghostShape};
  return file;
}

// One file of each kind; kind 0 holds two bodies (one a two-part mesh, one a compound of every
// primitive) and a constraint of each type with and without its optional body.
inline std::vector<PhysicsFile> physicsFilesOfEveryKind() {
  std::vector<PhysicsFile> files(5);
  for (uint32_t k = 0; k < 5; ++k) files[k].kind = k;
  PhysicsBody ground;
  ground.name = "ground";
  ground.shapes = {physicsMesh(physicsTwoTriangleParts())};
  PhysicsBody box;
  box.name = "box";
  box.values[3] = 2;
  box.shapes = {physicsPrimitive(0, 0.5f, 0.5f, 0.5f), physicsPrimitive(8, 0.25f), physicsPrimitive(10, 0.2f, 1),
                physicsPrimitive(11, 0.3f, 0.6f), physicsPrimitive(13, 0.4f, 0.5f, 0.4f)};
  box.shapes[1].transform[13] = 1;
  files[0].bodies = {ground, box};
  for (uint32_t type = 3; type <= 7; ++type) {
    files[0].constraints.push_back({type, 50, 1, 1, 0});
    if (type <= 5) files[0].constraints.push_back({type, 50, 0, 1, 0xFFFF});
    else files[0].constraints.push_back({type, 50, 0, 0xFFFF, 1});
  }
  files[0].constraints.push_back({9, 0, 0, 0, 0});  // a type of no content
  files[1].ghost.shapes = {physicsPrimitive(0, 1, 2, 3)};
  files[2].ghost.shapes = {physicsPrimitive(10, 0.4f, 1.2f)};
  files[3].shapes = {physicsMesh(physicsTwoTriangleParts())};
  files[4].ghost.shapes = {physicsPrimitive(13, 1, 0.5f, 1)};
  return files;
}
