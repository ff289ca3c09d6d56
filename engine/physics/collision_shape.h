// Collision shapes: the library shapes made from a physics definition's shape records, the
// primitives scripts make for contact queries, the size of a shape as one vector per type, and
// walking a triangle mesh's triangles. Shapes live on the physics heap (the library's allocator);
// a compound owns its children, triangle meshes only refer to the definition's mesh and tree.
// Game-update thread.
#pragma once
#include <cstdint>

#include "engine/core/math.h"

class btCollisionShape;
class btConvexInternalShape;
class btConcaveShape;
class btCompoundShape;
class btTriangleIndexVertexArray;
class btQuantizedBvh;
struct hxHeap;

// The library's proxy type numbers of the shapes the engine makes.
enum hxPhysicsShapeType : uint32_t {
  hxShapeBox = 0,
  hxShapeSphere = 8,
  hxShapeCapsule = 10,  // Y axis
  hxShapeCone = 11,     // Y axis
  hxShapeCylinder = 13, // Y axis
  hxShapeTriangleMesh = 21,
  hxShapeCompound = 31,  // made by the engine, never stored in a record
};

// A triangle mesh record's parts; they belong to the definition.
struct hxPhysicsMeshRecord {
  btTriangleIndexVertexArray* mesh;
  btQuantizedBvh* tree;  // the stored bounding-volume tree; its quantisation decides the shape's
  void* treeImage;       // the stored image the tree's nodes live in (null: the tree owns them)
  void** vertexBuffers;  // per part
  void** indexBuffers;   // per part
  uint32_t partCount;
};

struct hxPhysicsShapeRecord {
  uint32_t type;  // hxPhysicsShapeType
  union {
    // box, cylinder: half extents; sphere: radius; capsule, cone: radius, height
    float params[3];
    hxPhysicsMeshRecord mesh;
  };
};

// Null (logged) for a type not in the table or a mesh record without its mesh or tree.
btCollisionShape* hxCreateShape(const hxPhysicsShapeRecord& record);
// One record gives its shape (its transform unused); otherwise a compound with each child at
// its transform, records that give no shape left out (logged). Zero records: an empty compound.
btCollisionShape* hxCreateShapeFromList(const hxPhysicsShapeRecord* records, const Matrix4x4* transforms,
                                        uint32_t count);
btCollisionShape* hxCreateSphereShape(float radius);
btCollisionShape* hxCreateBoxShape(float halfX, float halfY, float halfZ);
btCollisionShape* hxCreateCylinderShape(float halfX, float halfY, float halfZ);
btCollisionShape* hxCreateCapsuleShape(float radius, float height);
btCollisionShape* hxCreateConeShape(float radius, float height);
// (implicit dimensions + margin) / local scaling: the half extents a box or cylinder was made
// with, whatever its scaling since.
Vector3 hxGetBoxHalfExtents(const btConvexInternalShape* box);
Vector3 hxGetCylinderHalfExtents(const btConvexInternalShape* cylinder);
// Moves a compound's child and recomputes its bounds; an index outside the children is logged.
void hxUpdateCompoundChildTransform(uint32_t childIndex, btCompoundShape* compound, const Matrix4x4& matrix);

// Called as function(corners x0 y0 z0 x1 … z2, user, part index, triangle index), local space.
typedef void (*hxTriangleFunction)(const float* corners, void* user, int32_t part, int32_t triangle);
// Every triangle of a concave shape; a BVH mesh by a walk of its own tree, in the tree's order.
void hxProcessAllTriangles(btConcaveShape* shape, hxTriangleFunction function, void* user);
// Deletes a shape, and a compound's children first (recursively), on the physics heap.
void hxDeleteCollisionShape(hxHeap* heap, btCollisionShape* shape);

// A shape's size as one vector: box and cylinder half extents, margin included; sphere
// (radius, 0, 0); capsule (radius, full height, 0); cone (radius, height, 0); others zero. For a
// compound the child at childIndex (outside its children: zero, logged). Nothing else refreshes.
Vector3 hxGetCollisionShapeSize(const btCollisionShape* shape, int32_t childIndex);
// Writes that size (a cylinder's x sets both x and z; unsized types and bad child indices are
// left alone, the latter logged). A box or cylinder's margin only ever shrinks.
void hxSetCollisionShapeSize(btCollisionShape* shape, int32_t childIndex, const Vector3& size);
