// Vector3 and Vector3Perm: every vector result takes the next entry of the vector pool.
#include <cmath>
#include <cstring>

#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/value_classes.h"
#include "engine/script/script_object.h"

namespace {

using hxScriptBinding::binder;

// Returns the pool's current count as a mark: with count 10, three adds take entries 10 to 12, and
// endScope(10) makes the next result take entry 10 again.
int beginScope(lua_State* L) {
  lua_pushinteger(L, static_cast<int32_t>(binder<hxScriptBindVector3>(L)->count));
  return 1;
}

// Marks outside [0, 4096] are clamped: a count past the pool would hand out entries beyond it.
int endScope(lua_State* L, int32_t mark) {
  // A mark of -3 sets 0; a mark of 5000 sets hxScriptPoolSize.
  binder<hxScriptBindVector3>(L)->count = mark < 0 ? 0 : mark > hxScriptPoolSize ? hxScriptPoolSize : mark;
  return 0;
}

Vector3 create(float x, float y, float z) { return {x, y, z}; }
float getX(const Vector3* v) { return v->x; }
float getY(const Vector3* v) { return v->y; }
float getZ(const Vector3* v) { return v->z; }
Vector3 add(const Vector3* a, const Vector3* b) { return *a + *b; }
Vector3 subtract(const Vector3* a, const Vector3* b) { return *a - *b; }
Vector3 scale(const Vector3* v, float s) { return *v * s; }
Vector3 divide(const Vector3* v, float s) { return *v * (1.0f / s); }
Vector3 power(const Vector3* v, float p) { return {powf(v->x, p), powf(v->y, p), powf(v->z, p)}; }
Vector3 negate(const Vector3* v) { return {-v->x, -v->y, -v->z}; }
Vector3 multiply(const Vector3* a, const Vector3* b) { return {a->x * b->x, a->y * b->y, a->z * b->z}; }
// Writes through the argument in place; it returns no vector, so it takes no pool entry.
void set(Vector3* v, float x, float y, float z) { *v = {x, y, z}; }
void setX(Vector3* v, float x) { v->x = x; }
void setY(Vector3* v, float y) { v->y = y; }
void setZ(Vector3* v, float z) { v->z = z; }
float dot(const Vector3* a, const Vector3* b) { return hxDot(*a, *b); }
Vector3 cross(const Vector3* a, const Vector3* b) { return hxCross(*a, *b); }
// Exact component comparison with no tolerance.
bool isEqual(const Vector3* a, const Vector3* b) { return a->x == b->x && a->y == b->y && a->z == b->z; }
float length(const Vector3* v) { return std::sqrt(hxDot(*v, *v)); }
float length2(const Vector3* v) { return hxDot(*v, *v); }

// Scales v in place and returns the length before scaling: (3, 0, 4) becomes (0.6, 0, 0.8) and 5
// is returned.
float normalize(Vector3* v) {
  const float before = length(v);
  *v = *v * (1.0f / before);
  return before;
}

// t of 0 gives a, 1 gives b, and values outside [0, 1] extrapolate: a (0, 0, 0), b (2, 4, 0) and t
// 0.25 give (0.5, 1, 0).
Vector3 lerp(const Vector3* a, const Vector3* b, float t) { return *a + (*b - *a) * t; }
float distance(const Vector3* a, const Vector3* b) {
  const Vector3 d = *a - *b;
  return std::sqrt(hxDot(d, d));
}
Vector3 clone(const Vector3* v) { return *v; }

// Crossed with (1, 0, 1) when |x| is strictly the smallest component, with (0, 1, 1) when |y|
// is strictly below |z| otherwise, else with (0, 0, 1); then normalised.
Vector3 createPerpendicularVector(const Vector3* v) {
  const float ax = std::fabs(v->x), ay = std::fabs(v->y), az = std::fabs(v->z);
  // For (0, 1, 2), |x| is strictly smallest, so the axis is (1, 0, 1); the cross is (1, 2, -1),
  // which is normalised by the square root of 6.
  const float xs = ax < ay && ax < az ? 1.0f : 0.0f;
  const float ys = xs == 0.0f && ay < az ? 1.0f : 0.0f;
  const Vector3 p = hxCross(*v, {xs, ys, 1.0f});
  return p * (1.0f / std::sqrt(hxDot(p, p)));
}

constexpr bool kClosure = true;
// beginScope already takes the state and returns its result count, so it goes in without the
// hxScriptFn adapter; the closures let beginScope and endScope reach this binder's count through
// binder(L).
const hxScriptFunction kVector3Functions[] = {
    {"beginScope", beginScope, kClosure},
    {"endScope", hxScriptFn<endScope>, kClosure},
    {"create", hxScriptFn<create>, kClosure},
    {"x", hxScriptFn<getX>, kClosure},
    {"y", hxScriptFn<getY>, kClosure},
    {"z", hxScriptFn<getZ>, kClosure},
    {"__add", hxScriptFn<add>, kClosure},
    {"__sub", hxScriptFn<subtract>, kClosure},
    {"__mul", hxScriptFn<scale>, kClosure},
    {"__div", hxScriptFn<divide>, kClosure},
    {"__pow", hxScriptFn<power>, kClosure},
    {"__unm", hxScriptFn<negate>, kClosure},
    {"scale", hxScriptFn<scale>, kClosure},
    {"multiply", hxScriptFn<multiply>, kClosure},
    {"set", hxScriptFn<set>, kClosure},
    {"setX", hxScriptFn<setX>, kClosure},
    {"setY", hxScriptFn<setY>, kClosure},
    {"setZ", hxScriptFn<setZ>, kClosure},
    {"dot", hxScriptFn<dot>, kClosure},
    {"cross", hxScriptFn<cross>, kClosure},
    {"isEqual", hxScriptFn<isEqual>, kClosure},
    {"length", hxScriptFn<length>, kClosure},
    {"length2", hxScriptFn<length2>, kClosure},
    {"normalize", hxScriptFn<normalize>, kClosure},
    {"lerp", hxScriptFn<lerp>, kClosure},
    {"distance", hxScriptFn<distance>, kClosure},
    {"clone", hxScriptFn<clone>, kClosure},
    {"createPerpendicularVector", hxScriptFn<createPerpendicularVector>, kClosure},
};
const hxScriptClassDesc kVector3 = hxScriptClassOf("Vector3", kVector3Functions);

// Perm values: 12-byte full userdata, zeroed when made.
int permCreate(lua_State* L) {
  // The new userdata stays on the stack as the one result; zeroing makes a fresh Perm restore as
  // (0, 0, 0).
  std::memset(lua_newuserdata(L, sizeof(Vector3)), 0, sizeof(Vector3));
  return 1;
}

// The target is a Perm value: a full userdata of its size (a light userdata may be a native
// object or a freed one, and is never written).
int permStore(lua_State* L, hxScriptUserData perm, const Vector3* v) {
  // The 12-byte size is what tells a Vector3Perm from other full userdata, so a 64-byte
  // Matrix4x4Perm is refused too.
  if (!perm.pointer || perm.size() != sizeof(Vector3)) hxScriptBinding::refuse(L, -2, "a Vector3Perm");
  std::memcpy(perm.pointer, v, sizeof(Vector3));
  return 0;
}

// Copies the stored value into a pool entry, so writing to the result leaves the Perm unchanged.
Vector3 permRestore(const Vector3* perm) { return *perm; }

const hxScriptFunction kVector3PermFunctions[] = {
    {"create", permCreate},
    {"store", hxScriptFn<permStore>},
    {"restore", hxScriptFn<permRestore>},
};
const hxScriptClassDesc kVector3Perm = hxScriptClassOf("Vector3Perm", kVector3PermFunctions);

}  // namespace

// Zeroes the pool count and joins the host's frame binders, whose update below resets count each
// frame.
void hxScriptBindVector3::bind(hxScriptEngine* owner) {
  lua_State* L = owner->L;
  count = 0;
  owner->addFrameBinder(this);
  // The class table becomes the metatable of every light userdata, and its own __index.
  lua_pushlightuserdata(L, nullptr);
  classTable->push();
  // The stack holds the null light userdata, the class table and its copy; the copy becomes the
  // table's __index, the table becomes the light-userdata metatable, and the pop leaves the stack
  // as found.
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_pop(L, 1);
  hxScriptBinding::bindTable(this, &kVector3);
}

// Undoes the addFrameBinder in bind, so update is no longer called for this binder.
void hxScriptBindVector3::release() { host->removeFrameBinder(this); }
// Resetting count reuses the whole pool, so a vector result kept past a frame may be overwritten
// once later results take its entry.
void hxScriptBindVector3::update(float) { count = 0; }

// Lets value_classes.cpp build the Vector3Perm binder from this file's descriptor.
const hxScriptClassDesc* hxScriptVector3PermDesc() { return &kVector3Perm; }
