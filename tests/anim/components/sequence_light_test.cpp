// A sequence's light-colour channels reaching a real Light component's record through the
// target the render scene's module registers.
#include <gtest/gtest.h>

#include "engine/render/light.h"
#include "engine/render/scene/components/light_components.h"
#include "engine/render/scene/scene_module.h"
#include "tests/anim/components/sequence_fixture.h"

namespace {

class SequenceLight : public SequenceWorld {};

TEST_F(SequenceLight, ColourChannelsWriteTheLightRecord) {
  hxWorldSystemTable scene{};
  hxRenderSceneModule.registerWorldSystems(&scene);
  ownTable.sequenceTargets.setLightColour = scene.sequenceTargets.setLightColour;
  manager->registerComponentType(TypeLight, hxConstructComponent<hxGameEntityComponentLight>);
  hxGameEntity* entity = make("lamp");
  auto* lamp = static_cast<hxGameEntityComponentLight*>(manager->createComponent(TypeLight, 7));
  ASSERT_NE(lamp, nullptr);
  // No graphics engine here: the test owns the record, of a kind the fake scene never sees.
  hxLight record{};
  record.kind = 1;
  lamp->light = &record;
  entity->addComponent(lamp);
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));

  SeqBuilder b;
  b.channel("lamp", ChannelLightColorR, 0.25f, 1, 0.25f, KeyStep, 7);
  b.channel("lamp", ChannelLightColorB, 0.75f, 1, 0.75f, KeyStep, 7);
  b.channel("lamp", ChannelLightColorG, 0.5f, 1, 0.5f, KeyStep, 99);  // no component of that tag
  add("glow", b.file);
  player->playSequence("glow", world, 0);
  player->update(world, 0.1f);
  EXPECT_EQ(record.color[0], 0.25f);
  EXPECT_EQ(record.color[1], 0.0f);
  EXPECT_EQ(record.color[2], 0.75f);
  ASSERT_TRUE(world->removeEntityImmediate(entity));
  lamp->light = nullptr;
}

}  // namespace
