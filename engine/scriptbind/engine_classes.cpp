/*
 * Binds the engine's script classes by walking a fixed table of name and binder-factory rows. Each
 * factory builds a binder on the host, and the binder is then registered; a failure at either step
 * is skipped so that later rows still bind. The Game row differs from the rest: its factory comes
 * from the shell through hxScriptBindSetGameFactory and is kept in a file-local pointer that is
 * read only during the walk. hxScriptBindInstallEngineClasses hooks the walk into the host, so the
 * needed order is: set the Game factory, install, then let the host register its engine classes.
 */
#include "engine/scriptbind/engine_classes.h"

#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"

// Each binder factory is defined in its own class file and only declared here so that the table
// can take its address; a declared factory with no definition anywhere fails at link time rather
// than at start-up.
hxScriptClass* hxScriptBindAnimTreeNodeAdditiveCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAnimTreeNodeClipPlayerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAnimTreeNodeDirectionalBlendCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAnimTreeNodeLerpCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAnimLayersInstanceCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAnimStatesInstanceCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAnimTreeInstanceCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentAnimLayersCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentLocatorCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentSkeletalMeshCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentAnimRootMotionCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentFootIKCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentHandIKCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameStateCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityManagerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentGameEntityInfoCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentScriptCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameWorldSaveLoaderEntryCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEventManagerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAiBehaviorTreeNodeCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAiBehaviorTreeBlackboardCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentBehaviorTreeCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindDebugDrawerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindBitOp32Create(hxScriptEngine* host);
hxScriptClass* hxScriptBindMathsCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindScriptEngineCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindTimerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindPhysicsImplCollisionObjectCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindPhysicsImplCollisionShapeCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindPhysicsImplRigidBodyCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindPhysicsCollisionFilterCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindPhysicsTriggerRegionCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindPhysicsRigidBodyCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindPhysicsCharacterCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindPhysicsCollisionShapeCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentPhysicsCharacterCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentPhysicsCollisionShapeCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentPhysicsTriggerRegionCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentPhysicsRigidBodyCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentPhysicsVehicleCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindInputSystemCreate(hxScriptEngine* host);
// Defined in file_system.cpp: a table class with the drive functions, placed after the drive
// priority and access constants.
hxScriptClass* hxScriptBindFileSystemCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGfxCameraCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEngineSystemsCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameStateManagerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameLevelCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameWorldCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameWorldManagerCreate(hxScriptEngine* host);
// Defined in distribution_manager.cpp: a table class whose only function is unlockAchievement.
hxScriptClass* hxScriptBindDistributionManagerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGfxEngineCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGfxRenderLayerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentMeshCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentOffsetedMeshCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentLightCreate(hxScriptEngine* host);
// Defined in game_camera_blender.cpp: a table class of eleven blender functions with no constants.
hxScriptClass* hxScriptBindGameCameraBlenderCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentCameraCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentCameraRailCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindUIGroupCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindUILayerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindUIItemButtonCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindUIItemAnalogStickCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindAudioEmitterCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentAudioEmitterInfoCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentAudioEmitterCreate(hxScriptEngine* host);
// Defined in font_manager.cpp: a table class with five text-batch functions, placed after the
// three alignment constants.
hxScriptClass* hxScriptBindFontManagerCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindParticleEffectCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentParticleEffectInfoCreate(hxScriptEngine* host);
hxScriptClass* hxScriptBindGameEntityComponentParticleEffectCreate(hxScriptEngine* host);

namespace {

// Null until hxScriptBindSetGameFactory stores the shell's factory. createGame reads it each time
// the table is walked, so a factory set after a host has walked the table does not change that
// host. While it is null, the Game row yields no binder and therefore no class.
hxScriptBinderFactory gGameFactory = nullptr;

// Row "Game": whatever the shell handed over.
hxScriptClass* createGame(hxScriptEngine* host) { return gGameFactory ? gGameFactory(host) : nullptr; }

}  // namespace

