// Entities destroyed (or removed) from inside a component call, in every phase the world runs:
// the loops must neither touch the freed components (AddressSanitizer builds check that) nor
// skip or repeat a live entity. Each destruction is followed by the creation of an entity that
// takes the freed slot, as a script that replaces an enemy would: a loop that kept the stale
// pointer would call that newcomer, which is in no world.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/framework/world_fixture.h"

namespace {

enum class Victim { Itself, SiblingAhead, SiblingBehind, ItselfRemoved };

struct DestroyCase {
  const char* phase;  // the recording component's name for the operation
  Victim victim;
  bool variable;      // one variable step per frame instead of fixed steps
};

std::string caseName(const testing::TestParamInfo<DestroyCase>& info) {
  const char* victims[] = {"Itself", "SiblingAhead", "SiblingBehind", "ItselfRemoved"};
  std::string phase = info.param.phase;
  phase[0] = static_cast<char>(phase[0] - 'a' + 'A');
  return phase + victims[static_cast<int>(info.param.victim)] + (info.param.variable ? "Variable" : "Fixed");
}

std::vector<DestroyCase> allCases() {
  const char* stepPhases[] = {"preUpdate",         "preAnimUpdate",     "postAnimUpdate", "prePhysicsUpdate",
                              "postPhysicsUpdate", "setWorldTransform", "postUpdate"};
  const char* interpolatedPhases[] = {"preInterpolatedAnimUpdate", "postInterpolatedAnimUpdate",
                                      "preInterpolatedPhysicsUpdate", "postInterpolatedPhysicsUpdate"};
  std::vector<DestroyCase> cases;
  for (Victim victim : {Victim::Itself, Victim::SiblingAhead, Victim::SiblingBehind, Victim::ItselfRemoved}) {
    for (const char* phase : stepPhases) {
      cases.push_back({phase, victim, false});
      cases.push_back({phase, victim, true});
    }
    for (const char* phase : interpolatedPhases) cases.push_back({phase, victim, false});
  }
  return cases;
}

// A root with five children e0..e4 hanging from its joint, so propagation gives every child
// setWorldTransform as well; each child has two components, "eNa" and "eNb". e2's first
// component destroys (or removes) the victim the first time it runs the case's phase.
class DestroyDuringPhaseTest : public WorldFixture, public testing::WithParamInterface<DestroyCase> {
 public:
  void SetUp() override {
    WorldFixture::SetUp();
    if (GetParam().variable) world->maxSteps = 0;
    hxGameEntity* root = makeSkeleton("root", {"j"});
    addRecording(root, "root");
    for (int i = 0; i < 5; ++i) {
      const std::string name = "e" + std::to_string(i);
      hxGameEntity* child = makeSkeleton(name.c_str(), {"j"});
      addRecording(child, (name + "a").c_str());
      addRecording(child, (name + "b").c_str());
      ASSERT_TRUE(root->attachChild("j", child, hxMatrix4x4Identity()));
      children.push_back(child);
    }
    ASSERT_TRUE(world->addEntityImmediate(root, hxMatrix4x4Identity()));
    frame(0.02);  // the world starts
    journal.clear();
    frame(0.02);
    baseline = journal;  // a frame in which nobody is destroyed
    journal.clear();
  }

  // Takes victim out of the world, or destroys it and lets a newcomer take its slot.
  void strike(hxGameEntity* victim, bool remove) {
    if (remove) {
      world->removeEntityImmediate(victim);
      return;
    }
    manager->destroyEntity(victim->handle);
    hxGameEntity* newcomer = make("fresh");
    EXPECT_EQ(newcomer, victim) << "the newcomer takes the freed slot";
    addRecording(newcomer, "fresh");
  }

 protected:
  // How often the component named name received the case's phase.
  int64_t received(const std::vector<std::string>& entries, const std::string& name) const {
    return std::count(entries.begin(), entries.end(), name + "." + GetParam().phase);
  }

  std::vector<hxGameEntity*> children;
  std::vector<std::string> baseline;
};

TEST_P(DestroyDuringPhaseTest, EveryOtherEntityReceivesThePhaseAsOftenAsUsual) {
  const DestroyCase& c = GetParam();
  const int victimIndex = c.victim == Victim::SiblingAhead ? 4 : c.victim == Victim::SiblingBehind ? 0 : 2;
  hxGameEntity* victim = children[victimIndex];
  const uint32_t victimHandle = victim->handle;
  struct Context {
    DestroyDuringPhaseTest* test;
    hxGameEntity* victim;
    bool remove;
  } context{this, victim, c.victim == Victim::ItselfRemoved};
  auto* killer = static_cast<RecordingComponent*>(children[2]->components[0]);
  killer->actionAt = c.phase;
  killer->actionUser = &context;
  killer->action = [](RecordingComponent* self, void* user) {
    self->action = nullptr;  // before the destruction, which may free self
    const Context& context = *static_cast<Context*>(user);
    context.test->strike(context.victim, context.remove);
  };

  frame(0.02);
  if (c.victim == Victim::ItselfRemoved) {
    ASSERT_EQ(victim->getWorld(), nullptr);
  } else {
    ASSERT_EQ(manager->getEntity(victimHandle), nullptr);
  }
  const std::vector<std::string> newcomer = entries("fresh.");
  if (c.victim != Victim::ItselfRemoved) {
    EXPECT_EQ(newcomer, (std::vector<std::string>{"fresh.addToGameEntity"})) << "the newcomer is in no world";
  }
  const int64_t usual = received(baseline, "e1a");
  ASSERT_GT(usual, 0) << "the case's phase runs in a frame";
  EXPECT_EQ(received(journal, "root"), received(baseline, "root"));
  for (int i = 0; i < 5; ++i) {
    if (i == victimIndex) continue;
    for (const char* part : {"a", "b"}) {
      const std::string name = "e" + std::to_string(i) + part;
      EXPECT_EQ(received(journal, name), usual) << name;
    }
  }
  // The victim received the phase only before its destruction: the killer's own call, or the
  // first pass of a sibling the loop had already visited.
  const std::string victimName = "e" + std::to_string(victimIndex);
  const int64_t before = c.victim == Victim::SiblingAhead ? 0 : 1;
  EXPECT_EQ(received(journal, victimName + "a"), before);
  EXPECT_EQ(received(journal, victimName + "b"), c.victim == Victim::SiblingBehind ? 1 : 0);

  // The world goes on with the others, each of them in its list once.
  EXPECT_EQ(world->dynamicEntities.size, 5u);
  for (hxGameEntity* entity : world->dynamicEntities) {
    EXPECT_NE(entity, victim);
    EXPECT_EQ(std::count(world->dynamicEntities.begin(), world->dynamicEntities.end(), entity), 1);
  }
  journal.clear();
  frame(0.02);
  EXPECT_EQ(received(journal, "e1a"), usual);
}

INSTANTIATE_TEST_SUITE_P(AllPhases, DestroyDuringPhaseTest, testing::ValuesIn(allCases()), caseName);

}  // namespace
