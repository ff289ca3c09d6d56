/*
 * Wires the camera library into engine start-up. registerComponents gives the entity manager a
 * constructor for each of the three camera component types. When the manager reaches a world
 * manager, it also gives that manager the level overrides aimed at those types.
 * registerWorldSystems gives each world's system table the camera blender operations and the hook
 * that turns a sequence's target component into the camera it drives.
 */
#include "engine/camera/camera_module.h"

#include "engine/camera/camera_blender.h"
#include "engine/camera/camera_component.h"
#include "engine/camera/camera_follow_controller.h"
#include "engine/camera/camera_rail.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/level.h"
#include "engine/framework/world_manager.h"

namespace {

void registerComponents(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeCamera, hxConstructComponent<hxGameEntityComponentCamera>);
  manager->registerComponentType(TypeCameraFollowController,
                                 hxConstructComponent<hxGameEntityComponentCameraFollowController>);
  manager->registerComponentType(TypeCameraRail, hxConstructComponent<hxGameEntityComponentCameraRail>);
  hxGameWorldManager* worlds = manager->engineSystems ? manager->engineSystems->worldManager : nullptr;
  // Without engine systems or a world manager, the component types stay registered but no level
  // override can reach them.
  if (!worlds) return;
  worlds->registerComponentOverride(OverrideCameraPerspective, TypeCamera, hxCameraOverridePerspective);
  worlds->registerComponentOverride(OverrideCameraToneMap, TypeCamera, hxCameraOverrideToneMap);
  worlds->registerComponentOverride(OverridePointList, TypeCameraRail, hxCameraRailOverridePointList);
  worlds->registerComponentOverride(OverrideCameraClip, TypeCameraRail, hxCameraRailOverrideClip);
}

// The camera a sequence's camera channels and events drive.
hxGfxCamera* sequenceCamera(hxGameEntityComponent* component) {
  // The cast is unchecked, so the component handed in must be a Camera component.
  return static_cast<hxGameEntityComponentCamera*>(component)->getCamera();
}

void registerWorldSystems(hxWorldSystemTable* table) {
  table->cameraBlender = &hxCameraBlenderWorldOps;
  table->sequenceTargets.camera = sequenceCamera;
}

}  // namespace

// Only the world-system and component hooks are filled; the other three entries are null.
const hxEngineModule hxCameraModule = {"camera", nullptr, nullptr, registerWorldSystems, registerComponents, nullptr};
