/*
 * Builds the library's collision shapes from shape records and registers each one with the script
 * registry. It also reads and writes one size vector per shape type, and walks the triangles of
 * concave shapes. A list of several records becomes a compound that owns its children, and
 * hxDeleteCollisionShape unregisters and frees those children before the compound itself. Size
 * calls go through sizedShape, which redirects a compound to one child. Box and cylinder resizes
 * go through resizeAxis, which keeps the implicit dimensions, margin and local scaling consistent
 * with halfExtentsOf.
 */
#include "engine/physics/collision_shape.h"

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/physics/physics_bullet.h"

namespace {

// Used for both corners of a query box big enough to enclose any mesh, so every triangle overlaps
// it and is reported.
const btScalar kWholeSpace = btScalar(1e18);

// Passes each triangle on as nine floats.
class hxTriangleCallback : public btTriangleCallback {
 public:
  hxTriangleCallback(hxTriangleFunction function, void* user) : function_(function), user_(user) {}
  // Copies the corners corner-major into a flat array: corner c occupies slots 3c to 3c+2,
  // narrowed to float.
  void processTriangle(btVector3* triangle, int part, int index) override {
    float corners[9];
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) corners[3 * c + k] = triangle[c][k];
    function_(corners, user_, part, index);
  }

 private:
  hxTriangleFunction function_;
  void* user_;
};

// Visits the triangles a BVH tree's nodes name, reading them from the mesh as the library's
// own walk does (scaled by the mesh's scaling).
class hxTreeNodeWalk : public btNodeOverlapCallback {
 public:
  hxTreeNodeWalk(const btStridingMeshInterface* mesh, hxTriangleFunction function, void* user)
      : mesh_(mesh), function_(function), user_(user) {}
  // A triangle that hxReadMeshTriangle rejects (a bad part, face or vertex index) is skipped and
  // never reaches the callback.
  void processNode(int part, int triangle) override {
    btVector3 corners[3];
    if (!hxReadMeshTriangle(mesh_, part, triangle, corners)) return;
    float values[9];
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) values[3 * c + k] = corners[c][k];
    function_(values, user_, part, triangle);
  }

 private:
  const btStridingMeshInterface* mesh_;
  hxTriangleFunction function_;
  void* user_;
};

// Inverts how implicit dimensions are stored (half extents times scaling, minus margin). Example:
// half extent 1, margin 0.04, scaling 2 gives an implicit dimension of 1.96, and (1.96 + 0.04) / 2
// = 1.
Vector3 halfExtentsOf(const btConvexInternalShape* shape) {
  const btScalar m = shape->getMargin();
  return hxFromBtVector((shape->getImplicitShapeDimensions() + btVector3(m, m, m)) / shape->getLocalScaling());
}

// One axis step of a box or cylinder resize: the margin only ever shrinks (to a tenth of the
// smallest half extent), and the half extents with margin become h.
void resizeAxis(btConvexInternalShape* shape, int axis, btScalar value) {
  const btVector3 scaling = shape->getLocalScaling();
  btScalar m = shape->getMargin();
  // Unscaled half extents of the current shape, worked out the same way as in halfExtentsOf.
  btVector3 h = (shape->getImplicitShapeDimensions() + btVector3(m, m, m)) / scaling;
  h[axis] = value;
  // The limit comes from the half extents after this axis changes. Example: h = (1, 0.2, 1) gives
  // a limit of 0.02, so a margin of 0.04 drops to 0.02 and later calls never raise it again.
  const btScalar safe = btScalar(0.1) * h[h.minAxis()];
  if (shape->getMargin() > safe) shape->setMargin(safe);
  // Read again because setMargin may just have changed it, and the stored dimensions must use the
  // margin actually kept.
  m = shape->getMargin();
  // The reverse of halfExtentsOf. With h = (1, 0.2, 1), scaling 1 and margin 0.02, the result is
  // (0.98, 0.18, 0.98).
  const btVector3 dims = h * scaling - btVector3(m, m, m);
  shape->setImplicitShapeDimensions(btVector3(dims.x(), dims.y(), dims.z()));
}

