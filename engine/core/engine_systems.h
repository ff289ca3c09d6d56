// hxGameEngineSystems: the one record through which every game state, world, component and
// system reaches the others. It holds a pointer to each engine system in start-up order; the
// game object owns the systems themselves and fills the record during engine start-up, so each
// system can be built and tested alone with only the members it needs set. A member stays null
// while its system is absent. It sits in core, below every library, so that each library's
// module sets its own member. Read by any thread; written only during start-up and shutdown.
#pragma once

struct hxThreadTable;
struct hxJobSystem;
struct hxFileSystem;
struct hxLinePointsCache;
struct hxInputSystem;
struct hxGfxEngine;
struct hxAnimEngine;
struct hxPhysicsEngine;
struct hxParticleEffectManager;
struct hxAudioManager;
struct hxAiBehaviorTreeManager;
struct hxScriptEngine;
struct hxFontManager;
struct hxMenuManager;
struct hxUIContext;
struct hxComponentFactoryChain;
struct hxDistributionSteamPlayerStat;
struct hxDebugDrawer;
struct hxGameEntityManager;
struct hxGameWorldManager;
struct hxLevelResourceCache;
struct hxGameStateManager;
struct hxGameWorldSaveLoader;
class hxGame;
struct hxHeap;
struct hxWorldSystemTable;

struct hxGameEngineSystems {
  hxThreadTable* threadTable;
  hxJobSystem* jobSystem;
  hxFileSystem* fileSystem;  // begins with its locked heap
  hxLinePointsCache* linePointsCache;
  hxInputSystem* inputSystem;  // the engine's input; each world keeps its own copy
  hxGfxEngine* gfxEngine;
  hxAnimEngine* animEngine;
  hxPhysicsEngine* physicsEngine;
  hxParticleEffectManager* particleEffectManager;
  hxAudioManager* audioManager;
  hxAiBehaviorTreeManager* behaviorTreeManager;
  hxScriptEngine* scriptEngine;
  hxFontManager* fontManager;
  hxMenuManager* menuManager;
  hxUIContext* uiContext;  // the second 2D drawing context
  hxComponentFactoryChain* componentFactoryChain;
  hxDistributionSteamPlayerStat* distributionManager;
  hxDebugDrawer* debugDrawer2D;
  hxDebugDrawer* debugDrawer3D;
  hxGameEntityManager* entityManager;
  hxGameWorldManager* worldManager;
  hxLevelResourceCache* levelResourceCache;
  hxGameStateManager* gameStateManager;
  hxGameWorldSaveLoader* saveLoader;
  hxGame* game;
  hxHeap* gameHeap;
  const hxWorldSystemTable* worldSystems;  // how worlds reach their per-world systems
};
