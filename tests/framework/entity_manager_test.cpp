/*
 * Drives the entity manager through EntityFixture's make and recording components, which append
 * each call they receive to the fixture's journal. The tests cover how handles encode slots, the
 * order in which freed slots are reused, the pool limit, and how destroyEntity tears down a tree
 * of attached entities. They also cover a destroy requested from inside a destroy, where
 * createComponent gets its components, and event delivery through the dispatcher queued on an
 * event manager. DestroyOrder reaches the re-entrant paths by having a component call
 * destroyEntity from inside a chosen operation.
 */
#include "engine/framework/entity_manager.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/core/fourcc.h"
#include "engine/framework/event_manager.h"
#include "tests/framework/entity_fixture.h"

namespace {

// Makes a recording component destroy an entity from inside one of its operations.
struct DestroyOrder {
  hxGameEntityManager* manager;
  uint32_t handle;

  // The callback gets this object back through actionUser as a raw pointer, so the DestroyOrder
  // has to stay alive for as long as the armed component can still run that operation.
  void arm(RecordingComponent* component, const char* operation) {
    component->actionAt = operation;
    component->action = [](RecordingComponent*, void* user) {
      auto* order = static_cast<DestroyOrder*>(user);
      order->manager->destroyEntity(order->handle);
    };
    component->actionUser = this;
  }
};

class EntityManagerTest : public EntityFixture {
 protected:
  // attachChild hangs children from a named joint, so the entity gets one high-level joint called
  // "hand"; the joint index written to out is not used.
  hxGameEntity* makeParentWithJoint(const char* name) {
    hxGameEntity* entity = make(name);
    const char* joints[] = {"hand"};
    uint16_t out[1];
    entity->addJoints(LODHigh, 1, joints, nullptr, out);
    return entity;
  }
};

TEST_F(EntityManagerTest, HandlesCarrySlotAndGeneration) {
  hxGameEntity* first = make("first");
  hxGameEntity* second = make("second");
  // A handle's low 16 bits are the slot and its upper bits change with each creation here: first
  // is slot 0 with 0 above it, and second is slot 1 with 1 above it, giving 0x10001.
  EXPECT_EQ(first->handle, 0u);
  EXPECT_EQ(second->handle, 0x10001u);
  EXPECT_EQ(manager->getEntity(0x10001u), second);

  const uint32_t stale = first->handle;
  manager->destroyEntity(stale);
  EXPECT_EQ(manager->getEntity(stale), nullptr);
  hxGameEntity* third = make("third");
  EXPECT_EQ(third, first);  // the freed slot comes back
  // Slot 0 comes back with 2 in the upper half, so the stale handle 0 no longer matches what the
  // slot holds.
  EXPECT_EQ(third->handle, 0x20000u);
  EXPECT_EQ(manager->getEntity(stale), nullptr);

  manager->destroyEntity(stale);  // ignored: the slot now holds another entity
  EXPECT_EQ(manager->getEntity(0x20000u), third);
  EXPECT_STREQ(third->getName(), "third");
  EXPECT_EQ(manager->getEntity(hxEntityHandleNone), nullptr);
  // A handle whose slot bits are 0xFFFF, past the 4096-entry pool, resolves to nothing.
  EXPECT_EQ(manager->getEntity(0x0000FFFFu), nullptr);
}

TEST_F(EntityManagerTest, FreedSlotsComeBackLastInFirstOut) {
  hxGameEntity* a = make("a");
  make("b");
  hxGameEntity* c = make("c");
  manager->destroyEntity(a->handle);
  manager->destroyEntity(c->handle);
  // a, b and c take slots 0, 1 and 2; freeing 0 and then 2 makes d get 2 and e get 0, and f takes
  // the next never-used slot, 3.
  EXPECT_EQ(make("d")->handle & 0xFFFF, 2u);
  EXPECT_EQ(make("e")->handle & 0xFFFF, 0u);
  EXPECT_EQ(make("f")->handle & 0xFFFF, 3u);
}

TEST_F(EntityManagerTest, FullPoolRefusesCreation) {
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < hxEntityPoolSize; ++i) handles.push_back(make("e")->handle);
  log.clear();
  EXPECT_EQ(manager->createEntity("one too many", 0), nullptr);
  EXPECT_TRUE(log.contains("all 4096 entities are in use"));
  manager->destroyEntity(handles[100]);
  hxGameEntity* again = make("again");
  // Freeing one slot in a full pool makes exactly that slot, 100, the next one handed out.
  EXPECT_EQ(again->handle & 0xFFFF, 100u);
}