// The shape a size call acts on: a compound's child at index, or the shape itself. Null
// (logged) for an index outside the compound's children.
template <typename Shape>
Shape* sizedShape(Shape* shape, int32_t childIndex) {
  // A shape that is not a compound ignores childIndex entirely.
  if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) return shape;
  // Cast to const so the same template serves the const shape of the get path; the const_cast
  // below restores a mutable child for the set path.
  auto* compound = static_cast<const btCompoundShape*>(shape);
  if (childIndex < 0 || childIndex >= compound->getNumChildShapes()) {
    hxLogStub("physics: shape size of child %d of a compound of %d children\n", childIndex,
              compound->getNumChildShapes());
    return nullptr;
  }
  return const_cast<btCompoundShape*>(compound)->getChildShape(childIndex);
}

}  // namespace

namespace {

// Every shape the engine makes is one scripts may name until hxDeleteCollisionShape.
btCollisionShape* registered(btCollisionShape* shape) {
  // Returns its argument unchanged, so each creator can wrap its new expression directly.
  hxScriptRegistry::add(shape, hxScriptKindCollisionShape);
  return shape;
}

}  // namespace

btCollisionShape* hxCreateSphereShape(float radius) { return registered(new btSphereShape(radius)); }
// These half extents are what hxGetBoxHalfExtents recovers while the box keeps the scaling it was
// made with.
btCollisionShape* hxCreateBoxShape(float x, float y, float z) { return registered(new btBoxShape(btVector3(x, y, z))); }
btCollisionShape* hxCreateCylinderShape(float x, float y, float z) {
  return registered(new btCylinderShape(btVector3(x, y, z)));
}
// Height is the full height: the size getter reports twice the implicit half height, and the
// setter halves size.y.
btCollisionShape* hxCreateCapsuleShape(float radius, float height) { return registered(new btCapsuleShape(radius, height)); }
btCollisionShape* hxCreateConeShape(float radius, float height) { return registered(new btConeShape(radius, height)); }

btCollisionShape* hxCreateShape(const hxPhysicsShapeRecord& record) {
  // The params member of the union is only meaningful for the primitive types read from it below.
  const float* p = record.params;
  switch (record.type) {
    // Each primitive reads only the parameters its type uses: a sphere uses p[0], and a capsule or
    // cone uses p[0] and p[1].
    case hxShapeBox: return hxCreateBoxShape(p[0], p[1], p[2]);
    case hxShapeSphere: return hxCreateSphereShape(p[0]);
    case hxShapeCapsule: return hxCreateCapsuleShape(p[0], p[1]);
    case hxShapeCone: return hxCreateConeShape(p[0], p[1]);
    case hxShapeCylinder: return hxCreateCylinderShape(p[0], p[1], p[2]);
    case hxShapeTriangleMesh: {
      const hxPhysicsMeshRecord& mesh = record.mesh;
      if (!mesh.mesh || !mesh.tree) {
        hxLogStub("physics: a triangle mesh record without its mesh or tree makes no shape\n");
        return nullptr;
      }
      // The tree is the definition's; the shape neither builds nor owns one. Triangle meshes
      // are always used unscaled.
      auto* shape = new btBvhTriangleMeshShape(mesh.mesh, mesh.tree->isQuantized(), false);
      // The attached tree is the one hxProcessAllTriangles walks for this shape.
      shape->setOptimizedBvh(static_cast<btOptimizedBvh*>(mesh.tree), btVector3(1, 1, 1));
      return registered(shape);
    }
    // Also reached by hxShapeCompound, since compounds are only assembled by
    // hxCreateShapeFromList.
    default: hxLogStub("physics: shape type %u is not one the engine makes\n", record.type); return nullptr;
  }
}

btCollisionShape* hxCreateShapeFromList(const hxPhysicsShapeRecord* records, const Matrix4x4* transforms,
                                        uint32_t count) {
  // A single record skips the compound, and transforms[0] goes unused. A count of zero falls
  // through to an empty registered compound.
  if (count == 1) return hxCreateShape(records[0]);
  auto* compound = new btCompoundShape();
  registered(compound);
  for (uint32_t i = 0; i < count; ++i) {
    // Each child is registered on its own through hxCreateShape, and hxDeleteCollisionShape
    // unregisters each one again.
    btCollisionShape* child = hxCreateShape(records[i]);
    // Skipping a record shifts the later child indices. Example: if record 1 of three fails,
    // record 2 becomes child 1, and size calls address it as child 1.
    if (!child) {
      hxLogStub("physics: child %u of a compound makes no shape and is left out\n", i);
      continue;
    }
    compound->addChildShape(hxToBtTransform(transforms[i]), child);
  }
  return compound;
}

