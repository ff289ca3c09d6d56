// The IK module: it starts nothing of its own and registers the foot and hand IK component
// types (FootIK, HandIK) with the entity manager. The shell lists it behind the physics library,
// whose ray queries the foot IK uses.
#pragma once
#include "engine/core/engine_module.h"

extern const hxEngineModule hxAnimIKModule;