// p1 is PriorityHigh and p2 is PriorityLow, so endAddingComponents leaves them as p1, p2; the
// child and grandchild keep insertion order. The expected journal shows components released from
// the deepest entity first and, within each entity, last to first.
TEST_F(EntityManagerTest, DestroyTakesChildrenFirstAndComponentsLastToFirst) {
  // The hook sees each entity before anything of it is released.
  manager->setDestroyHook(
      [](hxGameEntity* entity, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(std::string("hook.") + entity->getName());
      },
      &journal);
  hxGameEntity* parent = makeParentWithJoint("parent");
  addRecording(parent, "p1", PriorityHigh);
  addRecording(parent, "p2", PriorityLow);
  parent->endAddingComponents();
  hxGameEntity* child = make("child");
  addRecording(child, "c1");
  addRecording(child, "c2");
  hxGameEntity* grandchild = makeParentWithJoint("grandchild");
  addRecording(grandchild, "g1");
  ASSERT_TRUE(parent->attachChild("hand", child, hxMatrix4x4Identity()));
  // The child needs its own "hand" joint before the grandchild can hang from it; the temporary
  // vectors last until the end of the full expression, which covers the call.
  ASSERT_TRUE(child->addJoints(LODHigh, 1, std::vector<const char*>{"hand"}.data(), nullptr,
                               std::vector<uint16_t>(1).data()));
  ASSERT_TRUE(child->attachChild("hand", grandchild, hxMatrix4x4Identity()));
  const uint32_t handles[] = {parent->handle, child->handle, grandchild->handle};
  journal.clear();

  manager->destroyEntity(parent->handle);
  EXPECT_EQ(journal, (std::vector<std::string>{
                         "hook.parent", "hook.child", "hook.grandchild", "g1.removeFromGameEntity", "g1.release",
                         "c2.removeFromGameEntity", "c2.release", "c1.removeFromGameEntity", "c1.release",
                         "p2.removeFromGameEntity", "p2.release", "p1.removeFromGameEntity", "p1.release"}));
  for (uint32_t handle : handles) EXPECT_EQ(manager->getEntity(handle), nullptr);
}

TEST_F(EntityManagerTest, DestroyingAChildDetachesItFromItsParent) {
  hxGameEntity* parent = makeParentWithJoint("parent");
  hxGameEntity* first = make("first");
  hxGameEntity* second = make("second");
  parent->attachChild("hand", first, hxMatrix4x4Identity());
  parent->attachChild("hand", second, hxMatrix4x4Identity());
  manager->destroyEntity(first->handle);
  ASSERT_EQ(parent->getNumOfChild(), 1u);
  EXPECT_EQ(parent->getChild(0), second);
  // The slot is handed out again; the parent knows nothing of the new entity.
  hxGameEntity* reused = make("reused");
  // The destroyed child's slot is the first one free, so the new entity occupies first's memory
  // and must start without FlagParent.
  EXPECT_EQ(reused, first);
  EXPECT_EQ(reused->flags & FlagParent, 0u);
  manager->destroyEntity(second->handle);
  EXPECT_EQ(parent->getNumOfChild(), 0u);
  EXPECT_FALSE(parent->flags & FlagChildren);
}

TEST_F(EntityManagerTest, DestroyFromInsideItsOwnDestructionIsIgnored) {
  hxGameEntity* entity = make("self");
  const uint32_t handle = entity->handle;
  DestroyOrder order = {manager.get(), handle};
  // c is added before d, so destruction releases d first; c's release then asks to destroy the
  // same handle while it is still being destroyed.
  order.arm(addRecording(entity, "c"), "release");
  addRecording(entity, "d");
  journal.clear();
  manager->destroyEntity(handle);
  EXPECT_EQ(journal, (std::vector<std::string>{"d.removeFromGameEntity", "d.release", "c.removeFromGameEntity",
                                               "c.release"}));
  // The slot went on the free list once: two new entities get two slots.
  EXPECT_NE(make("x"), make("y"));
}

