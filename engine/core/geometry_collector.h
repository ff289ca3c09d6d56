// The receiving end of a component's collectGeometry: shapes handed out as plain triangles in
// named batches, each triangle with its three per-corner normals, and the appenders that
// tessellate the five primitives (box, sphere, cylinder, cone, capsule) into a batch. Every
// primitive has a fixed layout so the same shape always gives the same triangle list. Batches,
// their arrays and names live on the collector's heap; one owner, one thread, no lock.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/math.h"

struct hxHeap;

// Nine floats: corner 0, 1, 2. The same record holds a triangle's positions or its normals.
struct hxGeometryTriangle {
  float v[9];
};

struct hxGeometryBatch {
  hxInlineArray<hxGeometryTriangle, 1> positions;
  hxInlineArray<hxGeometryTriangle, 1> normals;  // entry i: the normals of triangle i
  hxHeap* heap;
  char* name;

  // Appends one record to each array, positions first; a triangle goes into both or neither
  // (false when the heap could not hold it, logged).
  bool addTriangle(const hxGeometryTriangle& positions, const hxGeometryTriangle& normals);

  // Positions are placed as p x M. The normals of the box, cylinder, cone and capsule follow M
  // without translation, the sphere's its inverse transpose; none is renormalised. Each stops at
  // the first triangle the heap cannot hold.
  // 12 triangles, faces -Y, +X, +Z, +Y, -X, -Z.
  void addBox(const Matrix4x4& m, const float* minimum, const float* maximum);
  // 80 triangles of the frequency-2 geodesic sphere.
  void addSphere(const Matrix4x4& m, float radius);
  // 40 side triangles, then the caps; the ring's last segment gives zero-area triangles.
  void addCylinder(const Matrix4x4& m, float halfHeight, float radius);
  // m is the base frame: base circle at y = 0, apex at (0, height, 0). 80 triangles as the
  // cylinder, those meeting at the apex without area.
  void addCone(const Matrix4x4& m, float height, float radius);
  // The cylinder's side and two hemispheres of four latitude bands: 360 triangles.
  void addCapsule(const Matrix4x4& m, float halfHeight, float radius);
};

struct hxGeometryCollector {
  hxHeap* heap = nullptr;
  hxInlineArray<hxGeometryBatch*, 1> batches;  // in creation order

  // Starts empty over heap.
  void init(hxHeap* owner);
  // Frees every batch with its arrays and name, and the list; the collector is empty again.
  void release();
  // A new empty batch with a copy of name, appended to the list; null when the heap cannot hold
  // the batch, its name or the longer list, or before init (logged, nothing kept).
  hxGeometryBatch* createBatch(const char* name);
};
