/*
 * Implements the behaviour-tree fixture. Two test node types write every call they receive into
 * one shared journal, and tick and abort clear it, drive the instance, then append its active
 * list, so each returns a single string. A TestTask keeps a heap-allocated call counter as its
 * per-instance data, and its execute returns the status at that counter. btTask and btWatch build
 * the records that instanceOf writes out as a tree file. SetUp must run before any tree is
 * created: it registers both types, fixes the seed and makes the blackboard from the standard
 * layout.
 */
#include "tests/script/bt_fixture.h"

#include <cstring>

#include "engine/core/byte_reader.h"
#include "engine/core/heap.h"

namespace {

// Shared by every node and by the fixture; note separates tokens with one space and adds none
// before the first.
std::string journal;

void note(const std::string& token) {
  if (!journal.empty()) journal += ' ';
  journal += token;
}

// Only the low two bits choose the letter, so a status of 6 prints as 'R', the same as 2.
char letter(hxExecutionStatus status) { return "FSRA"[status & 3]; }

// Filled by constructTask from the type data; statuses holds at most 8 entries, the cap
// constructTask enforces.
struct TestTask : hxAiBehaviorTreeNode {
  uint32_t canExecute;
  uint32_t enters;
  uint32_t count;
  uint32_t statuses[8];
};

hxAiBehaviorTreeNode* createTask(hxHeap* heap, uint32_t) {
  auto* node = static_cast<TestTask*>(hxAlloc(heap, sizeof(TestTask)));
  // The whole node, base included, is zeroed before ops is set; constructTask fills the test
  // fields later.
  std::memset(static_cast<void*>(node), 0, sizeof(TestTask));
  // One static table serves every TestTask, with entries in the order of the ops struct's fields.
  // The per-instance data is a 4-byte counter that init sets to zero and release frees.
  static const hxAiBehaviorTreeNodeOps ops = {
      [](hxAiBehaviorTreeNode*, hxHeap*) {},
      [](hxAiBehaviorTreeNode*, hxHeap* heap) { return hxAlloc(heap, 4); },
      [](hxAiBehaviorTreeNode*, hxHeap*, void* data) { *static_cast<uint32_t*>(data) = 0; },
      [](hxAiBehaviorTreeNode*, hxHeap* heap, void* data) { hxFree(heap, data); },
      [](hxAiBehaviorTreeNode* node, void*, const hxAiBehaviorTreeCall&) {
        const bool can = static_cast<TestTask*>(node)->canExecute != 0;
        if (!can) note("?" + std::to_string(node->ownIndex));
        return can;
      },
      [](hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call) {
        // A zero enters logs "+N!" and refuses entry without calling the task's base onEnter.
        if (!static_cast<TestTask*>(node)->enters) {
          note("+" + std::to_string(node->ownIndex) + "!");
          return false;
        }
        note("+" + std::to_string(node->ownIndex));
        return hxAiBehaviorTreeTaskOnEnter(node, data, call);
      },
      [](hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call) {
        note("-" + std::to_string(node->ownIndex));
        hxAiBehaviorTreeTaskOnExit(node, data, call);
      },
      hxAiBehaviorTreeTaskOnChildExit,
      [](hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall&) {
        auto* task = static_cast<TestTask*>(node);
        uint32_t& calls = *static_cast<uint32_t*>(data);
        // With statuses "RS" (count 2), calls 0 and 1 return R then S, and every later call
        // repeats S. count is never 0 here because constructTask refuses it.
        const uint32_t at = calls < task->count ? calls : task->count - 1;
        ++calls;
        const auto status = static_cast<hxExecutionStatus>(task->statuses[at]);
        note(std::to_string(node->ownIndex) + ":" + letter(status));
        return status;
      },
      hxAiBehaviorTreeTaskIsRunning,
  };
  node->ops = &ops;
  return node;
}

uint32_t constructTask(hxHeap*, hxAiBehaviorTreeNode* node, const uint8_t* data, uint64_t available,
                       const uint32_t*, uint32_t, hxGameEngineSystems*) {
  auto* task = static_cast<TestTask*>(node);
  hxByteReader r(data, available);
  task->canExecute = r.u32("can");
  task->enters = r.u32("enters");
  task->count = r.u32("count");
  // The header is checked before any status is read, so count stays within 1 to 8 and the loop
  // cannot overrun statuses.
  if (!r.ok() || task->count == 0 || task->count > 8) return hxAiBehaviorTreeConstructRefused;
  for (uint32_t i = 0; i < task->count; ++i) task->statuses[i] = r.u32("status");
  // On success this returns the reader's position after the last status.
  return r.ok() ? uint32_t(r.at) : hxAiBehaviorTreeConstructRefused;
}

hxAiBehaviorTreeNode* createWatch(hxHeap* heap, uint32_t) {
  // The decorator's own execute always answers Fail; onChildExit logs the child's status before
  // handing it to the stock decorator handler.
  static const hxAiBehaviorTreeNodeOps ops = {
      [](hxAiBehaviorTreeNode*, hxHeap*) {},
      hxAiBehaviorTreeDecoratorAlloc,
      hxAiBehaviorTreeDecoratorInit,
      hxAiBehaviorTreeDecoratorRelease,
      hxAiBehaviorTreeTaskCanExecute,
      hxAiBehaviorTreeDecoratorOnEnter,
      hxAiBehaviorTreeDecoratorOnExit,
      [](hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call, uint32_t child,
         hxExecutionStatus status) {
        note("w" + std::to_string(node->ownIndex) + "=" + letter(status));
        return hxAiBehaviorTreeDecoratorOnChildExit(node, data, call, child, status);
      },
      [](hxAiBehaviorTreeNode*, void*, const hxAiBehaviorTreeCall&) { return ExecutionStatusFail; },
      hxAiBehaviorTreeDecoratorIsRunning,
  };
  return hxAiBehaviorTreeCreateDecorator(heap, sizeof(hxAiBehaviorTreeDecorator), &ops);
}

uint32_t constructWatch(hxHeap*, hxAiBehaviorTreeNode* node, const uint8_t*, uint64_t, const uint32_t* children,
                        uint32_t count, hxGameEngineSystems*) {
  // The type data is ignored, and 0 is returned on success.
  return hxAiBehaviorTreeConstructDecorator(node, children, count) ? 0 : hxAiBehaviorTreeConstructRefused;
}

// Any character other than S, R or A reads as Fail.
uint32_t statusOf(char c) {
  switch (c) {
    case 'S': return ExecutionStatusSuccess;
    case 'R': return ExecutionStatusRunning;
    case 'A': return ExecutionStatusAbort;
    default: return ExecutionStatusFail;
  }
}

}  // namespace

