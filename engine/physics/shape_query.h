// Per-shape geometry behind the physics components' ray test, frustum test, bounding sphere and
// geometry export: one library collision shape placed by a matrix (row-vector convention). Each
// primitive is handed to the engine's ray and frustum routines in its own frame; a cone is
// placed by its base frame (base circle at local y = 0, apex at +height) although the library
// centres it. A compound answers through its children, one level deep: a compound inside a
// compound never hits, is never inside a frustum and exports nothing. Nothing here allocates
// but the export, which appends to the batch it is given. Any thread, one output per call.
#pragma once
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/render/frustum.h"

class btCollisionShape;
struct hxGeometryBatch;

// The triangle walks' user records, all in the mesh's own space.
struct hxShapeRayContext {
  hxRay ray;
  uint32_t hit;
  float distance;
};

struct hxShapeFrustumContext {
  hxFrustum frustum;
  uint32_t visible;
};

struct hxShapeCollectContext {
  Matrix4x4 matrix;
  hxGeometryBatch* batch;
};

// A compound tests every child and keeps the distance of the last child hit; a triangle mesh
// keeps that of the first triangle hit in walking order, not the nearest. t is written only on
// a hit. Sphere and capsule radii ignore the matrix's scale.
bool hxCollisionShapeRayTest(const hxRay& ray, const Matrix4x4& m, const btCollisionShape* shape, float* t);
bool hxShapeRayTestSingle(const hxRay& ray, const Matrix4x4& m, const btCollisionShape* shape, float* t);

// True when the shape lies inside or crosses the frustum. A triangle mesh is visible only
// through a triangle corner inside all six planes.
bool hxCollisionShapeFrustumTest(const hxFrustum& frustum, const Matrix4x4& m, const btCollisionShape* shape);
bool hxShapeFrustumTestSingle(const hxFrustum& frustum, const Matrix4x4& m, const btCollisionShape* shape);

// The sphere around the library's own box of the shape at the identity (margins as the library
// counts them), in the shape's space.
void hxCollisionShapeBoundingSphere(const btCollisionShape* shape, hxSphere* out);

// Adds the shape's triangles placed by m: primitives through the batch's appenders, triangle
// mesh triangles with one face normal each ((0, 0, 0) for a triangle without area). A null
// batch (the collector could not make one) adds nothing.
void hxCollisionShapeCollectGeometry(hxGeometryBatch* batch, const Matrix4x4& m, const btCollisionShape* shape);
void hxShapeCollectGeometrySingle(hxGeometryBatch* batch, const Matrix4x4& m, const btCollisionShape* shape);

// The triangle functions of the walks above (corners in the mesh's space; user = the context).
void hxShapeRayTriangleCallback(const float* corners, void* user, int32_t part, int32_t triangle);
void hxShapeFrustumTriangleCallback(const float* corners, void* user, int32_t part, int32_t triangle);
void hxShapeCollectTriangleCallback(const float* corners, void* user, int32_t part, int32_t triangle);
