/*
 * Hands out Vector3 and Matrix4x4 slots from the host's fixed-size pools by bumping each pool's
 * count; a missing host or a full pool logs and gives null.
 */
#include "engine/script/value_pools.h"

#include "engine/core/log.h"
#include "engine/script/script_engine.h"

namespace {

template <typename Pool>
auto* take(Pool* pool, const char* what) {
  // No slot is returned here, so count only grows.
  if (!pool || pool->count >= hxScriptPoolSize) {
    hxLogStub("script: the %s pool is full (%lld entries); the value is dropped\n", what,
              static_cast<long long>(hxScriptPoolSize));
    return static_cast<decltype(&pool->entries[0])>(nullptr);
  }
  return &pool->entries[pool->count++];
}

}  // namespace

Vector3* hxScriptTakeVector3(hxScriptEngine* host) { return take(host ? host->vector3 : nullptr, "Vector3"); }

Matrix4x4* hxScriptTakeMatrix4x4(hxScriptEngine* host) {
  return take(host ? host->matrix4x4 : nullptr, "Matrix4x4");
}