BtNode btTask(uint32_t parent, const char* statuses, bool canExecute, bool enters) {
  // The header order (can, enters, count = strlen) is the order constructTask reads, with the
  // statuses appended after it.
  BtNode node{"TestTask", parent, {}, {canExecute ? 1u : 0u, enters ? 1u : 0u, uint32_t(std::strlen(statuses))}};
  for (const char* s = statuses; *s; ++s) node.data.push_back(statusOf(*s));
  return node;
}

BtNode btWatch(uint32_t parent, uint32_t child) { return {"TestWatch", parent, {child}}; }

uint32_t btSeedDrawing(uint32_t value) {
  // The step's multiplier is odd, so it has an inverse modulo 2^32 (Newton's iteration).
  uint32_t inverse = 214013u;
  // a*a ≡ 1 mod 8 for odd a, so the guess starts with 3 correct bits. Each step doubles them, and
  // five steps give 96, which is at least 32.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 214013u * inverse;
  // Solves seed * 214013 + 2531011 = value << 16 modulo 2^32.
  return ((value << 16) - 2531011u) * inverse;
}

void BtFixture::SetUp() {
  journal.clear();
  ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, (dir.path() + "pkg/").c_str()));
  manager.init(heap.get(), &files);
  manager.registerBuiltinNodeTypes();
  manager.registerNodeType(hxHashFnv1a("TestTask"), createTask, constructTask);
  manager.registerNodeType(hxHashFnv1a("TestWatch"), createWatch, constructWatch);
  // A fixed seed makes every random draw repeat from run to run.
  manager.seed = 1;
  layout = manager.getBlackboardLayout(writeFile("standard.bbl", standardBtLayout()).c_str());
  ASSERT_NE(layout, nullptr);
  blackboard = hxAiBehaviorTreeBlackboard::create(heap.get(), layout);
  ASSERT_NE(blackboard, nullptr);
}

void BtFixture::TearDown() {
  // Teardown runs in reverse of SetUp, so the blackboard is destroyed before its layout is
  // released.
  hxAiBehaviorTreeBlackboard::destroy(heap.get(), blackboard);
  manager.releaseBlackboardLayout(layout);
  manager.shutdown();
  files.shutdown();
}

std::string BtFixture::writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  EXPECT_TRUE(dir.write("pkg/" + name, bytes));
  return "pkg/" + name;
}

hxAiBehaviorTreeInstance* BtFixture::instanceOf(const std::string& name, const std::vector<BtNode>& nodes) {
  return manager.createTreeInstance(writeFile(name, writeBtTree(nodes)).c_str());
}

std::string BtFixture::activeList(const hxAiBehaviorTreeInstance* instance) const {
  std::string list = "[";
  for (uint64_t i = 0; i < instance->active.size; ++i) {
    if (i) list += ' ';
    list += std::to_string(instance->active[i]);
  }
  return list + "]";
}

std::string BtFixture::tick(hxAiBehaviorTreeInstance* instance, float time) {
  // Clearing first leaves only this tick's calls, so the active list comes last, e.g. "+2 2:S -2
  // []".
  journal.clear();
  instance->update(time, blackboard, &manager.seed);
  note(activeList(instance));
  return journal;
}

std::string BtFixture::abort(hxAiBehaviorTreeInstance* instance) {
  journal.clear();
  // Same record shape as tick, with the exits logged by the abort.
  instance->abort();
  note(activeList(instance));
  return journal;
}
