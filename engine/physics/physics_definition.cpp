/*
 * Parses a physics definition file into one hxPhysicsDefinition allocated on the heap, checking
 * counts, indices and the stored tree before anything uses them. readDefinition reads the header
 * and the kind, then hands off to the reader for a rigid-body set, a trigger region, a character,
 * a collision shape list or a vehicle. These share the shape-list, shape, mesh and ghost readers.
 * A reader that returns false after a read fails means a bad file; one that returns false with its
 * reader still ok means an allocation failed, and hxReadPhysicsDefinition logs which of the two
 * happened. Each count field is written only after its arrays are allocated zeroed, so
 * hxFreePhysicsDefinition can free a definition that was only partly read.
 */
#include "engine/physics/physics_definition.h"

#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/physics/physics_bullet.h"

#include <cmath>
#include <cstring>

namespace {

// A length of 128 allows 127 characters; the reader writes the terminator itself.
constexpr uint32_t kNameMax = 128;   // bytes of a body name record, its zero included
// 4 bytes of name length and 1 name byte, then 2+2+4+4 of group, mask and flags, 64+64 of two
// matrices, 12 of inertia, 32 of eight values and a 4-byte shape count: 4 + 1 + 188 = 193.
constexpr uint64_t kBodyMin = 193;   // a name of one byte and a body with an empty shape list
// 16 floats of 4 bytes plus a 4-byte type: 64 + 4.
constexpr uint64_t kShapeMin = 68;   // a transform and a shape type
// A vertex count and a triangle count of 4 bytes each.
constexpr uint64_t kPartMin = 8;     // a part without vertices or triangles
// A 4-byte type, threshold and collision flag, and two 2-byte body indices: 4+4+4+2+2.
constexpr uint64_t kConstraintMin = 16;

// The stored tree's own fields, which the reader checks in the copied block before the library
// trusts them: the library reads its counts and quantisation from the block as they stand.
struct hxTreeFields : btQuantizedBvh {
  // A pointer to a protected member named through this derived class has the base's member-pointer
  // type, so these reach the fields of any btQuantizedBvh, not only of a hxTreeFields.
  static constexpr btVector3 btQuantizedBvh::*aabbMin = &hxTreeFields::m_bvhAabbMin;
  static constexpr btVector3 btQuantizedBvh::*aabbMax = &hxTreeFields::m_bvhAabbMax;
  static constexpr btVector3 btQuantizedBvh::*quantization = &hxTreeFields::m_bvhQuantization;
  static constexpr int btQuantizedBvh::*nodeCount = &hxTreeFields::m_curNodeIndex;
  static constexpr bool btQuantizedBvh::*quantized = &hxTreeFields::m_useQuantization;
  static constexpr int btQuantizedBvh::*subtreeCount = &hxTreeFields::m_subtreeHeaderCount;

