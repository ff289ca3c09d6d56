#include "engine/core/geometry_collector.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/heap.h"
#include "engine/core/log.h"

namespace {

// The ring of the cylinder, cone and capsule: 20 directions over a divisor of 19, so the last
// equals the first and the twentieth segment has no area (kept so every layout stays fixed).
constexpr int kRing = 20;
constexpr float kRingDivisor = 19.0f;
constexpr int kBands = 4;  // latitude bands of each capsule hemisphere

// The unit geodesic sphere of frequency 2: the 12 icosahedron corners (N, S, upper ring U0-U4,
// lower ring L0-L4) and the 30 edge midpoints pushed onto the sphere. Each point is its own
// normal.
// clang-format off
static const float kSpherePoints[42][3] = {
    {0.000000000f, 1.000000000f, 0.000000000f},  // N
    {0.000000000f, -1.000000000f, 0.000000000f},  // S
    {0.894427191f, 0.447213595f, 0.000000000f},  // U0
    {0.276393202f, 0.447213595f, 0.850650808f},  // U1
    {-0.723606798f, 0.447213595f, 0.525731112f},  // U2
    {-0.723606798f, 0.447213595f, -0.525731112f},  // U3
    {0.276393202f, 0.447213595f, -0.850650808f},  // U4
    {0.723606798f, -0.447213595f, 0.525731112f},  // L0
    {-0.276393202f, -0.447213595f, 0.850650808f},  // L1
    {-0.894427191f, -0.447213595f, 0.000000000f},  // L2
    {-0.276393202f, -0.447213595f, -0.850650808f},  // L3
    {0.723606798f, -0.447213595f, -0.525731112f},  // L4
    {0.262865556f, -0.525731112f, 0.809016994f},  // mL0L1
    {0.425325404f, -0.850650808f, 0.309016994f},  // mL0S
    {-0.162459848f, -0.850650808f, 0.500000000f},  // mL1S
    {0.850650808f, -0.525731112f, 0.000000000f},  // mL0L4
    {0.425325404f, -0.850650808f, -0.309016994f},  // mL4S
    {-0.688190960f, -0.525731112f, 0.500000000f},  // mL1L2
    {-0.525731112f, -0.850650808f, 0.000000000f},  // mL2S
    {-0.688190960f, -0.525731112f, -0.500000000f},  // mL2L3
    {-0.162459848f, -0.850650808f, -0.500000000f},  // mL3S
    {0.262865556f, -0.525731112f, -0.809016994f},  // mL3L4
    {0.951056516f, 0.000000000f, 0.309016994f},  // mL0U0
    {0.951056516f, 0.000000000f, -0.309016994f},  // mL4U0
    {0.000000000f, 0.000000000f, 1.000000000f},  // mL1U1
    {0.587785252f, 0.000000000f, 0.809016994f},  // mL0U1
    {-0.951056516f, 0.000000000f, 0.309016994f},  // mL2U2
    {-0.587785252f, 0.000000000f, 0.809016994f},  // mL1U2
    {-0.587785252f, 0.000000000f, -0.809016994f},  // mL3U3
    {-0.951056516f, 0.000000000f, -0.309016994f},  // mL2U3
    {0.587785252f, 0.000000000f, -0.809016994f},  // mL4U4
    {0.000000000f, 0.000000000f, -1.000000000f},  // mL3U4
    {0.688190960f, 0.525731112f, 0.500000000f},  // mU0U1
    {-0.262865556f, 0.525731112f, 0.809016994f},  // mU1U2
    {-0.850650808f, 0.525731112f, 0.000000000f},  // mU2U3
    {-0.262865556f, 0.525731112f, -0.809016994f},  // mU3U4
    {0.688190960f, 0.525731112f, -0.500000000f},  // mU0U4
    {0.162459848f, 0.850650808f, 0.500000000f},  // mNU1
    {0.525731112f, 0.850650808f, 0.000000000f},  // mNU0
    {-0.425325404f, 0.850650808f, 0.309016994f},  // mNU2
    {-0.425325404f, 0.850650808f, -0.309016994f},  // mNU3
    {0.162459848f, 0.850650808f, -0.500000000f},  // mNU4
};
static const uint8_t kSphereTriangles[80][3] = {
    {12, 13, 7}, {13, 12, 14}, {8, 14, 12}, {14, 1, 13},
    {15, 16, 11}, {16, 15, 13}, {7, 13, 15}, {13, 1, 16},
    {17, 14, 8}, {14, 17, 18}, {9, 18, 17}, {18, 1, 14},
    {19, 18, 9}, {18, 19, 20}, {10, 20, 19}, {20, 1, 18},
    {21, 20, 10}, {20, 21, 16}, {11, 16, 21}, {16, 1, 20},
    {15, 22, 7}, {22, 15, 23}, {11, 23, 15}, {23, 2, 22},
    {12, 24, 8}, {24, 12, 25}, {7, 25, 12}, {25, 3, 24},
    {17, 26, 9}, {26, 17, 27}, {8, 27, 17}, {27, 4, 26},
    {19, 28, 10}, {28, 19, 29}, {9, 29, 19}, {29, 5, 28},
    {21, 30, 11}, {30, 21, 31}, {10, 31, 21}, {31, 6, 30},
    {32, 22, 2}, {22, 32, 25}, {3, 25, 32}, {25, 7, 22},
    {33, 24, 3}, {24, 33, 27}, {4, 27, 33}, {27, 8, 24},
    {34, 26, 4}, {26, 34, 29}, {5, 29, 34}, {29, 9, 26},
    {35, 28, 5}, {28, 35, 31}, {6, 31, 35}, {31, 10, 28},
    {36, 30, 6}, {30, 36, 23}, {2, 23, 36}, {23, 11, 30},
    {32, 37, 3}, {37, 32, 38}, {2, 38, 32}, {38, 0, 37},
    {33, 39, 4}, {39, 33, 37}, {3, 37, 33}, {37, 0, 39},
    {34, 40, 5}, {40, 34, 39}, {4, 39, 34}, {39, 0, 40},
    {35, 41, 6}, {41, 35, 40}, {5, 40, 35}, {40, 0, 41},
    {36, 38, 2}, {38, 36, 41}, {6, 41, 36}, {41, 0, 38},
};
// clang-format on

Vector3 ringDirection(int i) {
  const float theta = 6.2831855f * float(i) / kRingDivisor;
  return {-std::sin(theta), 0.0f, std::cos(theta)};
}

Vector3 normalized(const Vector3& v) {
  const float length = std::sqrt(hxDot(v, v));
  return v * (1.0f / length);
}

void storeTriangle(float* out, const Vector3& a, const Vector3& b, const Vector3& c) {
  const float v[9] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
  std::memcpy(out, v, sizeof(v));
}

// Appends one triangle of already placed corners and normals.
bool emit(hxGeometryBatch* batch, const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& n0,
          const Vector3& n1, const Vector3& n2) {
  hxGeometryTriangle positions, normals;
  storeTriangle(positions.v, p0, p1, p2);
  storeTriangle(normals.v, n0, n1, n2);
  return batch->addTriangle(positions, normals);
}

// The 40 side triangles over a bottom ring b and a top ring t with side normals n (all placed).
bool emitSide(hxGeometryBatch* batch, const Vector3* b, const Vector3* t, const Vector3* n) {
  for (int i = 0; i < kRing; ++i) {
    const int j = (i + 1) % kRing;
    if (!emit(batch, b[i], t[i], b[j], n[i], n[i], n[j])) return false;
    if (!emit(batch, t[i], t[j], b[j], n[i], n[j], n[j])) return false;
  }
  return true;
}

// The 40 cap triangles: the top fan, then the bottom fan, each around its placed centre.
void emitCaps(hxGeometryBatch* batch, const Matrix4x4& m, const Vector3* b, const Vector3* t, const Vector3& bottom,
              const Vector3& top) {
  const Vector3 up = hxRotateVector({0, 1, 0}, m);
  const Vector3 down = hxRotateVector({0, -1, 0}, m);
  for (int i = 0; i < kRing; ++i) {
    const int j = (i + 1) % kRing;
    if (!emit(batch, t[i], top, t[j], up, up, up)) return;
    if (!emit(batch, b[j], bottom, b[i], down, down, down)) return;
  }
}

}  // namespace

