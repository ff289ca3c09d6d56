// The registry kind (engine/core/script_registry.h) of each native type a script binding takes
// as an object: the binding adapter resolves a T* argument only when it is registered with
// hxScriptKindOf<T>. A type without a row here cannot be a binding's object argument; an address
// a binding only stores or compares is taken as void*. Derived types resolve by their base's
// kind (every component is a component, a rigid body a collision object), and the binding checks
// the derived kind as its second step.
#pragma once
#include "engine/core/script_registry.h"

template <typename T>
struct hxScriptKindOf {
  static constexpr bool known = false;
};

#define HX_SCRIPT_KIND(type, kind)                            \
  type;                                                       \
  template <>                                                 \
  struct hxScriptKindOf<type> {                               \
    static constexpr bool known = true;                       \
    static constexpr hxScriptKind value = hxScriptKind##kind; \
  }

struct HX_SCRIPT_KIND(hxGameWorld, World);
struct HX_SCRIPT_KIND(hxGameWorldManager, WorldManager);
struct HX_SCRIPT_KIND(hxGameLevel, Level);
struct HX_SCRIPT_KIND(hxGameEntityManager, EntityManager);
struct HX_SCRIPT_KIND(hxGameEngineSystems, EngineSystems);
struct HX_SCRIPT_KIND(hxGameEventManager, EventManager);
struct HX_SCRIPT_KIND(hxGameWorldSaveLoader, SaveLoader);
struct HX_SCRIPT_KIND(hxGameWorldSaveLoaderEntry, SaveRecord);
struct HX_SCRIPT_KIND(hxGameStateManager, StateManager);
class HX_SCRIPT_KIND(hxGameState, State);
class HX_SCRIPT_KIND(hxGame, Game);
struct HX_SCRIPT_KIND(hxTimer, Timer);
struct HX_SCRIPT_KIND(hxInputSystem, InputSystem);
struct HX_SCRIPT_KIND(hxFileSystem, FileSystem);
struct HX_SCRIPT_KIND(hxFileDrive, FileDrive);
struct HX_SCRIPT_KIND(hxGameEntityComponent, Component);
struct HX_SCRIPT_KIND(hxAnimLayersInstance, AnimLayers);
struct HX_SCRIPT_KIND(hxAnimStatesInstance, AnimStates);
struct HX_SCRIPT_KIND(hxAnimTreeInstance, AnimTree);
struct HX_SCRIPT_KIND(hxAnimTreeNode, AnimNode);
// A node's instance data inside a tree instance (its record begins with its node).
struct HX_SCRIPT_KIND(hxAnimNodeInstance, AnimNodeData);
class HX_SCRIPT_KIND(hxPhysicsObject, PhysicsObject);
class HX_SCRIPT_KIND(btCollisionObject, CollisionObject);
class HX_SCRIPT_KIND(hxPhysicsImplRigidBody, CollisionObject);
class HX_SCRIPT_KIND(btCollisionShape, CollisionShape);
struct HX_SCRIPT_KIND(hxGameCameraBlender, CameraBlender);
struct HX_SCRIPT_KIND(hxGfxCamera, Camera);
struct HX_SCRIPT_KIND(hxGfxEngine, GfxEngine);
struct HX_SCRIPT_KIND(hxRenderer, Renderer);
struct HX_SCRIPT_KIND(hxGfxRenderLayer, RenderLayer);
struct HX_SCRIPT_KIND(hxRenderView, RenderView);
struct HX_SCRIPT_KIND(hxRenderScene, RenderScene);
struct HX_SCRIPT_KIND(hxSwapChain, SwapChain);
class HX_SCRIPT_KIND(hxGpuObject, DeviceObject);
struct HX_SCRIPT_KIND(hxFontManager, FontManager);
struct HX_SCRIPT_KIND(hxUIItem, UIItem);
struct HX_SCRIPT_KIND(hxUIGroup, UIGroup);
struct HX_SCRIPT_KIND(hxUILayer, UILayer);
struct HX_SCRIPT_KIND(hxAudioEmitter, AudioEmitter);
struct HX_SCRIPT_KIND(hxParticleEffect, ParticleEffect);
struct HX_SCRIPT_KIND(hxAiBehaviorTreeBlackboard, Blackboard);
struct HX_SCRIPT_KIND(hxDistributionSteamPlayerStat, DistributionManager);
struct HX_SCRIPT_KIND(hxPointList, PointList);

#undef HX_SCRIPT_KIND