// Rows are never reordered: a class issue fills its own row's factory.
const hxScriptEngineClass hxScriptEngineClasses[hxScriptEngineClassCount] = {
    {"AnimTreeNodeAdditive", hxScriptBindAnimTreeNodeAdditiveCreate},
    {"AnimTreeNodeClipPlayer", hxScriptBindAnimTreeNodeClipPlayerCreate},
    {"AnimTreeNodeDirectionalBlend", hxScriptBindAnimTreeNodeDirectionalBlendCreate},
    {"AnimTreeNodeLerp", hxScriptBindAnimTreeNodeLerpCreate},
    {"AnimLayersInstance", hxScriptBindAnimLayersInstanceCreate},
    {"AnimStatesInstance", hxScriptBindAnimStatesInstanceCreate},
    {"AnimTreeInstance", hxScriptBindAnimTreeInstanceCreate},
    {"DebugDrawer", hxScriptBindDebugDrawerCreate},
    {"FileSystem", hxScriptBindFileSystemCreate},
    {"FontManager", hxScriptBindFontManagerCreate},
    {"GameEntityComponentAnimLayers", hxScriptBindGameEntityComponentAnimLayersCreate},
    {"GameEntityComponentLight", hxScriptBindGameEntityComponentLightCreate},
    {"GameEntityComponentPhysicsCharacter", hxScriptBindGameEntityComponentPhysicsCharacterCreate},
    {"GameEntityComponentPhysicsCollisionShape", hxScriptBindGameEntityComponentPhysicsCollisionShapeCreate},
    {"GameEntityComponentSkeletalMesh", hxScriptBindGameEntityComponentSkeletalMeshCreate},
    {"GameEntityComponentOffsetedMesh", hxScriptBindGameEntityComponentOffsetedMeshCreate},
    {"GameEntityComponentAnimRootMotion", hxScriptBindGameEntityComponentAnimRootMotionCreate},
    {"GameEntityComponentCamera", hxScriptBindGameEntityComponentCameraCreate},
    {"GameEntityComponentFootIK", hxScriptBindGameEntityComponentFootIKCreate},
    {"GameEntityComponentLocator", hxScriptBindGameEntityComponentLocatorCreate},
    {"GameEntityComponentPhysicsTriggerRegion", hxScriptBindGameEntityComponentPhysicsTriggerRegionCreate},
    {"GameEntityComponentPhysicsRigidBody", hxScriptBindGameEntityComponentPhysicsRigidBodyCreate},
    {"GameEntityComponentScript", hxScriptBindGameEntityComponentScriptCreate},
    {"GameEntityComponentBehaviorTree", hxScriptBindGameEntityComponentBehaviorTreeCreate},
    {"GameEntityComponentCameraRail", hxScriptBindGameEntityComponentCameraRailCreate},
    {"GameEntityComponentParticleEffectInfo", hxScriptBindGameEntityComponentParticleEffectInfoCreate},
    {"GameEntityComponentGameEntityInfo", hxScriptBindGameEntityComponentGameEntityInfoCreate},
    {"GameEntityComponentMesh", hxScriptBindGameEntityComponentMeshCreate},
    {"GameEntityComponentHandIK", hxScriptBindGameEntityComponentHandIKCreate},
    {"GameEntityComponentPhysicsVehicle", hxScriptBindGameEntityComponentPhysicsVehicleCreate},
    {"GameEntityComponentAudioEmitterInfo", hxScriptBindGameEntityComponentAudioEmitterInfoCreate},
    {"GameEntityComponentAudioEmitter", hxScriptBindGameEntityComponentAudioEmitterCreate},
    {"GameWorldSaveLoaderEntry", hxScriptBindGameWorldSaveLoaderEntryCreate},
    {"GameEntityComponentParticleEffect", hxScriptBindGameEntityComponentParticleEffectCreate},
    {"Game", createGame},
    {"GameEngineSystems", hxScriptBindGameEngineSystemsCreate},
    {"GameEntityComponent", hxScriptBindGameEntityComponentCreate},
    {"GameEntityManager", hxScriptBindGameEntityManagerCreate},
    {"GameState", hxScriptBindGameStateCreate},
    {"GameStateManager", hxScriptBindGameStateManagerCreate},
    {"GameLevel", hxScriptBindGameLevelCreate},
    {"GameWorld", hxScriptBindGameWorldCreate},
    {"GameWorldManager", hxScriptBindGameWorldManagerCreate},
    {"GameEntity", hxScriptBindGameEntityCreate},
    {"GameEventManager", hxScriptBindGameEventManagerCreate},
    {"GameCameraBlender", hxScriptBindGameCameraBlenderCreate},
    {"GfxCamera", hxScriptBindGfxCameraCreate},
    {"GfxEngine", hxScriptBindGfxEngineCreate},
    {"GfxRenderLayer", hxScriptBindGfxRenderLayerCreate},
    {"InputSystem", hxScriptBindInputSystemCreate},
    {"BitOp32", hxScriptBindBitOp32Create},
    {"Maths", hxScriptBindMathsCreate},
    {"ScriptEngine", hxScriptBindScriptEngineCreate},
    {"PhysicsImplCollisionObject", hxScriptBindPhysicsImplCollisionObjectCreate},
    {"PhysicsImplCollisionShape", hxScriptBindPhysicsImplCollisionShapeCreate},
    {"PhysicsImplRigidBody", hxScriptBindPhysicsImplRigidBodyCreate},
    {"PhysicsCollisionFilter", hxScriptBindPhysicsCollisionFilterCreate},
    {"PhysicsTriggerRegion", hxScriptBindPhysicsTriggerRegionCreate},
    {"PhysicsRigidBody", hxScriptBindPhysicsRigidBodyCreate},
    {"PhysicsCharacter", hxScriptBindPhysicsCharacterCreate},
    {"PhysicsCollisionShape", hxScriptBindPhysicsCollisionShapeCreate},
    {"ParticleEffect", hxScriptBindParticleEffectCreate},
    {"Timer", hxScriptBindTimerCreate},
    {"UILayer", hxScriptBindUILayerCreate},
    {"UIGroup", hxScriptBindUIGroupCreate},
    {"UIItemAnalogStick", hxScriptBindUIItemAnalogStickCreate},
    {"UIItemButton", hxScriptBindUIItemButtonCreate},
    {"AiBehaviorTreeBlackboard", hxScriptBindAiBehaviorTreeBlackboardCreate},
    {"AiBehaviorTreeNode", hxScriptBindAiBehaviorTreeNodeCreate},
    {"AudioEmitter", hxScriptBindAudioEmitterCreate},
    {"DistributionManager", hxScriptBindDistributionManagerCreate},
};