bool hxGeometryBatch::addTriangle(const hxGeometryTriangle& p, const hxGeometryTriangle& n) {
  if (!positions.pushBack(p)) return false;
  if (!normals.pushBack(n)) {
    --positions.size;  // keep the two arrays parallel
    return false;
  }
  return true;
}

void hxGeometryBatch::addBox(const Matrix4x4& m, const float* lo, const float* hi) {
  // Corner k of the box: bit 0 picks x, bit 1 y, bit 2 z from the maximum.
  Vector3 corner[8];
  for (int k = 0; k < 8; ++k)
    corner[k] = hxTransformPoint({(k & 1) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 4) ? hi[2] : lo[2]}, m);
  struct Face {
    uint8_t c[6];
    Vector3 normal;
  };
  static const Face kFaces[6] = {
      {{0, 1, 4, 4, 1, 5}, {0, -1, 0}}, {{5, 1, 7, 7, 1, 3}, {1, 0, 0}},   {{4, 5, 6, 6, 5, 7}, {0, 0, 1}},
      {{6, 7, 2, 2, 7, 3}, {0, 1, 0}},  {{0, 4, 2, 2, 4, 6}, {-1, 0, 0}}, {{1, 0, 3, 3, 0, 2}, {0, 0, -1}},
  };
  for (const Face& face : kFaces) {
    const Vector3 n = hxRotateVector(face.normal, m);
    for (int t = 0; t < 2; ++t) {
      const uint8_t* c = face.c + 3 * t;
      if (!emit(this, corner[c[0]], corner[c[1]], corner[c[2]], n, n, n)) return;
    }
  }
}

