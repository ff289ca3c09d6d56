/*
 * Declares the IK engine module, whose only non-null entry, registerComponents, registers the foot
 * and hand IK component types with their construct functions.
 */
#include "engine/anim/ik/anim_ik_module.h"

#include "engine/anim/ik/hand_ik_component.h"
#include "engine/framework/entity_manager.h"

namespace {

void registerComponents(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeFootIK, hxConstructComponent<hxGameEntityComponentFootIK>);
  manager->registerComponentType(TypeHandIK, hxConstructComponent<hxGameEntityComponentHandIK>);
}

}  // namespace

const hxEngineModule hxAnimIKModule = {"anim ik", nullptr, nullptr, nullptr, registerComponents, nullptr};