// Stores the pointer without any check. Passing null clears it, so the next walk skips the Game
// row again, and a second call keeps only the later factory.
void hxScriptBindSetGameFactory(hxScriptBinderFactory factory) { gGameFactory = factory; }

// Tries each row on its own: no failure stops the loop and nothing is returned, so a caller learns
// of a missing class only from the log.
void hxScriptBindEngineClasses(hxScriptEngine* host) {
  // Array order is registration order, and hxScriptEngineClassCount sizes the array; with fewer
  // initialisers than that count, the trailing rows would be zeroed, with a null name and a null
  // factory.
  for (const hxScriptEngineClass& row : hxScriptEngineClasses) {
    // Every row in this table names a function, so this guard applies only to a zeroed row such as
    // the ones described above.
    if (!row.factory) continue;
    // For the Game row this calls createGame, which forwards to the shell's factory or gives null
    // when none was handed over.
    hxScriptClass* binder = row.factory(host);
    if (!binder) continue;  // not handed over, or out of memory (logged)
    // A refused binder is logged by its row's name, for example "script: the class Timer is not
    // registered", and the walk goes on to the next row.
    if (!hxScriptRegisterBinder(host, binder)) hxLogStub("script: the class %s is not registered\n", row.name);
  }
}

// Stores the walker in hxScriptEngine's static engineClassInstaller hook instead of running it;
// binding happens later, when the host calls the hook with itself. This call and
// hxScriptBindSetGameFactory must both come before that point.
void hxScriptBindInstallEngineClasses() { hxScriptEngine::engineClassInstaller = hxScriptBindEngineClasses; }