void hxGeometryBatch::addSphere(const Matrix4x4& m, float radius) {
  // Normals go through the inverse transpose: component i = sum over j of inverse[i][j] n_j.
  const Matrix4x4 inverse = hxMatrix4x4Inverse(m);
  Vector3 point[42], normal[42];
  for (int k = 0; k < 42; ++k) {
    const float* u = kSpherePoints[k];
    point[k] = hxTransformPoint({u[0] * radius, u[1] * radius, u[2] * radius}, m);
    const float* r = inverse.m;
    normal[k] = {r[0] * u[0] + r[1] * u[1] + r[2] * u[2], r[4] * u[0] + r[5] * u[1] + r[6] * u[2],
                 r[8] * u[0] + r[9] * u[1] + r[10] * u[2]};
  }
  for (const uint8_t* t : kSphereTriangles)
    if (!emit(this, point[t[0]], point[t[1]], point[t[2]], normal[t[0]], normal[t[1]], normal[t[2]])) return;
}

void hxGeometryBatch::addCylinder(const Matrix4x4& m, float halfHeight, float radius) {
  Vector3 b[kRing], t[kRing], n[kRing];
  for (int i = 0; i < kRing; ++i) {
    const Vector3 d = ringDirection(i);
    b[i] = hxTransformPoint({radius * d.x, -halfHeight, radius * d.z}, m);
    t[i] = hxTransformPoint({radius * d.x, halfHeight, radius * d.z}, m);
    n[i] = hxRotateVector(d, m);
  }
  if (!emitSide(this, b, t, n)) return;
  emitCaps(this, m, b, t, hxTransformPoint({0, -halfHeight, 0}, m), hxTransformPoint({0, halfHeight, 0}, m));
}

void hxGeometryBatch::addCone(const Matrix4x4& m, float height, float radius) {
  // The side normal is the ring direction less its part along the side line, (h d.x, r, h d.z)
  // x h / (r^2 + h^2): of length h / sqrt(r^2 + h^2), not unit. A cone without radius and
  // height has no side line and takes the zero normal.
  const float slant = radius * radius + height * height;
  const float scale = slant > 0.0f ? height / slant : 0.0f;
  const Vector3 apex = hxTransformPoint({0, height, 0}, m);
  Vector3 b[kRing], t[kRing], n[kRing];
  for (int i = 0; i < kRing; ++i) {
    const Vector3 d = ringDirection(i);
    b[i] = hxTransformPoint({radius * d.x, 0, radius * d.z}, m);
    t[i] = apex;
    n[i] = hxRotateVector({height * d.x * scale, radius * scale, height * d.z * scale}, m);
  }
  if (!emitSide(this, b, t, n)) return;
  emitCaps(this, m, b, t, hxTransformPoint({0, 0, 0}, m), apex);
}

