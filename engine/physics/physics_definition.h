// hxPhysicsDefinition: one physics definition file parsed, the part of a physics object that
// every object made from the same file shares: body and ghost descriptions, shape lists with
// their triangle meshes and stored trees, constraint records and body names. The reader copies
// what it keeps out of the file image, so the image may go afterwards. Everything lives on the
// physics heap (library objects through the library's allocation hooks, which must name that
// heap). The engine's definition cache owns definitions. Game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"
#include "engine/physics/collision_shape.h"

struct hxByteReader;
struct hxHeap;

// Shapes and their placements in the object's or body's frame; both arrays on the physics heap.
struct hxPhysicsShapeList {
  hxPhysicsShapeRecord* records;
  Matrix4x4* transforms;
  uint32_t count;
};

struct hxPhysicsBodyDefinition {
  Matrix4x4 transform;     // in the object's frame
  Matrix4x4 centreOfMass;  // offset
  float localInertia[3];
  uint16_t group;
  uint16_t mask;
  uint32_t collisionFlags;  // the library's collision-object flags
  uint32_t rigidBodyFlags;  // the library's rigid-body flags
  float mass;
  float linearSleepingThreshold;
  float angularSleepingThreshold;
  float friction;
  float rollingFriction;
  float restitution;
  float linearDamping;
  float angularDamping;
  hxPhysicsShapeList shapes;
};

struct hxPhysicsGhostDefinition {
  Matrix4x4 offset;  // the ghost's placement relative to its entity
  hxPhysicsShapeList shapes;
  uint16_t group;
  uint16_t mask;
  uint32_t collisionFlags;  // as the file gives them, replacing the library's defaults
};

// The library's constraint type numbers.
enum hxPhysicsConstraintType : uint32_t {
  hxConstraintPointToPoint = 3,
  hxConstraintHinge = 4,
  hxConstraintConeTwist = 5,
  hxConstraintSixDof = 6,
  hxConstraintSlider = 7,
};

constexpr uint16_t hxPhysicsNoBody = 0xFFFF;

struct hxPhysicsConstraintRecord {
  uint32_t type;  // hxPhysicsConstraintType; other types carry nothing more
  float breakingImpulseThreshold;
  uint32_t disableCollisions;  // non-zero: the two bodies do not collide
  uint16_t bodyA;              // hxPhysicsNoBody: none
  uint16_t bodyB;
  union {
    float pivots[2][3];     // point-to-point: in A, in B
    Matrix4x4 frames[2];    // the others: in A, in B; a frame the file omits stays zero
  };
  float limits[12];  // in the file's order
};

enum hxPhysicsDefinitionKind : uint32_t {
  hxPhysicsDefinitionRigidBodySet,
  hxPhysicsDefinitionTriggerRegion,
  hxPhysicsDefinitionCharacter,
  hxPhysicsDefinitionCollisionShape,
  hxPhysicsDefinitionVehicle,
};

struct hxPhysicsDefinition {
  uint32_t kind;  // hxPhysicsDefinitionKind
  // Rigid-body set.
  uint32_t bodyCount;
  uint32_t constraintCount;
  hxPhysicsBodyDefinition* bodies;
  hxPhysicsConstraintRecord* constraints;
  char** names;  // per body, zero-terminated
  // Character (six) and vehicle (three) parameters, then the ghost of the three ghost kinds.
  float parameters[6];
  hxPhysicsGhostDefinition ghost;
  // Collision shape.
  hxPhysicsShapeList shapes;
  uint16_t group;
  uint16_t mask;
};

// The definition in a file image; null (logged with name) when the image is not a well-formed
// definition: a count or length past its end, a name length outside 1..128, a kind above 4, a
// vertex index outside its part, a constraint naming a body outside the set, a stored tree that
// does not fit its block or names triangles the mesh lacks, a single shape of an unknown type,
// or a character or vehicle ghost that is not one convex primitive. Nothing it made is kept.
hxPhysicsDefinition* hxReadPhysicsDefinition(hxHeap* heap, const uint8_t* bytes, uint64_t size, const char* name);
// Frees a definition by its kind, with everything its shape lists own; null is ignored.
void hxFreePhysicsDefinition(hxHeap* heap, hxPhysicsDefinition* definition);

// The record readers, each advancing the reader; false when the reader failed or what was read
// is refused (out then holds only what must be freed).
bool hxReadShapeList(hxHeap* heap, hxByteReader& reader, hxPhysicsShapeList* out);
bool hxReadShapeRecord(hxHeap* heap, hxByteReader& reader, hxPhysicsShapeRecord* out);
bool hxReadGhostRecord(hxHeap* heap, hxByteReader& reader, hxPhysicsGhostDefinition* out);
// bodyCount: the set's bodies, which every body index given must be below.
bool hxReadConstraintRecord(hxByteReader& reader, uint32_t bodyCount, hxPhysicsConstraintRecord* out);
// Frees the list's records, with the meshes, trees and buffers of its triangle meshes, and its
// transforms; the list is emptied.
void hxFreeShapeList(hxHeap* heap, hxPhysicsShapeList* list);
