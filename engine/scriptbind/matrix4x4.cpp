// Matrix4x4 and Matrix4x4Perm: matrix results take the next entry of the matrix pool, vector
// results the next of the vector pool. Single precision throughout; angles cross in degrees.
#include <cmath>
#include <cstring>

#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/value_classes.h"

namespace {

using hxScriptBinding::binder;

// Single-precision pi / 180. Angles cross the script interface in degrees and are converted here
// before std::cos and std::sin.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;

// Returns the matrix pool's current count as a mark. Passing it to endScope later sets the count
// back, so entries handed out between the two calls are given out again.
int beginScope(lua_State* L) {
  lua_pushinteger(L, static_cast<int32_t>(binder<hxScriptBindMatrix4x4>(L)->count));
  return 1;
}

// Marks outside [0, 4096] are clamped: a count past the pool would hand out entries beyond it.
int endScope(lua_State* L, int32_t mark) {
  // Example: a mark of -5 sets the count to 0, and a mark of 5000 sets it to hxScriptPoolSize. An
  // in-range mark is stored unchanged.
  binder<hxScriptBindMatrix4x4>(L)->count = mark < 0 ? 0 : mark > hxScriptPoolSize ? hxScriptPoolSize : mark;
  return 0;
}

// Takes the length of the first three entries of a row, leaving w out. That length is the axis's
// scale when the row is a scaled rotation row.
float rowLength(const Matrix4x4& m, int row) {
  const float* r = m.m + 4 * row;
  return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// Matrices are row-major with the translation in row 3, and they act on row vectors. At 90 degrees
// the Y row becomes about (0, 0, 1), turning +Y toward +Z.
Matrix4x4 rotationX(float degrees) {
  const float t = degrees * kDegreesToRadians, c = std::cos(t), s = std::sin(t);
  return {{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
}
Matrix4x4 rotationY(float degrees) {
  const float t = degrees * kDegreesToRadians, c = std::cos(t), s = std::sin(t);
  return {{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}};
}
Matrix4x4 rotationZ(float degrees) {
  const float t = degrees * kDegreesToRadians, c = std::cos(t), s = std::sin(t);
  return {{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}

// The rotation of the quaternion (x, y, z, w), which need not be of unit length.
Matrix4x4 fromQuaternion(float x, float y, float z, float w) {
  // Dividing by the squared length lets any non-zero quaternion give the same rotation as its unit
  // form. For a unit quaternion g is 2.
  const float g = 2.0f / (x * x + y * y + z * z + w * w);
  return {{1 - g * (y * y + z * z), g * (x * y + w * z), g * (x * z - w * y), 0,  //
           g * (x * y - w * z), 1 - g * (x * x + z * z), g * (y * z + w * x), 0,  //
           g * (x * z + w * y), g * (y * z - w * x), 1 - g * (x * x + y * y), 0,  //
           0, 0, 0, 1}};
}
// About the axis as given (not normalised).
Matrix4x4 rotationAxis(const Vector3& axis, float degrees) {
  // Builds the half-angle quaternion (axis * sin, cos). With a unit axis its length is 1.
  const float half = degrees * kDegreesToRadians * 0.5f, s = std::sin(half);
  return fromQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}
Matrix4x4 scaling(float x, float y, float z) { return {{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1}}; }
// The translation goes in row 3 (entries 12-14), the row that getTranslation and setTranslation
// read and write.
Matrix4x4 translation(float x, float y, float z) { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}}; }

// The arguments fill the matrix row by row: m0-m3 are row 0, and m12-m14 are the translation.
Matrix4x4 create(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                 float m10, float m11, float m12, float m13, float m14, float m15) {
  return {{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}};
}
Matrix4x4 createIdentity() { return hxMatrix4x4Identity(); }
Matrix4x4 createTranslationFromVector3(const Vector3* v) { return translation(v->x, v->y, v->z); }
Matrix4x4 createTranslation(float x, float y, float z) { return translation(x, y, z); }
Matrix4x4 createRotationX(float degrees) { return rotationX(degrees); }
Matrix4x4 createRotationY(float degrees) { return rotationY(degrees); }
Matrix4x4 createRotationZ(float degrees) { return rotationZ(degrees); }
Matrix4x4 createRotationXYZ(float x, float y, float z) { return hxScriptRotationXYZ(x, y, z); }
Matrix4x4 createRotationXYZVector3(const Vector3* v) { return hxScriptRotationXYZ(v->x, v->y, v->z); }
Matrix4x4 createRotationAxis(const Vector3* axis, float degrees) { return rotationAxis(*axis, degrees); }
Matrix4x4 createScale(float x, float y, float z) { return scaling(x, y, z); }

// The three vectors become rows 0, 1 and 2, which getRight, getUp and getForward read back. The
// last column is 0, 0, 0, 1.
Matrix4x4 createBasis(const Vector3* r0, const Vector3* r1, const Vector3* r2) {
  return {{r0->x, r0->y, r0->z, 0, r1->x, r1->y, r1->z, 0, r2->x, r2->y, r2->z, 0, 0, 0, 0, 1}};
}

// Scales, then rotates by X(r.x) Y(r.y) Z(r.z), then translates.
Matrix4x4 createTRS(const Vector3* t, const Vector3* r, const Vector3* s) {
  Matrix4x4 m = hxScriptRotationXYZ(r->x, r->y, r->z);
  const float scales[3] = {s->x, s->y, s->z};
  // With row vectors, multiplying row r by its scale is the same as scaling before rotating. The
  // loop leaves the w column and row 3 untouched.
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) m.m[4 * row + c] *= scales[row];
  // Row 3 of the rotation product is (0, 0, 0, 1), so writing entries 12-14 leaves entry 15 at 1.
  m.m[12] = t->x;
  m.m[13] = t->y;
  m.m[14] = t->z;
  return m;
}

Vector3 getTranslation(const Matrix4x4* m) { return {m->m[12], m->m[13], m->m[14]}; }
Vector3 getScale(const Matrix4x4* m) { return {rowLength(*m, 0), rowLength(*m, 1), rowLength(*m, 2)}; }

// Translation, rotation in degrees (x, y, z of X Y Z) and scale, as three new vectors.
int decomposeTRS(lua_State* L, const Matrix4x4* matrix) {
  const float* m = matrix->m;
  // Each row is divided by its length before the angles are read. For a matrix built as createTRS
  // builds it, the angles therefore come from the rotation alone.
  const float sx = rowLength(*matrix, 0), sy = rowLength(*matrix, 1), sz = rowLength(*matrix, 2);
  const float ax = std::atan2(m[6] / sy, m[10] / sz);
  const float ay = std::atan2(-m[2] / sx, std::sqrt((m[1] / sx) * (m[1] / sx) + (m[0] / sx) * (m[0] / sx)));
  const float sinX = std::sin(ax), cosX = std::cos(ax);
  const float az = std::atan2((m[8] / sz) * sinX - (m[4] / sy) * cosX, (m[5] / sy) * cosX - (m[9] / sz) * sinX);
  // Pushes translation, rotation and scale in that order and returns 3. Each push takes a
  // vector-pool entry.
  hxScriptBinding::push(L, Vector3{m[12], m[13], m[14]});
  hxScriptBinding::push(L, Vector3{ax * kRadiansToDegrees, ay * kRadiansToDegrees, az * kRadiansToDegrees});
  hxScriptBinding::push(L, Vector3{sx, sy, sz});
  return 3;
}

int getElement(lua_State* L, const Matrix4x4* m, int32_t index) {
  // Indices run row-major as 4 * row + column, so 12, 13 and 14 are the translation.
  if (index < 0 || index > 15) hxScriptBinding::refuse(L, -1, "an element index from 0 to 15");
  lua_pushnumber(L, m->m[index]);
  return 1;
}

int setElement(lua_State* L, Matrix4x4* m, int32_t index, float value) {
  if (index < 0 || index > 15) hxScriptBinding::refuse(L, -2, "an element index from 0 to 15");
  m->m[index] = value;
  return 0;
}

Vector3 getForward(const Matrix4x4* m) { return {m->m[8], m->m[9], m->m[10]}; }
Vector3 getUp(const Matrix4x4* m) { return {m->m[4], m->m[5], m->m[6]}; }
Vector3 getRight(const Matrix4x4* m) { return {m->m[0], m->m[1], m->m[2]}; }
// These setters replace the whole matrix, translation included. setTranslation and
// setTranslationVector3, by contrast, write only entries 12-14 and keep the rest.
void setIdentity(Matrix4x4* m) { *m = hxMatrix4x4Identity(); }
void setRotationX(Matrix4x4* m, float degrees) { *m = rotationX(degrees); }
void setRotationY(Matrix4x4* m, float degrees) { *m = rotationY(degrees); }
void setRotationZ(Matrix4x4* m, float degrees) { *m = rotationZ(degrees); }
void setRotation(Matrix4x4* m, const Vector3* axis, float degrees) { *m = rotationAxis(*axis, degrees); }
void setTranslationVector3(Matrix4x4* m, const Vector3* v) {
  m->m[12] = v->x;
  m->m[13] = v->y;
  m->m[14] = v->z;
}
void setTranslation(Matrix4x4* m, float x, float y, float z) {
  m->m[12] = x;
  m->m[13] = y;
  m->m[14] = z;
}
void setScale(Matrix4x4* m, float x, float y, float z) { *m = scaling(x, y, z); }
void setScaleVector3(Matrix4x4* m, const Vector3* v) { *m = scaling(v->x, v->y, v->z); }
// Transposes in place by swapping each pair above the diagonal once. Visiting the pairs below the
// diagonal as well would swap every pair back.
void setTranspose(Matrix4x4* m) {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      const float swap = m->m[4 * r + c];
      m->m[4 * r + c] = m->m[4 * c + r];
      m->m[4 * c + r] = swap;
    }
}
Matrix4x4 inverse(const Matrix4x4* m) { return hxMatrix4x4Inverse(*m); }
Vector3 rotate(const Matrix4x4* m, const Vector3* v) { return hxRotateVector(*v, *m); }
Vector3 transform(const Matrix4x4* m, const Vector3* v) { return hxTransformPoint(*v, *m); }
// b x a: transforming by the product transforms by b, then by a.
Matrix4x4 multiply(const Matrix4x4* a, const Matrix4x4* b) { return hxMatrix4x4Multiply(*b, *a); }
// The copy is returned as a new result, so setters applied to the clone leave the source
// unchanged.
Matrix4x4 clone(const Matrix4x4* m) { return *m; }

struct Quaternion {
  float x, y, z, w;
};

// The unit quaternion of a rotation matrix n (3x3, row after row); ties of the diagonal go to
// the later element.
Quaternion toQuaternion(const float (&n)[9]) {
  // A positive trace means w is large, so it is taken from the square root. Otherwise the largest
  // diagonal element picks the component, which keeps r away from 0. Example: the identity has
  // trace 3, giving r = 2, f = 0.25 and the quaternion (0, 0, 0, 1).
  const float trace = n[0] + n[4] + n[8];
  if (trace > 0.0f) {
    const float r = std::sqrt(trace + 1.0f), f = 0.5f / r;
    return {(n[5] - n[7]) * f, (n[6] - n[2]) * f, (n[1] - n[3]) * f, 0.5f * r};
  }
  // The comparisons are strict, so when n[0] equals n[4] or n[8] a later branch is taken.
  if (n[0] > n[4] && n[0] > n[8]) {
    const float r = std::sqrt(1.0f + n[0] - n[4] - n[8]), f = 0.5f / r;
    return {0.5f * r, (n[1] + n[3]) * f, (n[2] + n[6]) * f, (n[5] - n[7]) * f};
  }
  if (n[4] > n[8]) {
    const float r = std::sqrt(1.0f + n[4] - n[0] - n[8]), f = 0.5f / r;
    return {(n[1] + n[3]) * f, 0.5f * r, (n[5] + n[7]) * f, (n[6] - n[2]) * f};
  }
  const float r = std::sqrt(1.0f + n[8] - n[0] - n[4]), f = 0.5f / r;
  return {(n[2] + n[6]) * f, (n[5] + n[7]) * f, 0.5f * r, (n[1] - n[3]) * f};
}

// Scale, rotation and translation of a and b interpolated separately (rotation by slerp on the
// shorter arc).
Matrix4x4 lerp(const Matrix4x4* a, const Matrix4x4* b, float t) {
  float scaleA[3], scaleB[3];
  Quaternion q[2];
  const Matrix4x4* source[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    float* scale = k == 0 ? scaleA : scaleB;
    float n[9];
    for (int row = 0; row < 3; ++row) {
      scale[row] = rowLength(*source[k], row);
      for (int c = 0; c < 3; ++c) n[3 * row + c] = source[k]->m[4 * row + c] / scale[row];
    }
    q[k] = toQuaternion(n);
  }
  // c is the cosine of the angle between the two quaternions. Rounding can push it just past 1 in
  // magnitude, and the clamp keeps 1 - c * c from going negative under the square root.
  float c = q[0].x * q[1].x + q[0].y * q[1].y + q[0].z * q[1].z + q[0].w * q[1].w;
  c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
  const float s = std::sqrt(1.0f - c * c);
  // When s is 0 (the same or the opposite rotation), the weights stay linear: 1 - t and t.
  float wa = 1.0f - t, wb = t;
  if (s != 0.0f) {
    // atan2 of s and |c| gives the angle of the shorter arc, at most 90 degrees. c equal to 0 is
    // taken as exactly pi / 2.
    const float angle = c == 0.0f ? 1.5707964f : std::atan2(s, std::fabs(c));
    wa = std::sin((1.0f - t) * angle) / s;
    wb = std::sin(t * angle) / s;
    // With a negative dot product, q1 is blended as -q1. That is the same rotation lying nearer to
    // q0, which keeps the interpolation on the shorter arc.
    if (c < 0.0f) wb = -wb;
  }
  // The blended quaternion need not be of unit length, because fromQuaternion divides by its
  // squared length.
  Matrix4x4 m = fromQuaternion(q[0].x * wa + q[1].x * wb, q[0].y * wa + q[1].y * wb, q[0].z * wa + q[1].z * wb,
                               q[0].w * wa + q[1].w * wb);
  for (int row = 0; row < 3; ++row) {
    // Scale and translation interpolate linearly, and t is not clamped. Example: t = 0.5 between
    // translations (0, 0, 0) and (2, 4, 6) gives (1, 2, 3).
    const float scale = scaleA[row] + (scaleB[row] - scaleA[row]) * t;
    for (int col = 0; col < 3; ++col) m.m[4 * row + col] *= scale;
  }
  for (int col = 0; col < 3; ++col) m.m[12 + col] = a->m[12 + col] + (b->m[12 + col] - a->m[12 + col]) * t;
  return m;
}

// Every Matrix4x4 entry carries this flag, unlike the entries of the Perm table. beginScope and
// endScope reach their binder through L.
constexpr bool kClosure = true;
// transpose and setTranspose bind the same function, so both transpose the argument in place.
const hxScriptFunction kMatrix4x4Functions[] = {
    {"beginScope", beginScope, kClosure},
    {"endScope", hxScriptFn<endScope>, kClosure},
    {"create", hxScriptFn<create>, kClosure},
    {"createIdentity", hxScriptFn<createIdentity>, kClosure},
    {"createTranslationFromVector3", hxScriptFn<createTranslationFromVector3>, kClosure},
    {"createTranslation", hxScriptFn<createTranslation>, kClosure},
    {"createRotationX", hxScriptFn<createRotationX>, kClosure},
    {"createRotationY", hxScriptFn<createRotationY>, kClosure},
    {"createRotationZ", hxScriptFn<createRotationZ>, kClosure},
    {"createRotationXYZ", hxScriptFn<createRotationXYZ>, kClosure},
    {"createRotationXYZVector3", hxScriptFn<createRotationXYZVector3>, kClosure},
    {"createRotationAxis", hxScriptFn<createRotationAxis>, kClosure},
    {"createScale", hxScriptFn<createScale>, kClosure},
    {"createBasis", hxScriptFn<createBasis>, kClosure},
    {"createTRS", hxScriptFn<createTRS>, kClosure},
    {"getTranslation", hxScriptFn<getTranslation>, kClosure},
    {"decomposeTRS", hxScriptFn<decomposeTRS>, kClosure},
    {"getScale", hxScriptFn<getScale>, kClosure},
    {"getElement", hxScriptFn<getElement>, kClosure},
    {"setElement", hxScriptFn<setElement>, kClosure},
    {"getForward", hxScriptFn<getForward>, kClosure},
    {"getUp", hxScriptFn<getUp>, kClosure},
    {"getRight", hxScriptFn<getRight>, kClosure},
    {"setIdentity", hxScriptFn<setIdentity>, kClosure},
    {"setRotationX", hxScriptFn<setRotationX>, kClosure},
    {"setRotationY", hxScriptFn<setRotationY>, kClosure},
    {"setRotationZ", hxScriptFn<setRotationZ>, kClosure},
    {"setRotation", hxScriptFn<setRotation>, kClosure},
    {"setTranslationVector3", hxScriptFn<setTranslationVector3>, kClosure},
    {"setTranslation", hxScriptFn<setTranslation>, kClosure},
    {"setScale", hxScriptFn<setScale>, kClosure},
    {"setScaleVector3", hxScriptFn<setScaleVector3>, kClosure},
    {"setTranspose", hxScriptFn<setTranspose>, kClosure},
    {"inverse", hxScriptFn<inverse>, kClosure},
    {"transpose", hxScriptFn<setTranspose>, kClosure},
    {"rotate", hxScriptFn<rotate>, kClosure},
    {"transform", hxScriptFn<transform>, kClosure},
    {"multiply", hxScriptFn<multiply>, kClosure},
    {"lerp", hxScriptFn<lerp>, kClosure},
    {"clone", hxScriptFn<clone>, kClosure},
};
const hxScriptClassDesc kMatrix4x4 = hxScriptClassOf("Matrix4x4", kMatrix4x4Functions);

// Perm values: 64-byte full userdata, zeroed when made. Lua aligns their payload to 8 bytes
// only, so matrix arguments are never read with aligned 16-byte loads.
int permCreate(lua_State* L) {
  // A new Perm value is all zeros, not the identity, until something is stored into it.
  std::memset(lua_newuserdata(L, sizeof(Matrix4x4)), 0, sizeof(Matrix4x4));
  return 1;
}

// The target is a Perm value: a full userdata of its size (a light userdata may be a native
// object or a freed one, and is never written).
int permStore(lua_State* L, hxScriptUserData perm, const Matrix4x4* m) {
  // Only a full userdata of exactly 64 bytes passes. Anything else is refused before the copy.
  if (!perm.pointer || perm.size() != sizeof(Matrix4x4)) hxScriptBinding::refuse(L, -2, "a Matrix4x4Perm");
  // memcpy copies bytewise, so the payload's 8-byte alignment is enough.
  std::memcpy(perm.pointer, m, sizeof(Matrix4x4));
  return 0;
}

// Copies the kept matrix back out as a result, which takes a matrix-pool entry.
Matrix4x4 permRestore(const Matrix4x4* perm) { return *perm; }

const hxScriptFunction kMatrix4x4PermFunctions[] = {
    {"create", permCreate},
    {"store", hxScriptFn<permStore>},
    {"restore", hxScriptFn<permRestore>},
};
const hxScriptClassDesc kMatrix4x4Perm = hxScriptClassOf("Matrix4x4Perm", kMatrix4x4PermFunctions);

}  // namespace

// X(x) Y(y) Z(z): with row vectors, about x first, then y, then z.
Matrix4x4 hxScriptRotationXYZ(float x, float y, float z) {
  // createTRS and both XYZ creators go through here, so changing this product order changes all
  // three together.
  return hxMatrix4x4Multiply(hxMatrix4x4Multiply(rotationX(x), rotationY(y)), rotationZ(z));
}

void hxScriptBindMatrix4x4::bind(hxScriptEngine* owner) {
  // The pool starts empty when the binder is bound.
  count = 0;
  // bind registers with the host's frame binders, and release removes that registration.
  owner->addFrameBinder(this);
  hxScriptBinding::bindTable(this, &kMatrix4x4);
}

void hxScriptBindMatrix4x4::release() { host->removeFrameBinder(this); }
// Each update sets the count back to 0, so pool entries from before are handed out again. A matrix
// meant to last should be stored in a Matrix4x4Perm.
void hxScriptBindMatrix4x4::update(float) { count = 0; }

// Gives out the Perm class description, which gets no binder of its own in this file.
const hxScriptClassDesc* hxScriptMatrix4x4PermDesc() { return &kMatrix4x4Perm; }
