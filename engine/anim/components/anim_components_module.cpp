/*
 * Builds the engine module record for the animation components. Its component step binds the four
 * component type ids of this folder to their constructors. Its world step points each world's
 * sequence slot at the sequence player's operation table. The three remaining slots of the record
 * are null.
 */
#include "engine/anim/components/anim_components_module.h"

#include "engine/anim/components/anim_layers_component.h"
#include "engine/anim/components/root_motion_component.h"
#include "engine/anim/components/sequence_player.h"
#include "engine/anim/components/skeletal_mesh_component.h"
#include "engine/framework/entity_manager.h"

namespace {

// Each type id gets its own constructor. The two root-motion ids map to two different component
// classes.
void registerComponents(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeAnimLayers, hxConstructComponent<hxGameEntityComponentAnimLayers>);
  manager->registerComponentType(TypeAnimRootMotion, hxConstructComponent<hxGameEntityComponentAnimRootMotion>);
  manager->registerComponentType(TypeAnimTreeRootMotion,
                                 hxConstructComponent<hxGameEntityComponentAnimTreeRootMotion>);
  manager->registerComponentType(TypeSkeletalMesh, hxConstructComponent<hxGameEntityComponentSkeletalMesh>);
}

// Every world gets a sequence player.
void registerWorldSystems(hxWorldSystemTable* table) { table->sequences = &hxSequencePlayerWorldOps; }

}  // namespace

const hxEngineModule hxAnimComponentsModule = {"anim components", nullptr, nullptr, registerWorldSystems, registerComponents,
                                               nullptr};
