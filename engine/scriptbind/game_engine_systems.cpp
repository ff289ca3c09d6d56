// GameEngineSystems: the entry point from which scripts reach every engine system. The game holds
// the systems and the record points at them, so each getter answers the record's pointer; a
// system that is absent answers a null light userdata, as does a null record (logged). Used by
// the thread that runs Lua.
#include "engine/core/engine_systems.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

// The getter of one member of the record.
template <auto Member>
void* member(hxScriptUserData object) {
  auto* systems = hxScriptNativeObject<hxGameEngineSystems>(object, "GameEngineSystems", "get", "an engine-systems record");
  return systems ? static_cast<void*>(systems->*Member) : nullptr;
}
#define HX_GETTER(name, field) {name, hxScriptFn<member<&hxGameEngineSystems::field>>}

const hxScriptFunction kFunctions[] = {
    HX_GETTER("getFileSystem", fileSystem),
    HX_GETTER("getInputSystem", inputSystem),
    HX_GETTER("getGfxEngine", gfxEngine),
    HX_GETTER("getAnimEngine", animEngine),
    HX_GETTER("getPhysicsEngine", physicsEngine),
    HX_GETTER("getScriptEngine", scriptEngine),
    HX_GETTER("getFontManager", fontManager),
    HX_GETTER("getMenuManager", menuManager),
    HX_GETTER("getDebugDrawer2D", debugDrawer2D),
    HX_GETTER("getDebugDrawer3D", debugDrawer3D),
    HX_GETTER("getGameEntityManager", entityManager),
    HX_GETTER("getGameWorldManager", worldManager),
    HX_GETTER("getGameStateManager", gameStateManager),
    HX_GETTER("getGame", game),
    HX_GETTER("getGameWorldSaveLoader", saveLoader),
    HX_GETTER("getDistributionManager", distributionManager),
};
#undef HX_GETTER
const hxScriptClassDesc kClass = hxScriptClassOf("GameEngineSystems", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindGameEngineSystemsCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kClass);
}