Vector3 hxGetBoxHalfExtents(const btConvexInternalShape* box) { return halfExtentsOf(box); }
Vector3 hxGetCylinderHalfExtents(const btConvexInternalShape* cylinder) { return halfExtentsOf(cylinder); }

void hxUpdateCompoundChildTransform(uint32_t childIndex, btCompoundShape* compound, const Matrix4x4& matrix) {
  // The child count is cast to unsigned so the one comparison also covers the whole range of
  // childIndex.
  if (childIndex >= uint32_t(compound->getNumChildShapes())) {
    hxLogStub("physics: no child %u in a compound of %d children\n", childIndex, compound->getNumChildShapes());
    return;
  }
  // The true argument has the compound recompute its local bounds after the move.
  compound->updateChildTransform(int(childIndex), hxToBtTransform(matrix), true);
}

bool hxReadMeshTriangle(const btStridingMeshInterface* mesh, int part, int triangle, btVector3 corners[3]) {
  // Part range and negative triangles are refused before locking, so a refusal here needs no
  // unlock.
  if (part < 0 || part >= mesh->getNumSubParts() || triangle < 0) return false;
  const unsigned char* vertexBase = nullptr;
  const unsigned char* indexBase = nullptr;
  int vertexCount = 0, vertexStride = 0, indexStride = 0, faceCount = 0;
  PHY_ScalarType vertexType, indexType;
  mesh->getLockedReadOnlyVertexIndexBase(&vertexBase, vertexCount, vertexType, vertexStride, &indexBase, indexStride,
                                         faceCount, indexType, part);
  // The upper face bound is only known once the part is locked. Failures after this point still
  // reach the unlock below.
  bool ok = triangle < faceCount;
  // 64-bit offsets keep triangle times stride from overflowing int for large meshes.
  const unsigned char* face = indexBase + uint64_t(triangle) * uint64_t(indexStride);
  const btVector3& scaling = mesh->getScaling();
  for (int c = 0; c < 3 && ok; ++c) {
    uint32_t index;
    // The index width follows the part's index type: 16-bit, 8-bit, or 32-bit for anything else.
    if (indexType == PHY_SHORT) index = reinterpret_cast<const uint16_t*>(face)[c];
    else if (indexType == PHY_UCHAR) index = face[c];
    else index = reinterpret_cast<const uint32_t*>(face)[c];
    // An index at or past the vertex count ends the read with false, and the corners may then be
    // partly written.
    ok = index < uint32_t(vertexCount);
    if (!ok) break;
    const unsigned char* vertex = vertexBase + uint64_t(index) * uint64_t(vertexStride);
    for (int k = 0; k < 3; ++k) {
      // Components are read as doubles only for PHY_DOUBLE vertices; every other type is read as
      // floats.
      const btScalar value = vertexType == PHY_DOUBLE ? btScalar(reinterpret_cast<const double*>(vertex)[k])
                                                      : reinterpret_cast<const float*>(vertex)[k];
      // Scaled per axis by the mesh interface's scaling, so the corners come out in the shape's
      // local space.
      corners[c][k] = value * scaling[k];
    }
  }
  mesh->unLockReadOnlyVertexBase(part);
  return ok;
}

void hxProcessAllTriangles(btConcaveShape* shape, hxTriangleFunction function, void* user) {
  const btVector3 min(-kWholeSpace, -kWholeSpace, -kWholeSpace);
  const btVector3 max(kWholeSpace, kWholeSpace, kWholeSpace);
  // Only a BVH mesh that has a tree takes the tree walk. Its triangles arrive in the tree's order,
  // with part and triangle numbers from the tree's nodes.
  if (shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
    auto* mesh = static_cast<btBvhTriangleMeshShape*>(shape);
    if (btOptimizedBvh* tree = mesh->getOptimizedBvh()) {
      hxTreeNodeWalk walk(mesh->getMeshInterface(), function, user);
      // With bounds covering the whole space, every leaf node overlaps and is passed to the walk.
      tree->reportAabbOverlappingNodex(&walk, min, max);
      return;
    }
  }
  // Other concave shapes, and meshes without a tree, fall back to the shape's own traversal.
  hxTriangleCallback callback(function, user);
  shape->processAllTriangles(&callback, min, max);
}

