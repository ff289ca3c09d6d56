// The host's scoped value pools: 4,096 scratch vectors and 4,096 scratch matrices, each inside
// the binder of its script class (the classes themselves are bound by the binding library).
// A vector or matrix result takes the next entry and crosses into Lua as a light userdata; the
// binders' per-frame update empties the pools, and scripts empty them earlier with scopes.
// Used by the thread that runs Lua; the counts take no locks.
#pragma once
#include <cstdint>

#include "engine/core/math.h"
#include "engine/script/script_class.h"

constexpr int64_t hxScriptPoolSize = 4096;

struct hxScriptBindVector3 final : hxScriptClass {
  Vector3 entries[hxScriptPoolSize];
  int64_t count = 0;  // entries handed out since the last reset or scope end

  void bind(hxScriptEngine* owner) override;
  void release() override;
  void update(float dt) override;
};

struct hxScriptBindMatrix4x4 final : hxScriptClass {
  alignas(16) Matrix4x4 entries[hxScriptPoolSize];  // the first entry on a 16-byte boundary
  int64_t count = 0;

  void bind(hxScriptEngine* owner) override;
  void release() override;
  void update(float dt) override;
};

// The next entry for native code outside a Lua call (the Script component handing matrices to
// scripts): null, logged, when the pool is full or the host has none. Never raises a Lua error.
Vector3* hxScriptTakeVector3(hxScriptEngine* host);
Matrix4x4* hxScriptTakeMatrix4x4(hxScriptEngine* host);