TEST_F(EntityManagerTest, ComponentsComeFromRegisteredConstructorsOrTheGameFactory) {
  struct FactoryCall {
    hxHeap* heap = nullptr;
    uint32_t type = 0;
    void* user = nullptr;
    int calls = 0;
    bool give = true;
  };
  // The lambda must capture nothing so that unary plus can turn it into a plain function pointer,
  // so the record it writes lives in a static.
  static FactoryCall call;
  auto factory = [](hxHeap* heap, uint32_t type, void* user) -> hxGameEntityComponent* {
    call.heap = heap;
    call.type = type;
    call.user = user;
    ++call.calls;
    return call.give ? hxConstructComponent<RecordingComponent>(heap) : nullptr;
  };
  int user = 0;
  const struct {
    const char* what;
    uint32_t type;
    bool withFactory;
    bool factoryGives;
    bool made;
    int factoryCalls;
  } cases[] = {
      {"registered engine type", kRecordingType, true, true, true, 0},
      {"engine type without a constructor", TypeMesh, true, true, false, 0},
      {"first game type", TypeNum, true, true, true, 1},
      {"any game type", 1000, true, true, true, 1},
      {"game factory that makes nothing", 1000, true, false, false, 1},
      {"no game factory", 1000, false, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    call = FactoryCall();
    call.give = c.factoryGives;
    // TypeMesh is below TypeNum and has no registered constructor, so it never reaches the
    // factory; TypeNum and 1000 do, and the factory gets the manager's heap, the type and this
    // user pointer.
    manager->setComponentFactory(c.withFactory ? +factory : nullptr, &user);
    log.clear();
    hxGameEntityComponent* component = manager->createComponent(c.type, hxFourCC("tagX"));
    EXPECT_EQ(call.calls, c.factoryCalls);
    if (c.factoryCalls) {
      EXPECT_EQ(call.heap, heap.get());
      EXPECT_EQ(call.type, c.type);
      EXPECT_EQ(call.user, &user);
    }
    if (!c.made) {
      EXPECT_EQ(component, nullptr);
      EXPECT_EQ(log.count(), 1u);
      continue;
    }
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->type, c.type);
    EXPECT_EQ(component->tag, hxFourCC("tagX"));
    EXPECT_EQ(component->priority, PriorityDefault);
    EXPECT_EQ(component->reserved, 0u);
    EXPECT_EQ(component->owner, nullptr);
    // The component was never added to an entity, so the test frees it itself from the fixture's
    // heap.
    hxFree(heap.get(), component);
  }
}

TEST_F(EntityManagerTest, EventsReachTheLiveEntitysComponentsInOrder) {
  auto events = std::make_unique<hxGameEventManager>(heap.get());
  hxGameEntity* entity = make("target");
  addRecording(entity, "a");
  RecordingComponent* b = addRecording(entity, "b");
  addRecording(entity, "c");
  hxGameEntity* stale = make("stale");
  addRecording(stale, "s");
  const uint32_t staleHandle = stale->handle;
  manager->destroyEntity(staleHandle);

  const uint32_t event = events->createEvent("SV_touch");
  events->queueNativeCall(hxGameEntityManager::gameEntityEventDispatcherFunc, manager.get(), entity->handle, event);
  // The stale entity was destroyed before the flush, so the event queued for its handle reaches no
  // component and adds nothing to the journal.
  events->queueNativeCall(hxGameEntityManager::gameEntityEventDispatcherFunc, manager.get(), staleHandle, event);
  journal.clear();
  events->flush();
  // The three components receive the event in the order they were added; the first created event
  // shows as 0.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.onEvent0", "b.onEvent0", "c.onEvent0"}));

  // A component that destroys its entity ends the delivery.
  DestroyOrder order = {manager.get(), entity->handle};
  order.arm(b, "onEvent");
  events->queueNativeCall(hxGameEntityManager::gameEntityEventDispatcherFunc, manager.get(), entity->handle, 3);
  journal.clear();
  events->flush();
  // b destroys the entity during its onEvent, so c never sees event 3, and destruction runs at
  // once, releasing c, b and a, last to first.
  EXPECT_EQ(journal, (std::vector<std::string>{"a.onEvent3", "b.onEvent3", "c.removeFromGameEntity", "c.release",
                                               "b.removeFromGameEntity", "b.release", "a.removeFromGameEntity",
                                               "a.release"}));
}

}  // namespace
