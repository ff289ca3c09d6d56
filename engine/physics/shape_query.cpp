/*
 * Answers ray, frustum, bounding-sphere and geometry-export queries for one library collision
 * shape placed by a matrix. Each public entry point splits a compound into its children, joining
 * each child's transform to the placement, and hands every other shape to a per-type switch. Shape
 * types the switch does not list answer false or add nothing. Primitives go straight to the
 * engine's analytic ray and frustum routines or to the batch appenders. A triangle mesh first
 * checks its local bounding box, then walks its triangles with a context record that the matching
 * callback fills; the ray and frustum walks work in mesh space, and the export walk moves each
 * corner into world space.
 */
#include "engine/physics/shape_query.h"

#include <cfloat>
#include <cmath>

#include "engine/core/geometry_collector.h"
#include "engine/physics/collision_shape.h"
#include "engine/physics/physics_bullet.h"

namespace {

// Takes the first three entries of row r. With row vectors, row 3 is the translation, which is
// where the sphere tests take a sphere's centre from the placement.
Vector3 row(const Matrix4x4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// The cone's base frame: the library centres a cone on its origin, the engine's cone routines
// put the base circle there.
Matrix4x4 coneFrame(const Matrix4x4& m, float height) {
  Matrix4x4 frame = m;
  // Moves the origin half the height down the frame's own Y axis (row 1), so the base circle lands
  // where the library's centred cone has its base. With an identity m and a height of 2, the
  // translation becomes (0, -1, 0). Any scale in row 1 scales the shift as well.
  for (int c = 0; c < 3; ++c) frame.m[12 + c] -= 0.5f * height * m.m[4 + c];
  return frame;
}

struct CapsuleSize {
  float radius, halfHeight;
};
// The implicit dimensions, not the margin: (radius, half height, radius) for the Y axis.
CapsuleSize capsuleSize(const btCollisionShape* shape) {
  // The cast assumes a Y-axis capsule: x holds the radius and y the half height of the straight
  // part.
  const btVector3& d = static_cast<const btCapsuleShape*>(shape)->getImplicitShapeDimensions();
  return {float(d.x()), float(d.y())};
}

const btBvhTriangleMeshShape* meshOf(const btCollisionShape* shape) {
  return static_cast<const btBvhTriangleMeshShape*>(shape);
}

void walkTriangles(const btCollisionShape* shape, hxTriangleFunction function, void* user) {
  // Hands every triangle of the concave shape to function, passing user through unchanged; the
  // walker takes a non-const shape, hence the const_cast.
  hxProcessAllTriangles(const_cast<btConcaveShape*>(static_cast<const btConcaveShape*>(shape)), function, user);
}

Matrix4x4 childMatrix(const btCompoundShape* compound, int i, const Matrix4x4& m) {
  // The child's own transform comes first and the compound's m second, the order in which
  // row-vector transforms compose.
  return hxMatrix4x4Multiply(hxFromBtTransform(compound->getChildTransform(i)), m);
}

Vector3 halfExtents(const btCollisionShape* shape) {
  return hxGetBoxHalfExtents(static_cast<const btConvexInternalShape*>(shape));
}

}  // namespace

bool hxShapeRayTestSingle(const hxRay& ray, const Matrix4x4& m, const btCollisionShape* shape, float* t) {
  switch (shape->getShapeType()) {
    case hxShapeSphere: {
      const float radius = float(static_cast<const btSphereShape*>(shape)->getRadius());
      // Only the translation row places the sphere, so the rotation in m plays no part.
      return ray.intersectSphere({row(m, 3), radius}, t);
    }
    case hxShapeBox: {
      const Vector3 h = halfExtents(shape);
      // The box spans -h to h along the axes of m's frame.
      return ray.intersectBox({m, h * -1.0f, h}, t);
    }
    case hxShapeCylinder: {
      const Vector3 h = hxGetCylinderHalfExtents(static_cast<const btConvexInternalShape*>(shape));
      // For a Y-axis cylinder, h.x is the radius and h.y the half height.
      return ray.intersectCylinder({m, h.x, h.y}, t);
    }
    case hxShapeCapsule: {
      const CapsuleSize size = capsuleSize(shape);
      // A part that misses keeps FLT_MAX, so fmin picks the nearest part that hit. For example,
      // side 3.0, top 2.5 and a missed bottom give t = 2.5.
      float side = FLT_MAX, top = FLT_MAX, bottom = FLT_MAX;
      const bool hitSide = ray.intersectCylinder({m, size.radius, size.halfHeight}, &side);
      const bool hitTop = ray.intersectSphere({hxTransformPoint({0, size.halfHeight, 0}, m), size.radius}, &top);
      const bool hitBottom =
          ray.intersectSphere({hxTransformPoint({0, -size.halfHeight, 0}, m), size.radius}, &bottom);
      if (!hitSide && !hitTop && !hitBottom) return false;
      *t = std::fmin(side, std::fmin(top, bottom));
      return true;
    }
    case hxShapeCone: {
      const auto* cone = static_cast<const btConeShape*>(shape);
      const float height = float(cone->getHeight());
      return ray.intersectCone({coneFrame(m, height), float(cone->getRadius()), height}, t);
    }
    case hxShapeTriangleMesh: {
      const btBvhTriangleMeshShape* mesh = meshOf(shape);
      float boxDistance;
      // Cheap rejection against the mesh's local bounding box, placed by m, before any triangle is
      // tested.
      if (!ray.intersectBox({m, hxFromBtVector(mesh->getLocalAabbMin()), hxFromBtVector(mesh->getLocalAabbMax())},
                            &boxDistance))
        return false;
      const Matrix4x4 inverse = hxMatrix4x4Inverse(m);
      // The ray moves into mesh space: the origin as a point and the direction as a vector with no
      // translation, keeping maxDistance. hit starts at 0 and distance at FLT_MAX.
      hxShapeRayContext context{{hxTransformPoint(ray.origin, inverse), hxRotateVector(ray.direction, inverse),
                                 ray.maxDistance},
                                0,
                                FLT_MAX};
      walkTriangles(shape, hxShapeRayTriangleCallback, &context);
      if (!context.hit) return false;
      *t = context.distance;
      return true;
    }
    default:
      return false;
  }
}

void hxShapeRayTriangleCallback(const float* c, void* user, int32_t, int32_t) {
  auto* context = static_cast<hxShapeRayContext*>(user);
  // After one triangle hits, later triangles are skipped, so distance keeps the value of that hit.
  if (context->hit) return;
  // c holds the three corners, three floats each.
  const hxTriangle triangle{{{c[0], c[1], c[2]}, {c[3], c[4], c[5]}, {c[6], c[7], c[8]}}};
  context->hit = context->ray.intersectTriangle(triangle, &context->distance) ? 1u : 0u;
}

bool hxCollisionShapeRayTest(const hxRay& ray, const Matrix4x4& m, const btCollisionShape* shape, float* t) {
  if (shape->getShapeType() != hxShapeCompound) return hxShapeRayTestSingle(ray, m, shape, t);
  const auto* compound = static_cast<const btCompoundShape*>(shape);
  bool hit = false;
  for (int i = 0; i < compound->getNumChildShapes(); ++i)
    hit |= hxShapeRayTestSingle(ray, childMatrix(compound, i, m), compound->getChildShape(i), t);
  return hit;
}

bool hxShapeFrustumTestSingle(const hxFrustum& frustum, const Matrix4x4& m, const btCollisionShape* shape) {
  switch (shape->getShapeType()) {
    case hxShapeSphere:
      return frustum.intersectsSphere({row(m, 3), float(static_cast<const btSphereShape*>(shape)->getRadius())}) != 0;
    case hxShapeBox: {
      const Vector3 h = halfExtents(shape);
      return frustum.intersectsOrientedBox({m, h * -1.0f, h}) != 0;
    }
    case hxShapeCylinder: {
      // The capsule around the cylinder.
      const Vector3 h = hxGetCylinderHalfExtents(static_cast<const btConvexInternalShape*>(shape));
      return frustum.intersectsCapsule({m, h.x, h.y}) != 0;
    }
    case hxShapeCapsule: {
      const CapsuleSize size = capsuleSize(shape);
      // Tests the straight body first, then each end sphere, and returns on the first one that
      // intersects.
      if (frustum.intersectsCapsule({m, size.radius, size.halfHeight})) return true;
      if (frustum.intersectsSphere({hxTransformPoint({0, size.halfHeight, 0}, m), size.radius})) return true;
      return frustum.intersectsSphere({hxTransformPoint({0, -size.halfHeight, 0}, m), size.radius}) != 0;
    }
    case hxShapeCone: {
      const auto* cone = static_cast<const btConeShape*>(shape);
      const float height = float(cone->getHeight());
      return frustum.intersectsCone({coneFrame(m, height), float(cone->getRadius()), height}) != 0;
    }
    case hxShapeTriangleMesh: {
      // Planes into the mesh's space; a non-finite inverse gives planes that cull nothing.
      const Matrix4x4 toLocal = hxMatrix4x4Inverse(m);
      // Inverting the inverse recomputes m; hxPlaneToLocalSpace takes both matrices.
      const Matrix4x4 toLocalInverse = hxMatrix4x4Inverse(toLocal);
      hxShapeFrustumContext context{};
      for (int p = 0; p < hxFrustum::PlaneCount; ++p)
        hxPlaneToLocalSpace(frustum.planes[p], &context.frustum.planes[p], toLocal, toLocalInverse);
      const btBvhTriangleMeshShape* mesh = meshOf(shape);
      const Vector3 lo = hxFromBtVector(mesh->getLocalAabbMin()), hi = hxFromBtVector(mesh->getLocalAabbMax());
      const Vector3 extent = hi - lo;
      // A sphere around the local box: lo (-1, -1, -1) and hi (1, 1, 1) give centre 0 and radius
      // sqrt(12)/2 ≈ 1.73. If the sphere is outside, no triangle is walked.
      if (!context.frustum.intersectsSphere({(lo + hi) * 0.5f, std::sqrt(hxDot(extent, extent)) * 0.5f}))
        return false;
      walkTriangles(shape, hxShapeFrustumTriangleCallback, &context);
      return context.visible != 0;
    }
    default:
      return false;
  }
}

void hxShapeFrustumTriangleCallback(const float* c, void* user, int32_t, int32_t) {
  auto* context = static_cast<hxShapeFrustumContext*>(user);
  // Once one triangle has made the mesh visible, the rest of the walk does nothing.
  if (context->visible) return;
  context->visible = context->frustum.containsPoint(c[0], c[1], c[2]) ||
                     context->frustum.containsPoint(c[3], c[4], c[5]) ||
                     context->frustum.containsPoint(c[6], c[7], c[8]);
}

bool hxCollisionShapeFrustumTest(const hxFrustum& frustum, const Matrix4x4& m, const btCollisionShape* shape) {
  if (shape->getShapeType() != hxShapeCompound) return hxShapeFrustumTestSingle(frustum, m, shape);
  const auto* compound = static_cast<const btCompoundShape*>(shape);
  bool inside = false;
  for (int i = 0; i < compound->getNumChildShapes(); ++i)
    inside |= hxShapeFrustumTestSingle(frustum, childMatrix(compound, i, m), compound->getChildShape(i));
  return inside;
}

void hxCollisionShapeBoundingSphere(const btCollisionShape* shape, hxSphere* out) {
  btVector3 lo, hi;
  // The bounds are taken at the identity transform. For example, lo (0, 0, 0) and hi (2, 4, 4)
  // give centre (1, 2, 2) and radius sqrt(4 + 16 + 16)/2 = 3.
  shape->getAabb(btTransform::getIdentity(), lo, hi);
  const btVector3 extent = hi - lo;
  out->center = hxFromBtVector((lo + hi) * btScalar(0.5));
  out->radius = float(std::sqrt(extent.dot(extent)) * btScalar(0.5));
}

void hxShapeCollectGeometrySingle(hxGeometryBatch* batch, const Matrix4x4& m, const btCollisionShape* shape) {
  switch (shape->getShapeType()) {
    case hxShapeSphere:
      batch->addSphere(m, float(static_cast<const btSphereShape*>(shape)->getRadius()));
      return;
    case hxShapeBox: {
      const Vector3 h = halfExtents(shape);
      // The appender takes the corners as two plain three-float arrays.
      const float lo[3] = {-h.x, -h.y, -h.z}, hi[3] = {h.x, h.y, h.z};
      batch->addBox(m, lo, hi);
      return;
    }
    case hxShapeCylinder: {
      const Vector3 h = hxGetCylinderHalfExtents(static_cast<const btConvexInternalShape*>(shape));
      // The appenders take the length before the radius (half height then radius for cylinder and
      // capsule, height then radius for the cone). The ray and frustum records take the radius
      // first.
      batch->addCylinder(m, h.y, h.x);
      return;
    }
    case hxShapeCapsule: {
      const CapsuleSize size = capsuleSize(shape);
      batch->addCapsule(m, size.halfHeight, size.radius);
      return;
    }
    case hxShapeCone: {
      const auto* cone = static_cast<const btConeShape*>(shape);
      const float height = float(cone->getHeight());
      // Uses the same base frame as the ray and frustum cone tests, so the exported cone matches
      // them.
      batch->addCone(coneFrame(m, height), height, float(cone->getRadius()));
      return;
    }
    case hxShapeTriangleMesh: {
      // The callback reads m from the context to move each corner into world space.
      hxShapeCollectContext context{m, batch};
      walkTriangles(shape, hxShapeCollectTriangleCallback, &context);
      return;
    }
    default:
      return;
  }
}

void hxShapeCollectTriangleCallback(const float* c, void* user, int32_t, int32_t) {
  auto* context = static_cast<hxShapeCollectContext*>(user);
  // Corners are moved into world space before the normal is taken, so the normal follows the
  // placed triangle.
  const Vector3 p0 = hxTransformPoint({c[0], c[1], c[2]}, context->matrix);
  const Vector3 p1 = hxTransformPoint({c[3], c[4], c[5]}, context->matrix);
  const Vector3 p2 = hxTransformPoint({c[6], c[7], c[8]}, context->matrix);
  // A triangle without area has no direction: its normals stay zero rather than NaN.
  Vector3 n = hxCross(p1 - p0, p2 - p0);
  const float lengthSquared = hxDot(n, n);
  // For example, corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) give a cross product of (0, 0, 1),
  // which already has unit length.
  n = lengthSquared > 0.0f ? n * (1.0f / std::sqrt(lengthSquared)) : Vector3{0, 0, 0};
  const hxGeometryTriangle positions{{p0.x, p0.y, p0.z, p1.x, p1.y, p1.z, p2.x, p2.y, p2.z}};
  // All three corners share the face normal, so the triangle is shaded flat.
  const hxGeometryTriangle normals{{n.x, n.y, n.z, n.x, n.y, n.z, n.x, n.y, n.z}};
  context->batch->addTriangle(positions, normals);
}

void hxCollisionShapeCollectGeometry(hxGeometryBatch* batch, const Matrix4x4& m, const btCollisionShape* shape) {
  if (!batch) return;
  if (shape->getShapeType() != hxShapeCompound) {
    hxShapeCollectGeometrySingle(batch, m, shape);
    return;
  }
  const auto* compound = static_cast<const btCompoundShape*>(shape);
  for (int i = 0; i < compound->getNumChildShapes(); ++i)
    hxShapeCollectGeometrySingle(batch, childMatrix(compound, i, m), compound->getChildShape(i));
}