  // The library loads a stored image in place as its base tree, while a mesh shape takes the
  // optimised tree: tree takes the image's bounds, quantisation and counts and uses its node and
  // subtree arrays where they lie, without owning them.
  static void adopt(btOptimizedBvh* tree, btQuantizedBvh* image) {
    tree->*aabbMin = image->*aabbMin;
    tree->*aabbMax = image->*aabbMax;
    tree->*quantization = image->*quantization;
    tree->*nodeCount = image->*nodeCount;
    // treeHeaderFits has already required the stored flag to be 1, so setting it here matches the
    // image.
    tree->*quantized = true;
    tree->*subtreeCount = image->*subtreeCount;
    QuantizedNodeArray& nodes = image->getQuantizedNodeArray();
    BvhSubtreeInfoArray& subtrees = image->getSubtreeInfoArray();
    // Size and capacity are both the stored count, and the arrays are handed the image's memory,
    // so the block stays owned through treeImage.
    tree->getQuantizedNodeArray().initializeFromBuffer(nodes.size() ? &nodes[0] : nullptr, nodes.size(),
                                                       nodes.size());
    tree->getSubtreeInfoArray().initializeFromBuffer(subtrees.size() ? &subtrees[0] : nullptr, subtrees.size(),
                                                     subtrees.size());
    // The stackless walk follows the escape indices that treeNodesSane checks.
    tree->setTraversalMode(btQuantizedBvh::TRAVERSAL_STACKLESS);
  }
};

template <typename T>
T* allocZeroed(hxHeap* heap, uint64_t count) {
  // A count of 0 still allocates one element, so an empty list gets a block and a null result can
  // stand for out of memory.
  const uint64_t bytes = (count ? count : 1) * sizeof(T);
  void* p = hxAlloc(heap, bytes);
  if (p) std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

Matrix4x4 readMatrix(hxByteReader& r, const char* what) {
  Matrix4x4 m;
  // The 16 floats are read straight into m in file order.
  for (float& v : m.m) v = r.f32(what);
  return m;
}

bool isPrimitive(uint32_t type) {
  return type == hxShapeBox || type == hxShapeSphere || type == hxShapeCapsule || type == hxShapeCone ||
         type == hxShapeCylinder;
}

bool readVector(hxByteReader& r, float* out, int count, const char* what) {
  for (int i = 0; i < count; ++i) out[i] = r.f32(what);
  // ok() also reports any failure from earlier reads, not only from these values.
  return r.ok();
}

// The tree's header as stored: quantised, counts that fit the block with the header, and a
// finite quantisation that maps the tree's bounds into 16 bits.
bool treeHeaderFits(const btQuantizedBvh* tree, uint64_t size) {
  // The copied byte may hold any value, so it is read as a raw byte rather than as a bool.
  const uint8_t quantized = *reinterpret_cast<const uint8_t*>(&(tree->*hxTreeFields::quantized));
  const int64_t nodes = tree->*hxTreeFields::nodeCount;
  const int64_t subtrees = tree->*hxTreeFields::subtreeCount;
  if (quantized != 1 || nodes < 0 || subtrees < 0) return false;
  // Counts were checked non-negative and came from int, so the products cannot overflow 64 bits.
  // For example, 0 subtrees and 3 nodes need the header, the padding and 3 nodes.
  const uint64_t needed = uint64_t(sizeof(btQuantizedBvh)) + btQuantizedBvh::getAlignmentSerializationPadding() +
                          uint64_t(subtrees) * sizeof(btBvhSubtreeInfo) + uint64_t(nodes) * sizeof(btQuantizedBvhNode);
  if (needed > size) return false;
  const btVector3& lo = tree->*hxTreeFields::aabbMin;
  const btVector3& hi = tree->*hxTreeFields::aabbMax;
  const btVector3& q = tree->*hxTreeFields::quantization;
  // For example, bounds from 0 to 6000 with quantisation 10 give 60000, which is accepted; a span
  // of 7000 gives 70000, which is refused.
  for (int axis = 0; axis < 3; ++axis) {
    if (!std::isfinite(lo[axis]) || !std::isfinite(hi[axis]) || !std::isfinite(q[axis])) return false;
    // A query point clamped to the bounds is quantised to (point - min) x quantisation + 1,
    // which must stay a 16-bit value.
    if (lo[axis] > hi[axis] || q[axis] < 0 || (hi[axis] - lo[axis]) * q[axis] > btScalar(65534)) return false;
  }
  return true;
}

// Every node a walk may visit names a triangle of the mesh or skips forward inside the array.
bool treeNodesSane(btQuantizedBvh* tree, const btTriangleIndexVertexArray* mesh) {
  const IndexedMeshArray& parts = mesh->getIndexedMeshArray();
  const QuantizedNodeArray& nodes = tree->getQuantizedNodeArray();
  const int64_t count = nodes.size();
  for (int64_t i = 0; i < count; ++i) {
    const btQuantizedBvhNode& node = nodes[int(i)];
    if (node.isLeafNode()) {
      const int part = node.getPartId();
      // A leaf must name an existing mesh part and a triangle within that part's count.
      if (part >= parts.size() || node.getTriangleIndex() >= parts[part].m_numTriangles) return false;
    } else {
      // Internal nodes store their escape index negated.
      const int64_t escape = -int64_t(node.m_escapeIndexOrTriangleIndex);
      // For example, node 3 of 10 with a stored value of -4 skips to node 7, which is accepted; -8
      // would reach 11 and is refused.
      if (escape < 1 || i + escape > count) return false;
    }
  }
  return true;
}

bool readTree(hxHeap* heap, hxByteReader& r, hxPhysicsMeshRecord* out) {
  // The tree is stored as a 4-byte size followed by that many bytes.
  const uint32_t size = r.u32("tree size");
  const uint8_t* bytes = r.take(size, 1, "tree");
  if (!bytes) return false;
  // The header must be fully present before any of its fields are read.
  if (size < sizeof(btQuantizedBvh)) return r.fail("tree size");
  // The file bytes are copied into a 16-byte-aligned block that the image will use in place.
  void* block = hxAllocAligned(heap, 16, size);
  if (!block) return false;
  std::memcpy(block, bytes, size);
  // The header is checked before deSerializeInPlace relies on its counts.
  if (!treeHeaderFits(static_cast<const btQuantizedBvh*>(block), size)) {
    hxFree(heap, block);
    return r.fail("tree header");
  }
  // false asks for no byte swapping; a null result refuses the block.
  btQuantizedBvh* image = btQuantizedBvh::deSerializeInPlace(block, size, false);
  if (!image) {
    hxFree(heap, block);
    return r.fail("tree size");
  }
  // From here the record owns the image and the tree, so a later failure is cleaned up by
  // freeMesh.
  out->treeImage = image;
  auto* tree = new btOptimizedBvh();
  hxTreeFields::adopt(tree, image);
  out->tree = tree;
  // This needs out->mesh with all its parts, which readMesh fills in before calling.
  if (!treeNodesSane(tree, out->mesh)) return r.fail("tree nodes");
  return true;
}

bool readMesh(hxHeap* heap, hxByteReader& r, hxPhysicsMeshRecord* out) {
  float scaling[3];
  if (!readVector(r, scaling, 3, "mesh scaling")) return false;
  const uint32_t partCount = r.u32("mesh part count");
  // The part count is bounded against kPartMin before any arrays are sized from it.
  if (!r.fits(partCount, kPartMin, "mesh part count")) return false;
  out->mesh = new btTriangleIndexVertexArray();
  out->mesh->setScaling(btVector3(scaling[0], scaling[1], scaling[2]));
  // Both arrays are zeroed, so entries not yet filled stay null when freeMesh walks partCount of
  // them.
  out->vertexBuffers = allocZeroed<void*>(heap, partCount);
  out->indexBuffers = allocZeroed<void*>(heap, partCount);
  if (!out->vertexBuffers || !out->indexBuffers) return false;
  out->partCount = partCount;
  for (uint32_t p = 0; p < partCount; ++p) {
    const uint32_t vertexCount = r.u32("vertex count");
    // 16 bytes per vertex, matching m_vertexStride below.
    const uint8_t* vertices = r.take(vertexCount, 16, "vertices");
    const uint32_t triangleCount = r.u32("triangle count");
    // 6 bytes per triangle: three 16-bit indices.
    const uint8_t* triangles = r.take(triangleCount, 6, "triangles");
    if (!vertices || !triangles) return false;
    // Every index must name a vertex of this part. For example, with 4 vertices an index of 4 is
    // refused.
    for (uint64_t i = 0; i < uint64_t(triangleCount) * 3; ++i)
      if (hxReadU16(triangles, 2 * i) >= vertexCount) return r.fail("vertex index");
    // The data is copied, so the mesh does not point into the file bytes.
    out->vertexBuffers[p] = hxAlloc(heap, uint64_t(vertexCount) * 16);
    out->indexBuffers[p] = hxAlloc(heap, uint64_t(triangleCount) * 6);
    if (!out->vertexBuffers[p] || !out->indexBuffers[p]) return false;
    std::memcpy(out->vertexBuffers[p], vertices, uint64_t(vertexCount) * 16);
    std::memcpy(out->indexBuffers[p], triangles, uint64_t(triangleCount) * 6);
    btIndexedMesh part;
    part.m_numTriangles = int(triangleCount);
    part.m_triangleIndexBase = static_cast<const unsigned char*>(out->indexBuffers[p]);
    part.m_triangleIndexStride = 6;
    part.m_numVertices = int(vertexCount);
    part.m_vertexBase = static_cast<const unsigned char*>(out->vertexBuffers[p]);
    part.m_vertexStride = 16;
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    out->mesh->addIndexedMesh(part, PHY_SHORT);
  }
  // The tree follows the parts in the file and is checked against the parts just added.
  return readTree(heap, r, out);
}

void freeMesh(hxHeap* heap, hxPhysicsMeshRecord* mesh) {
  // The mesh, the tree and the image are deleted before the buffers they refer to are freed.
  hxPhysicsDelete(heap, mesh->mesh);
  hxPhysicsDelete(heap, mesh->tree);
  hxPhysicsDelete(heap, static_cast<btQuantizedBvh*>(mesh->treeImage));
  for (uint32_t p = 0; p < mesh->partCount; ++p) {
    hxFree(heap, mesh->vertexBuffers[p]);
    hxFree(heap, mesh->indexBuffers[p]);
  }
  hxFree(heap, mesh->vertexBuffers);
  hxFree(heap, mesh->indexBuffers);
  *mesh = {};
}

bool readBody(hxHeap* heap, hxByteReader& r, hxPhysicsBodyDefinition* out) {
  // Read failures among these fields are caught by the single ok() check at the end.
  out->group = r.u16("body group");
  out->mask = r.u16("body mask");
  out->collisionFlags = r.u32("body collision flags");
  out->rigidBodyFlags = r.u32("body flags");
  out->transform = readMatrix(r, "body transform");
  out->centreOfMass = readMatrix(r, "centre of mass");
  readVector(r, out->localInertia, 3, "local inertia");
  float* values[] = {&out->mass,     &out->linearSleepingThreshold, &out->angularSleepingThreshold,
                     &out->friction, &out->rollingFriction,         &out->restitution,
                     &out->linearDamping, &out->angularDamping};
  for (float* v : values) *v = r.f32("body values");
  if (!r.ok()) return false;
  return hxReadShapeList(heap, r, &out->shapes);
}

bool readRigidBodySet(hxHeap* heap, hxByteReader& r, hxPhysicsDefinition* out) {
  const uint32_t bodyCount = r.u32("body count");
  // The body count is bounded by kBodyMin bytes per body before the arrays are allocated.
  if (!r.fits(bodyCount, kBodyMin, "body count")) return false;
  out->bodies = allocZeroed<hxPhysicsBodyDefinition>(heap, bodyCount);
  out->names = allocZeroed<char*>(heap, bodyCount);
  if (!out->bodies || !out->names) return false;
  out->bodyCount = bodyCount;
  for (uint32_t i = 0; i < bodyCount; ++i) {
    const uint32_t length = r.u32("name length");
    if (!r.ok()) return false;
    // The length counts the terminator, so 5 means 4 characters.
    if (length < 1 || length > kNameMax) return r.fail("name length");
    const uint8_t* chars = r.take(length, 1, "name");
    if (!chars) return false;
    out->names[i] = static_cast<char*>(hxAlloc(heap, length));
    if (!out->names[i]) return false;
    // Only length - 1 bytes are copied, and the last byte is always zero, whatever the file holds
    // there.
    std::memcpy(out->names[i], chars, length - 1);
    out->names[i][length - 1] = 0;
  }
  // All names come first in the file, then all bodies.
  for (uint32_t i = 0; i < bodyCount; ++i)
    if (!readBody(heap, r, &out->bodies[i])) return false;
  const uint32_t constraintCount = r.u32("constraint count");
  if (!r.fits(constraintCount, kConstraintMin, "constraint count")) return false;
  out->constraints = allocZeroed<hxPhysicsConstraintRecord>(heap, constraintCount);
  if (!out->constraints) return false;
  out->constraintCount = constraintCount;
  for (uint32_t i = 0; i < constraintCount; ++i)
    if (!hxReadConstraintRecord(r, bodyCount, &out->constraints[i])) return false;
  return true;
}

// A character's or vehicle's controller takes its ghost's shape as one convex primitive.
bool readControllerGhost(hxHeap* heap, hxByteReader& r, hxPhysicsDefinition* out, int parameterCount) {
  if (!readVector(r, out->parameters, parameterCount, "parameters")) return false;
  if (!hxReadGhostRecord(heap, r, &out->ghost)) return false;
  const hxPhysicsShapeList& shapes = out->ghost.shapes;
  // hxCreatePhysicsCharacter casts this single shape to a convex shape, which is why anything else
  // is refused.
  if (shapes.count != 1 || !isPrimitive(shapes.records[0].type)) return r.fail("controller ghost shape");
  return true;
}

bool readDefinition(hxHeap* heap, hxByteReader& r, hxPhysicsDefinition* out) {
  // The 8 header bytes are skipped unchecked; a file too short for them fails at the ok() check
  // after the kind.
  r.take(2, 4, "header");
  out->kind = r.u32("kind");
  if (!r.ok()) return false;
  switch (out->kind) {
    case hxPhysicsDefinitionRigidBodySet: return readRigidBodySet(heap, r, out);
    case hxPhysicsDefinitionTriggerRegion: return hxReadGhostRecord(heap, r, &out->ghost);
    // A character carries six parameters and a vehicle three.
    case hxPhysicsDefinitionCharacter: return readControllerGhost(heap, r, out, 6);
    case hxPhysicsDefinitionCollisionShape:
      out->group = r.u16("group");
      out->mask = r.u16("mask");
      return r.ok() && hxReadShapeList(heap, r, &out->shapes);
    case hxPhysicsDefinitionVehicle: return readControllerGhost(heap, r, out, 3);
    // The unknown kind stays stored, so hxFreePhysicsDefinition frees only the struct.
    default: return r.fail("kind");
  }
}

}  // namespace

bool hxReadShapeRecord(hxHeap* heap, hxByteReader& r, hxPhysicsShapeRecord* out) {
  out->type = r.u32("shape type");
  switch (out->type) {
    case hxShapeBox:
    case hxShapeCylinder: return readVector(r, out->params, 3, "shape size");
    case hxShapeSphere: return readVector(r, out->params, 1, "shape size");
    case hxShapeCapsule:
    case hxShapeCone: return readVector(r, out->params, 2, "shape size");
    // The mesh record is cleared before reading so a failed read leaves nothing for freeMesh to
    // misread.
    case hxShapeTriangleMesh: out->mesh = {}; return readMesh(heap, r, &out->mesh);
    // A type not listed above reads no parameters.
    default: return r.ok();
  }
}

bool hxReadShapeList(hxHeap* heap, hxByteReader& r, hxPhysicsShapeList* out) {
  const uint32_t count = r.u32("shape count");
  if (!r.fits(count, kShapeMin, "shape count")) return false;
  out->transforms = allocZeroed<Matrix4x4>(heap, count);
  out->records = allocZeroed<hxPhysicsShapeRecord>(heap, count);
  if (!out->transforms || !out->records) return false;
  out->count = count;
  // All transforms come before all records in the file.
  for (uint32_t i = 0; i < count; ++i) out->transforms[i] = readMatrix(r, "shape transforms");
  for (uint32_t i = 0; i < count; ++i)
    if (!hxReadShapeRecord(heap, r, &out->records[i])) return false;
  // One record is made as it stands; of an unknown type it would make no shape at all.
  if (count == 1 && !isPrimitive(out->records[0].type) && out->records[0].type != hxShapeTriangleMesh)
    return r.fail("shape type");
  return true;
}

bool hxReadGhostRecord(hxHeap* heap, hxByteReader& r, hxPhysicsGhostDefinition* out) {
  out->group = r.u16("ghost group");
  out->mask = r.u16("ghost mask");
  out->collisionFlags = r.u32("ghost collision flags");
  out->offset = readMatrix(r, "ghost offset");
  return r.ok() && hxReadShapeList(heap, r, &out->shapes);
}

bool hxReadConstraintRecord(hxByteReader& r, uint32_t bodyCount, hxPhysicsConstraintRecord* out) {
  // Zeroing first leaves every field that this type does not read at 0.
  std::memset(out, 0, sizeof(*out));
  out->type = r.u32("constraint type");
  out->breakingImpulseThreshold = r.f32("breaking threshold");
  out->disableCollisions = r.u32("disable collisions");
  out->bodyA = r.u16("body A");
  out->bodyB = r.u16("body B");
  if (!r.ok()) return false;
  const bool hasA = out->bodyA != hxPhysicsNoBody;
  const bool hasB = out->bodyB != hxPhysicsNoBody;
  // Six-dof and slider hang a single body on B; the other types hang it on A.
  const bool oneBodyOnB = out->type == hxConstraintSixDof || out->type == hxConstraintSlider;
  int limitCount = 0;
  // Limit counts per type: hinge 5, cone-twist 7, six-dof 12, slider 4, point-to-point none.
  switch (out->type) {
    case hxConstraintPointToPoint: break;
    case hxConstraintHinge: limitCount = 5; break;
    case hxConstraintConeTwist: limitCount = 7; break;
    case hxConstraintSixDof: limitCount = 12; break;
    case hxConstraintSlider: limitCount = 4; break;
    default: return true;
  }
  // The body a one-body constraint hangs on must be there; every body given must be in the set.
  if ((oneBodyOnB ? !hasB : !hasA) || (hasA && out->bodyA >= bodyCount) || (hasB && out->bodyB >= bodyCount))
    return r.fail("constraint body");
  // Point-to-point always reads pivot A, because A was required above, and reads pivot B only when
  // B is present.
  if (out->type == hxConstraintPointToPoint) {
    readVector(r, out->pivots[0], 3, "pivot");
    if (hasB) readVector(r, out->pivots[1], 3, "pivot");
  } else {
    // For example, a hinge with only A reads frames[0] alone, and a slider with only B reads
    // frames[1] alone.
    if (hasA || !oneBodyOnB) out->frames[0] = readMatrix(r, "frame");
    if (hasB || oneBodyOnB) out->frames[1] = readMatrix(r, "frame");
  }
  // The final ok() also catches a failed pivot or frame read.
  return readVector(r, out->limits, limitCount, "limits");
}

void hxFreeShapeList(hxHeap* heap, hxPhysicsShapeList* list) {
  // Only mesh records own memory beyond the two arrays.
  if (list->records)
    for (uint32_t i = 0; i < list->count; ++i)
      if (list->records[i].type == hxShapeTriangleMesh) freeMesh(heap, &list->records[i].mesh);
  hxFree(heap, list->records);
  hxFree(heap, list->transforms);
  *list = {};
}

hxPhysicsDefinition* hxReadPhysicsDefinition(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* name) {
  // Zeroing the definition lets a failed read be freed with every unread count at 0.
  auto* definition = allocZeroed<hxPhysicsDefinition>(heap, 1);
  if (!definition) {
    hxLogStub("physics definition '%s': out of memory\n", name);
    return nullptr;
  }
  hxByteReader reader(bytes, size);
  if (!readDefinition(heap, reader, definition)) {
    // A reader still ok means the read stopped on a failed allocation rather than on bad bytes.
    if (!reader.ok()) {
      hxLogStub("physics definition '%s': bad file (%s at byte %llu)\n", name, reader.error,
                static_cast<unsigned long long>(reader.errorAt));
    } else {
      hxLogStub("physics definition '%s': out of memory\n", name);
    }
    hxFreePhysicsDefinition(heap, definition);
    return nullptr;
  }
  return definition;
}

void hxFreePhysicsDefinition(hxHeap* heap, hxPhysicsDefinition* definition) {
  if (!definition) return;
  // Each kind frees only the members its reader fills; an unknown kind frees nothing but the
  // struct.
  switch (definition->kind) {
    case hxPhysicsDefinitionRigidBodySet:
      for (uint32_t i = 0; i < definition->bodyCount; ++i) {
        hxFree(heap, definition->names[i]);
        hxFreeShapeList(heap, &definition->bodies[i].shapes);
      }
      hxFree(heap, definition->names);
      hxFree(heap, definition->bodies);
      hxFree(heap, definition->constraints);
      break;
    case hxPhysicsDefinitionTriggerRegion:
    case hxPhysicsDefinitionCharacter:
    case hxPhysicsDefinitionVehicle: hxFreeShapeList(heap, &definition->ghost.shapes); break;
    case hxPhysicsDefinitionCollisionShape: hxFreeShapeList(heap, &definition->shapes); break;
    default: break;
  }
  hxFree(heap, definition);
}
