// GameCameraBlender: a world's camera blender for level and character scripts. Every function
// calls the blender's own operation. Zone calls take the cameras and their weights from two
// script tables, held by a registry reference each for the length of the call; a zone whose
// cameras table does not hold 1 to 4 cameras (a rail: exactly 2), or holds anything but live
// cameras (registered as such), is refused with the blender's "no zone" identifier, logged. A null blender gives
// the fallbacks, logged.
#include "engine/camera/camera_blender.h"
#include "engine/core/log.h"
#include "engine/script/script_object.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr const char* kClass = "GameCameraBlender";

// Gives the native blender or null; every caller then skips the blender call and returns its
// fallback value.
hxGameCameraBlender* blenderOf(hxScriptUserData self, const char* function) {
  return hxScriptNativeObject<hxGameCameraBlender>(self, kClass, function, "a blender");
}

// The cameras and weights of a zone call. Reads up to maxCount cameras; false (logged) when the
// cameras table's length is outside [minCount, maxCount] or an entry is no pointer. The tables
// are referenced while they are read and released on every path.
bool readZoneCameras(lua_State* L, hxScriptValue camerasValue, hxScriptValue weightsValue, uint32_t minCount,
                     uint32_t maxCount, const char* function, hxGfxCamera** cameras, float* weights, uint32_t* count) {
  // With no current host there is nothing to wrap the tables in, so the call is refused without a
  // log line and the caller returns its "no zone" result.
  hxScriptEngine* host = hxScriptEngine::currentInstance;
  if (!host) return false;
  // lua_pushvalue pushes a copy and luaL_ref pops that copy into the registry. This leaves the
  // argument slots untouched, so the hxScriptValue indices still point at the arguments.
  lua_pushvalue(L, camerasValue.index);
  hxScriptObject* cameraTable = host->wrapRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
  lua_pushvalue(L, weightsValue.index);
  hxScriptObject* weightTable = host->wrapRef(L, luaL_ref(L, LUA_REGISTRYINDEX));
  // If either table could not be wrapped, n stays 0 and the loop never runs, so the zone is
  // refused without a count message.
  bool ok = cameraTable && weightTable;
  // The length is compared while it is still 64-bit, so a huge length is refused rather than cut
  // down by the later uint32_t cast. For example, a table of 5 cameras against a maximum of 4 is
  // logged as "5 cameras" and refused.
  const uint64_t n = ok ? cameraTable->getLength() : 0;
  // maxCount must not exceed the length of the caller's cameras and weights arrays, because the
  // loop writes one slot per table entry up to n.
  if (ok && (n < minCount || n > maxCount)) {
    hxLogStub("script: %s.%s refused: %llu cameras\n", kClass, function, static_cast<unsigned long long>(n));
    ok = false;
  }
  // The loop stops at the first refused entry; slots past that entry keep the zeroed values their
  // caller gave them.
  for (uint32_t i = 0; ok && i < n; ++i) {
    // The pointer is reset on every pass so that a pointer from the previous entry can never be
    // checked again for this entry.
    void* camera = nullptr;
    // Lua tables are 1-based, so entry i of the output arrays comes from table index i + 1.
    cameraTable->getUserDataAt(int32_t(i + 1), &camera);
    // A script can pass any light userdata, so only pointers registered as live cameras are
    // accepted.
    if (!hxScriptRegistry::has(camera, hxScriptKindCamera)) {
      hxLogStub("script: %s.%s refused: camera %u is no live camera\n", kClass, function, i + 1);
      ok = false;
    }
    cameras[i] = static_cast<hxGfxCamera*>(camera);
    // Pushes the weights table for a raw read. A value that is not a table, or an entry it lacks,
    // leaves the weight at 0.
    weightTable->push();
    weights[i] = 0.0f;
    if (lua_type(L, -1) == LUA_TTABLE) {
      // lua_rawgeti reads without metamethods, so a weights table with an __index handler cannot
      // supply values.
      lua_rawgeti(L, -1, int(i + 1));
      weights[i] = hxScriptBinding::toFloat(L, -1);
      lua_pop(L, 1);
    }
    // Pops the weights table itself after the inner pop removed the entry, which returns the stack
    // to its depth before the read.
    lua_pop(L, 1);
  }
  *count = uint32_t(n);
  // Both references are released whether the zone was accepted or refused; only the early return
  // on a missing host skips this step.
  host->destroyObject(cameraTable);
  host->destroyObject(weightTable);
  return ok;
}

int enterZone(lua_State* L, hxScriptUserData self, float blendTime, const Matrix4x4* transform, const Vector3* half,
              hxScriptValue cameraList, hxScriptValue weightList, const Vector3* position) {
  hxGameCameraBlender* blender = blenderOf(self, "enterZone");
  hxGfxCamera* cameras[4] = {};
  float weights[4] = {};
  uint32_t count = 0;
  uint32_t zone = hxCameraZoneNone;
  if (blender && readZoneCameras(L, cameraList, weightList, 1, 4, "enterZone", cameras, weights, &count)) {
    // The zone box is centred on the transform, with corners at minus and plus the half extents:
    // half (1, 2, 3) gives min (-1, -2, -3) and max (1, 2, 3).
    const hxCameraZoneBox box = {*transform, {-half->x, -half->y, -half->z}, {half->x, half->y, half->z}};
    zone = blender->enterZone(blendTime, box, cameras, weights, count, *position);
  }
  // The signed cast means an identifier with its top bit set reaches scripts as a negative number,
  // matching the -1 in the fallback table.
  lua_pushnumber(L, int32_t(zone));
  return 1;
}

