// A behaviour-tree manager over a test heap and a file system whose drive "pkg" is a temporary
// folder, with the built-in types and two test types that write every call into one journal:
// "TestTask" (type data: canExecute answer, onEnter answer, k, then k statuses its executes
// return in turn, the last repeated) and "TestWatch" (a decorator noting each status its child
// exits with). A tick's journal ends with the active list, so a test reads a whole tick as one
// string: "+2" entered, "?2" refused its test, "2:S" executed with Success, "-2" exited,
// "w0=F" watch 0 saw Fail, "[2 5]" the active list.
#pragma once
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/behavior_tree_nodes.h"
#include "tools/content/bt_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_heap.h"

// The standard layout of the fixtures: three vectors, a direction, a flag and two numbers.
inline std::vector<uint8_t> standardBtLayout() {
  return writeBtLayout({{"a", 64}, {"b", 76}, {"dir", 88}, {"tgt", 100}, {"flag", 112}, {"min", 116}, {"max", 120}},
                       124);
}

// A TestTask record: parent, its answers and statuses ('F', 'S', 'R', 'A').
BtNode btTask(uint32_t parent, const char* statuses, bool canExecute = true, bool enters = true);
BtNode btWatch(uint32_t parent, uint32_t child);

// The seed whose next draw gives the 15-bit value.
uint32_t btSeedDrawing(uint32_t value);

class BtFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the file under pkg/ and returns its virtual path.
  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes);
  // A new instance of the tree written as name.
  hxAiBehaviorTreeInstance* instanceOf(const std::string& name, const std::vector<BtNode>& nodes);
  // One tick at time: the journal of its calls and the active list after it.
  std::string tick(hxAiBehaviorTreeInstance* instance, float time);
  std::string abort(hxAiBehaviorTreeInstance* instance);
  std::string activeList(const hxAiBehaviorTreeInstance* instance) const;

  LogCapture log;
  TempDir dir;
  std::vector<unsigned char> fileRegion = std::vector<unsigned char>(1 << 20);
  hxFileSystem files;
  TestHeap heap{4 << 20};
  hxAiBehaviorTreeManager manager;
  hxAiBehaviorTreeBlackboardLayout* layout = nullptr;
  hxAiBehaviorTreeBlackboard* blackboard = nullptr;
};
