// DebugDrawer: debug drawing from scripts has no effect. Every function exists so that scripts
// written against the full interface run unchanged; each add function reads its shape's
// arguments (a number in a text slot becomes a string, as any string read does) through the one
// empty typed function and draws, stores and returns nothing. Nothing reads the drawer, so it
// is not checked.
#include "engine/scriptbind/binding.h"

namespace {

template <typename... A>
void ignore(A...) {}

using P = void*;  // an object (the drawer, a vector, a matrix), read as an address
using I = int32_t;
using N = double;

// The shapes, from the drawer to the last argument.
constexpr auto kShapeA = hxScriptFn<ignore<P, P, P, I, I, I, I, N, bool>>;
constexpr auto kShapeB = hxScriptFn<ignore<P, P, N, I, I, I, I, N, bool>>;
constexpr auto kShapeC = hxScriptFn<ignore<P, P, N, N, bool>>;
constexpr auto kShapeD = hxScriptFn<ignore<P, P, P, P, I, I, I, I, N, bool>>;
constexpr auto kShapeE = hxScriptFn<ignore<P, P, P, P, P, I, I, I, I, N, bool>>;
constexpr auto kShapeF = hxScriptFn<ignore<P, P, N, N, N, I, I, I, I, N, bool>>;
constexpr auto kShapeG = hxScriptFn<ignore<P, P, N, N, I, I, I, I, N, bool>>;
constexpr auto kShapeH = hxScriptFn<ignore<P, P, P, P, P, P, P, I, I, I, I, N, bool>>;
// addString: the value ninth from the top as text, the seven above it as numbers; the top value
// is not read (its slot is only counted).
constexpr auto kShapeI = hxScriptFn<ignore<const char*, N, N, N, N, N, N, N, hxScriptValue>>;

// update reads its last argument as a number; render and cull read nothing.
constexpr auto kUpdate = hxScriptFn<ignore<N>>;
int render(lua_State*) { return 0; }
int cull(lua_State*) { return 0; }

const hxScriptFunction kDebugDrawerFunctions[] = {
    {"update", kUpdate},
    {"render", render},
    {"addLine", kShapeA},
    {"addSphere", kShapeB},
    {"addSphereWithTransform", kShapeB},
    {"addTransform", kShapeC},
    {"addTriangle", kShapeD},
    {"addTriangleWithTransform", kShapeE},
    {"addAABB", kShapeA},
    {"addOBB", kShapeD},
    {"addCylinder", kShapeF},
    {"addCone", kShapeG},
    {"addCapsule", kShapeG},
    {"addCircle", kShapeB},
    {"addShape", kShapeA},
    {"addArc", kShapeF},
    {"addString", kShapeI},
    {"addSolidGridSphere", kShapeB},
    {"addSolidGridSphereWithTransform", kShapeB},
    {"addSolidGridTriangle", kShapeH},
    {"addSolidGridAABB", kShapeA},
    {"addSolidGridOBB", kShapeD},
    {"addSolidGridCylinder", kShapeF},
    {"addSolidGridCone", kShapeG},
    {"addSolidGridCapsule", kShapeG},
    {"addSolidSphere", kShapeB},
    {"addSolidSphereWithTransform", kShapeB},
    {"addSolidTriangle", kShapeH},
    {"addSolidAABB", kShapeA},
    {"addSolidOBB", kShapeD},
    {"addSolidCylinder", kShapeF},
    {"addSolidCone", kShapeG},
    {"addSolidCapsule", kShapeG},
    {"addSolidShape", kShapeA},
    {"cull", cull},
};
const hxScriptClassDesc kDebugDrawer = hxScriptClassOf("DebugDrawer", kDebugDrawerFunctions);

}  // namespace

hxScriptClass* hxScriptBindDebugDrawerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kDebugDrawer);
}