int enterZoneRail(lua_State* L, hxScriptUserData self, float blendTime, const Matrix4x4* transform,
                  hxScriptValue cameraList, hxScriptValue weightList, const hxPointList* trackingPath,
                  hxAnimLayersInstance* cameraPath, const Vector3* position) {
  hxGameCameraBlender* blender = blenderOf(self, "enterZoneRail");
  hxGfxCamera* cameras[2] = {};
  float weights[2] = {};
  uint32_t count = 0;
  uint32_t zone = hxCameraZoneNone;
  // A rail always takes exactly two cameras; the tracking path and camera path go to the blender
  // as they were passed.
  if (blender && readZoneCameras(L, cameraList, weightList, 2, 2, "enterZoneRail", cameras, weights, &count))
    zone = blender->enterZoneRail(blendTime, *transform, cameras, weights, trackingPath, cameraPath, *position);
  lua_pushnumber(L, int32_t(zone));
  return 1;
}

void leaveZone(hxScriptUserData self, uint32_t zone, const Vector3* position) {
  if (hxGameCameraBlender* blender = blenderOf(self, "leaveZone")) blender->leaveZone(zone, *position);
}

void setZonePosition(hxScriptUserData self, const Vector3* position) {
  if (hxGameCameraBlender* blender = blenderOf(self, "setZonePosition")) blender->setZonePosition(*position);
}

void addShake(hxScriptUserData self, float amplitude, float duration, float frequency) {
  if (hxGameCameraBlender* blender = blenderOf(self, "addShake")) blender->addShake(amplitude, duration, frequency);
}

void addZoom(hxScriptUserData self, float degrees, float duration) {
  if (hxGameCameraBlender* blender = blenderOf(self, "addZoom")) blender->addZoom(degrees, duration);
}

void clearZoom(hxScriptUserData self, float duration) {
  if (hxGameCameraBlender* blender = blenderOf(self, "clearZoom")) blender->clearZoom(duration);
}

void setBossCameraWeight(hxScriptUserData self, float weight) {
  if (hxGameCameraBlender* blender = blenderOf(self, "setBossCameraWeight")) blender->setBossCameraWeight(weight);
}

float getBossCameraWeight(hxScriptUserData self) {
  hxGameCameraBlender* blender = blenderOf(self, "getBossCameraWeight");
  // Gives 0 without a blender, matching the fallback row for getBossCameraWeight.
  return blender ? blender->getBossCameraWeight() : 0.0f;
}

void addCombatTarget(hxScriptUserData self, uint32_t id, const Vector3* position, float radius, float maxWeight,
                     float scriptValue, float rate) {
  if (hxGameCameraBlender* blender = blenderOf(self, "addCombatTarget"))
    blender->addCombatTarget(id, *position, radius, maxWeight, scriptValue, rate);
}

void setIsEnableBossCameraCollision(hxScriptUserData self, bool enabled) {
  if (hxGameCameraBlender* blender = blenderOf(self, "setIsEnableBossCameraCollision"))
    blender->setIsEnableBossCameraCollision(enabled);
}

const hxScriptFunction kFunctions[] = {
    {"enterZone", hxScriptFn<enterZone>},
    {"enterZoneRail", hxScriptFn<enterZoneRail>},
    {"leaveZone", hxScriptFn<leaveZone>},
    {"setZonePosition", hxScriptFn<setZonePosition>},
    {"addShake", hxScriptFn<addShake>},
    {"addZoom", hxScriptFn<addZoom>},
    {"clearZoom", hxScriptFn<clearZoom>},
    {"setBossCameraWeight", hxScriptFn<setBossCameraWeight>},
    {"getBossCameraWeight", hxScriptFn<getBossCameraWeight>},
    {"addCombatTarget", hxScriptFn<addCombatTarget>},
    {"setIsEnableBossCameraCollision", hxScriptFn<setIsEnableBossCameraCollision>},
};
const hxScriptClassDesc kBlender = hxScriptClassOf(kClass, kFunctions);

// Listed in kFunctions order, one row per bound function, naming the value each function gives
// when it has no blender.
const hxScriptFallback kFallbacks[] = {
    {"enterZone", "-1"},
    {"enterZoneRail", "-1"},
    {"leaveZone", "none"},
    {"setZonePosition", "none"},
    {"addShake", "none"},
    {"addZoom", "none"},
    {"clearZoom", "none"},
    {"setBossCameraWeight", "none"},
    {"getBossCameraWeight", "0"},
    {"addCombatTarget", "none"},
    {"setIsEnableBossCameraCollision", "none"},
};
// Only the counts are compared, so a fallback row that is renamed or reordered out of step with
// kFunctions still passes this check.
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

// Writes the row count, 11 here, through count and returns the file-local array, which lives for
// the whole program.
const hxScriptFallback* hxScriptGameCameraBlenderFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

// Builds the binder on the host from the class description above; this is the factory that the
// engine class table's GameCameraBlender row calls.
hxScriptClass* hxScriptBindGameCameraBlenderCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kBlender);
}