void hxGeometryBatch::addCapsule(const Matrix4x4& m, float halfHeight, float radius) {
  // Band k of a hemisphere leans its ring direction towards the pole by k / 4; k = 0 is the
  // equator, which the side shares.
  Vector3 top[kBands + 1][kRing], bottom[kBands + 1][kRing];
  Vector3 topNormal[kBands + 1][kRing], bottomNormal[kBands + 1][kRing];
  for (int i = 0; i < kRing; ++i) {
    const Vector3 d = ringDirection(i);
    for (int k = 0; k <= kBands; ++k) {
      const float w = float(k) / float(kBands);
      const Vector3 up = normalized(d * (1.0f - w) + Vector3{0, w, 0});
      const Vector3 down = normalized(d * (1.0f - w) + Vector3{0, -w, 0});
      top[k][i] = hxTransformPoint(Vector3{0, halfHeight, 0} + up * radius, m);
      bottom[k][i] = hxTransformPoint(Vector3{0, -halfHeight, 0} + down * radius, m);
      topNormal[k][i] = hxRotateVector(up, m);
      bottomNormal[k][i] = hxRotateVector(down, m);
    }
  }
  if (!emitSide(this, bottom[0], top[0], topNormal[0])) return;
  for (int k = 0; k < kBands; ++k) {
    const Vector3 *b0 = bottom[k], *b1 = bottom[k + 1], *t0 = top[k], *t1 = top[k + 1];
    const Vector3 *bn0 = bottomNormal[k], *bn1 = bottomNormal[k + 1], *tn0 = topNormal[k], *tn1 = topNormal[k + 1];
    for (int i = 0; i < kRing; ++i) {
      const int j = (i + 1) % kRing;
      if (!emit(this, b0[i], b0[j], b1[i], bn0[i], bn0[j], bn1[i])) return;
      if (!emit(this, b1[i], b0[j], b1[j], bn1[i], bn0[j], bn1[j])) return;
      if (!emit(this, t0[i], t1[i], t0[j], tn0[i], tn1[i], tn0[j])) return;
      if (!emit(this, t1[i], t1[j], t0[j], tn1[i], tn1[j], tn0[j])) return;
    }
  }
}

void hxGeometryCollector::init(hxHeap* owner) {
  heap = owner;
  batches.heap = owner;
  batches.clear();
}

void hxGeometryCollector::release() {
  for (hxGeometryBatch* batch : batches) {
    batch->positions.clear();
    batch->normals.clear();
    hxFree(heap, batch->name);
    batch->~hxGeometryBatch();
    hxFree(heap, batch);
  }
  batches.clear();
}

hxGeometryBatch* hxGeometryCollector::createBatch(const char* name) {
  if (!name) name = "";
  if (!heap) {
    hxLogStub("geometry collector: batch \"%s\" asked of a collector without a heap\n", name);
    return nullptr;
  }
  const uint64_t length = std::strlen(name) + 1;
  void* block = hxAlloc(heap, sizeof(hxGeometryBatch));
  char* copy = static_cast<char*>(block ? hxAlloc(heap, length) : nullptr);
  if (!copy) {
    hxFree(heap, block);
    hxLogStub("geometry collector: no room for batch \"%s\"\n", name);
    return nullptr;
  }
  std::memset(block, 0, sizeof(hxGeometryBatch));
  auto* batch = new (block) hxGeometryBatch{hxInlineArray<hxGeometryTriangle, 1>(heap),
                                            hxInlineArray<hxGeometryTriangle, 1>(heap), heap, copy};
  std::memcpy(copy, name, length);
  if (!batches.pushBack(batch)) {
    batch->~hxGeometryBatch();
    hxFree(heap, copy);
    hxFree(heap, block);
    hxLogStub("geometry collector: no room to list batch \"%s\"\n", name);
    return nullptr;
  }
  return batch;
}