void hxDeleteCollisionShape(hxHeap* heap, btCollisionShape* shape) {
  // A null shape is ignored, which also covers null children of a compound.
  if (!shape) return;
  // Removed from the registry before any memory is released.
  hxScriptRegistry::remove(shape, hxScriptKindCollisionShape);
  if (shape->getShapeType() == COMPOUND_SHAPE_PROXYTYPE) {
    auto* compound = static_cast<btCompoundShape*>(shape);
    // The recursion unregisters and frees each child, including nested compounds, before the
    // parent compound is freed.
    for (int i = 0; i < compound->getNumChildShapes(); ++i) hxDeleteCollisionShape(heap, compound->getChildShape(i));
  }
  hxPhysicsDelete(heap, shape);
}

Vector3 hxGetCollisionShapeSize(const btCollisionShape* shape, int32_t childIndex) {
  shape = sizedShape(shape, childIndex);
  // Only reached when a compound is given a bad child index, which sizedShape has already logged.
  if (!shape) return {0, 0, 0};
  switch (shape->getShapeType()) {
    case SPHERE_SHAPE_PROXYTYPE: return {static_cast<const btSphereShape*>(shape)->getRadius(), 0, 0};
    case BOX_SHAPE_PROXYTYPE: return hxGetBoxHalfExtents(static_cast<const btBoxShape*>(shape));
    case CYLINDER_SHAPE_PROXYTYPE: return hxGetCylinderHalfExtents(static_cast<const btCylinderShape*>(shape));
    case CAPSULE_SHAPE_PROXYTYPE: {
      const btVector3& dims = static_cast<const btCapsuleShape*>(shape)->getImplicitShapeDimensions();
      // The implicit y of a capsule is its half height, so it is doubled. Example: radius 0.5 and
      // height 2 report (0.5, 2, 0).
      return {dims.x(), 2 * dims.y(), 0};
    }
    case CONE_SHAPE_PROXYTYPE: {
      auto* cone = static_cast<const btConeShape*>(shape);
      return {cone->getRadius(), cone->getHeight(), 0};
    }
    // Meshes, a compound nested as a child, and any other type all report zero.
    default: return {0, 0, 0};
  }
}

void hxSetCollisionShapeSize(btCollisionShape* shape, int32_t childIndex, const Vector3& size) {
  shape = sizedShape(shape, childIndex);
  if (!shape) return;
  switch (shape->getShapeType()) {
    // Only x is used. The radius is set unscaled, matching how the sphere was created.
    case SPHERE_SHAPE_PROXYTYPE: static_cast<btSphereShape*>(shape)->setUnscaledRadius(size.x); break;
    case BOX_SHAPE_PROXYTYPE: {
      auto* box = static_cast<btBoxShape*>(shape);
      // The axes are set one at a time, so each step's margin limit sees the axes already changed
      // plus the old remaining ones.
      resizeAxis(box, 0, size.x);
      resizeAxis(box, 1, size.y);
      resizeAxis(box, 2, size.z);
      break;
    }
    case CYLINDER_SHAPE_PROXYTYPE: {
      auto* cylinder = static_cast<btCylinderShape*>(shape);
      resizeAxis(cylinder, 0, size.x);
      resizeAxis(cylinder, 1, size.y);
      resizeAxis(cylinder, 2, size.x);  // the cross-section stays round
      break;
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto* capsule = static_cast<btCapsuleShape*>(shape);
      // The inverse of the getter: x and z carry the radius, and y carries half of the full
      // height.
      capsule->setImplicitShapeDimensions(btVector3(size.x, size.y * 0.5f, size.x));
      // Recomputes the margin, which is the whole radius the library collides a capsule by.
      capsule->setLocalScaling(capsule->getLocalScaling());
      break;
    }
    case CONE_SHAPE_PROXYTYPE: {
      auto* cone = static_cast<btConeShape*>(shape);
      cone->setRadius(size.x);
      cone->setHeight(size.y);
      // Recomputes the half angle's sine from the new radius and height.
      cone->setLocalScaling(cone->getLocalScaling());
      break;
    }
    default: break;
  }
}
