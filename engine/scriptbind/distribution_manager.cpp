// DistributionManager: achievements. unlockAchievement is the distribution manager's own: once
// per registered index, through the Steam stand-in, owing a store when Steam has not reported
// the achievement; an index past the registered ones is refused (logged) and a null manager does
// nothing (logged). Used by the thread that runs Lua.
#include "engine/core/steam_player_stat.h"
#include "engine/scriptbind/binding.h"

namespace {

void unlockAchievement(hxScriptUserData object, uint32_t index) {
  auto* manager = hxScriptNativeObject<hxDistributionSteamPlayerStat>(object, "DistributionManager",
                                                                      "unlockAchievement", "a distribution manager");
  if (manager) hxDistributionSteamPlayerStat::unlockAchievement(manager, index);
}

const hxScriptFunction kFunctions[] = {
    {"unlockAchievement", hxScriptFn<unlockAchievement>},
};
const hxScriptClassDesc kClass = hxScriptClassOf("DistributionManager", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindDistributionManagerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kClass);
}
