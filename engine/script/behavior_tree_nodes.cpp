/*
 * Implements the built-in node types: seven composites, thirteen decorators and five tasks. Each
 * kind in the table gives its record shape, its operation table and the layout of its type data,
 * and the createKind and constructKind templates turn each entry into a factory, which
 * registerBuiltinNodeTypes files under the FNV-1a hash of the name. The shared node holds what the
 * file says, while each instance keeps its run state in the node's instance data. Nodes drive one
 * another through the hxAiBehaviorTree enter, exit, can-execute and is-running helpers. A node
 * that must be ticked puts its own index on the instance's active list and takes it off again when
 * it finishes or exits.
 */
#include "engine/script/behavior_tree_nodes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/byte_reader.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/random.h"

namespace {

typedef hxAiBehaviorTreeNode Node;
typedef hxAiBehaviorTreeCall Call;
typedef hxAiBehaviorTreeBlackboard Blackboard;

constexpr uint32_t kNone = hxAiBehaviorTreeNone;

// Type fields read from the file: up to two numbers, three keys and a count, in the order the
// kind's format names them.
struct Fields {
  // Only as many slots are filled as the kind's format names. The format strings below hold at
  // most two 'f' and three 'k', so the arrays are never overrun.
  float values[2];
  uint32_t keys[3];
  // Only DecoratorLoopN reads a count.
  uint32_t count;
};

// The record of every composite, with the child list placed right after it in the same allocation.
// For a random selector the weight sums follow, starting at the next multiple of 8.
struct Composite : Node {
  uint32_t childCount;
  uint32_t* children;  // in the node's own block
  // Entry i holds the sum of the first i weights, so sums[0] is 0 and sums[n] is the total. Child
  // j's weight is sums[j + 1] - sums[j].
  int64_t* sums;       // the random selector's n + 1 running weight sums, else null
};

// The shared decorator record, with the kind's fields after it. The child index is kept in the
// base.
struct Decorator : hxAiBehaviorTreeDecorator {
  Fields fields;
};

struct Task : Node {
  Fields fields;
};

// The instance data of the timed tasks: when the wait began and how long it lasts, both in seconds
// of call.time.
struct TaskData {
  float start;
  float duration;
};

// The instance data of every parallel composite. Its size grows with the child count, because
// running is used as an array of childCount flags. parallelInit zeroes all of it.
struct ParallelData {
  // The count of children that have reported an exit since the composite last entered.
  uint32_t finished;
  // Used by Override only: set once child 1 has been seen running, and never cleared until the
  // next entry.
  uint32_t overrideSeen;
  // Used by Override only: whether its own index is on the active list, so that an exit removes it
  // exactly when it was added.
  uint32_t active;
  uint32_t running[1];  // one flag per child position
};

Composite* composite(Node* node) { return static_cast<Composite*>(node); }
Decorator* decorator(Node* node) { return static_cast<Decorator*>(node); }
hxAiBehaviorTreeDecoratorData* decoratorData(void* data) { return static_cast<hxAiBehaviorTreeDecoratorData*>(data); }
// An ordered composite's instance data is one uint32: the position in its child list of the child
// now running, or kNone while no child runs.
uint32_t& position(void* data) { return *static_cast<uint32_t*>(data); }
ParallelData* parallelData(void* data) { return static_cast<ParallelData*>(data); }

bool alwaysTrue(Node*, void*, const Call&) { return true; }
// Fills the execute slot of nodes that never put themselves on the active list.
hxExecutionStatus neverActive(Node*, void*, const Call&) { return ExecutionStatusFail; }
void noDestroy(Node*, hxHeap*) {}
void* noData(Node*, hxHeap*) { return nullptr; }
void noInit(Node*, hxHeap*, void*) {}
void freeData(Node*, hxHeap* heap, void* data) { hxFree(heap, data); }

// A draw from the shared seed; a call without one (an abort) draws 0.
float draw(const Call& call) { return call.seed ? hxRandomUnit(call.seed) : 0.0f; }

Vector3 vector(const Call& call, uint32_t key) { return Blackboard::getValueVector3(call.blackboard, key); }
Vector3 minus(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float lengthSquared(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The unit direction from position to target; false when they coincide, so that no answer
// rests on arithmetic with a zero length.
bool direction(const Call& call, uint32_t positionKey, uint32_t targetKey, Vector3* out) {
  // Target minus position, as read from the blackboard. A missing key reads as zeros, so a missing
  // target measures from the origin.
  const Vector3 d = minus(vector(call, targetKey), vector(call, positionKey));
  const float length = std::sqrt(lengthSquared(d));
  // Written as a negated comparison so that a NaN length is refused as well as a zero one.
  if (!(length > 0.0f)) return false;
  *out = {d.x / length, d.y / length, d.z / length};
  return true;
}

// ---- ordered composites

void* orderedAlloc(Node*, hxHeap* heap) { return hxAlloc(heap, 4); }
// kNone marks an ordered composite with no child running, which orderedOnExit and orderedIsRunning
// both test for.
void orderedInit(Node*, hxHeap*, void* data) { position(data) = kNone; }

// Children from position k on: the first that can execute and enters becomes the position.
bool tryChildren(Composite* node, void* data, const Call& call, uint32_t k) {
  // A child that passes its test but refuses to enter is skipped like one that fails it. When none
  // enters, the position is left as it was.
  for (uint32_t j = k; j < node->childCount; ++j) {
    if (hxAiBehaviorTreeCanExecute(call, node->children[j]) && hxAiBehaviorTreeEnter(call, node->children[j])) {
      position(data) = j;
      return true;
    }
  }
  return false;
}

void orderedOnExit(Node* node, void* data, const Call& call) {
  // Nothing runs, so nothing is exited, for example after the composite refused to enter or a
  // child's exit has already cleared the position.
  if (position(data) == kNone) return;
  hxAiBehaviorTreeExit(call, composite(node)->children[position(data)]);
  position(data) = kNone;
}

bool orderedIsRunning(Node* node, void* data, const Call& call) {
  // The composite is running only while the child at its position is.
  return position(data) != kNone && hxAiBehaviorTreeIsRunning(call, composite(node)->children[position(data)]);
}

bool sequenceOnEnter(Node* node, void* data, const Call& call) {
  Composite* c = composite(node);
  // The position is set before child 0 enters and reset to kNone on a refusal. A sequence with no
  // children refuses to enter.
  position(data) = 0;
  if (c->childCount && hxAiBehaviorTreeCanExecute(call, c->children[0]) && hxAiBehaviorTreeEnter(call, c->children[0]))
    return true;
  position(data) = kNone;
  return false;
}

hxExecutionStatus sequenceOnChildExit(Node* node, void* data, const Call& call, uint32_t, hxExecutionStatus status) {
  Composite* c = composite(node);
  // A failing or aborted child ends the whole sequence with that same status. A later child is
  // never tried.
  if (status == ExecutionStatusFail || status == ExecutionStatusAbort) {
    position(data) = kNone;
    return status;
  }
  // Any other status moves on to the next child. If that child refuses, the sequence fails at
  // once, with no further child tried. After the last child the sequence succeeds: with three
  // children, the third one's exit returns ExecutionStatusSuccess.
  const uint32_t next = position(data) + 1;
  if (next < c->childCount) {
    position(data) = next;
    if (hxAiBehaviorTreeCanExecute(call, c->children[next]) && hxAiBehaviorTreeEnter(call, c->children[next]))
      return ExecutionStatusRunning;
    position(data) = kNone;
    return ExecutionStatusFail;
  }
  position(data) = kNone;
  return ExecutionStatusSuccess;
}

bool selectorOnEnter(Node* node, void* data, const Call& call) { return tryChildren(composite(node), data, call, 0); }

hxExecutionStatus selectorOnChildExit(Node* node, void* data, const Call& call, uint32_t, hxExecutionStatus status) {
  // The mirror of a sequence: one success ends the selector with success, and an abort passes
  // straight up.
  if (status == ExecutionStatusSuccess || status == ExecutionStatusAbort) {
    position(data) = kNone;
    return status;
  }
  // A failure moves the search to the children after the failed one. The selector fails only when
  // none of the remaining children enters.
  if (tryChildren(composite(node), data, call, position(data) + 1)) return ExecutionStatusRunning;
  position(data) = kNone;
  return ExecutionStatusFail;
}

// One weighted draw that swaps the picked child, weight included, with child 0. The order is
// kept in the shared node, so every instance of the tree sees it.
void randomPick(Composite* c, const Call& call) {
  // The draw is made before the early returns, so the shared seed moves on every entry, even with
  // one child or a zero total.
  const float r = draw(call);
  const uint32_t n = c->childCount;
  const int64_t total = c->sums[n];
  if (n < 2 || total == 0) return;
  const int64_t v = int64_t(r * float(total));  // |r × total| <= |total|: in range, toward zero
  uint32_t i = 0;
  while (i < n && c->sums[i + 1] < v) ++i;
  if (i == n || i == 0) return;  // nothing qualifies (negative weights), or child 0 already
  // With weights 2, 3, 5 the sums are 0, 2, 5, 10. A draw of 0.4 gives v = 4, and since sums[2] =
  // 5 is the first at least 4, i = 1. The weights involved are w0 = 2 and wi = 3.
  const int64_t w0 = c->sums[1] - c->sums[0];
  const int64_t wi = c->sums[i + 1] - c->sums[i];
  // Trading weights w0 and wi only shifts the partial sums from 1 up to i. In the example sums[1]
  // goes from 2 to 3, giving 0, 3, 5, 10, which are the sums of the new order 3, 2, 5. The total
  // never changes.
  for (uint32_t k = 1; k <= i; ++k) c->sums[k] += wi - w0;
  // Children and sums are swapped together, so each child keeps its own weight in the shared
  // order.
  const uint32_t picked = c->children[i];
  c->children[i] = c->children[0];
  c->children[0] = picked;
}

bool randomOnEnter(Node* node, void* data, const Call& call) {
  // The picked child is tried first. If it refuses, the rest are tried in their current shared
  // order, as in a plain selector.
  randomPick(composite(node), call);
  return tryChildren(composite(node), data, call, 0);
}

bool randomIsRunning(Node* node, void*, const Call& call) {
  // Asks only child 0, the child the latest draw put first.
  return composite(node)->childCount && hxAiBehaviorTreeIsRunning(call, composite(node)->children[0]);
}

// ---- parallel composites

void* parallelAlloc(Node* node, hxHeap* heap) {
  // One four-byte running flag per child, on top of the fixed counters.
  return hxAlloc(heap, sizeof(ParallelData) + uint64_t(composite(node)->childCount) * 4);
}
void parallelInit(Node* node, hxHeap*, void* data) {
  // Every counter and flag is cleared. startChildren and parallelAllOnEnter call this again on
  // each entry, passing no heap, since none is used.
  std::memset(data, 0, sizeof(ParallelData) + uint64_t(composite(node)->childCount) * 4);
}

void exitRunningChildren(Composite* c, ParallelData* d, const Call& call) {
  for (uint32_t j = 0; j < c->childCount; ++j) {
    // The flag is cleared before the exit call, so any later pass over the flags, whether from
    // here or from a nested call, skips this child.
    if (!d->running[j]) continue;
    d->running[j] = 0;
    hxAiBehaviorTreeExit(call, c->children[j]);
  }
}

void parallelOnExit(Node* node, void* data, const Call& call) {
  exitRunningChildren(composite(node), parallelData(data), call);
}

bool parallelIsRunning(Node* node, void*, const Call& call) {
  Composite* c = composite(node);
  for (uint32_t j = 0; j < c->childCount; ++j)
    if (hxAiBehaviorTreeIsRunning(call, c->children[j])) return true;
  return false;
}

// Enters every child that can execute; the count of those that could.
uint32_t startChildren(Composite* c, ParallelData* d, const Call& call) {
  // A child that is able but refuses to enter still counts, yet gets no running flag. A composite
  // all of whose children refuse is therefore still entered.
  parallelInit(c, nullptr, d);
  uint32_t able = 0;
  for (uint32_t j = 0; j < c->childCount; ++j) {
    if (!hxAiBehaviorTreeCanExecute(call, c->children[j])) continue;
    ++able;
    if (hxAiBehaviorTreeEnter(call, c->children[j])) d->running[j] = 1;
  }
  return able;
}

bool parallelOnEnter(Node* node, void* data, const Call& call) {
  if (startChildren(composite(node), parallelData(data), call)) return true;
  // Goes through the node's own table rather than calling parallelOnExit directly.
  node->ops->onExit(node, data, call);
  return false;
}

bool parallelAllOnEnter(Node* node, void* data, const Call& call) {
  Composite* c = composite(node);
  ParallelData* d = parallelData(data);
  // ParallelAll demands that every child pass its test. The first child that fails the test undoes
  // the entries made so far, and the composite refuses.
  parallelInit(c, nullptr, d);
  for (uint32_t j = 0; j < c->childCount; ++j) {
    if (!hxAiBehaviorTreeCanExecute(call, c->children[j])) {
      exitRunningChildren(c, d, call);
      return false;
    }
    if (hxAiBehaviorTreeEnter(call, c->children[j])) d->running[j] = 1;
  }
  return true;
}

// The common first step of a child's exit: one more finished, its running flag cleared.
void childFinished(Composite* c, ParallelData* d, uint32_t child) {
  ++d->finished;
  for (uint32_t j = 0; j < c->childCount; ++j) {
    // The child is found by its node index. Only the first position that holds the index is
    // cleared.
    if (c->children[j] != child) continue;
    d->running[j] = 0;
    return;
  }
}

hxExecutionStatus parallelOnChildExit(Node* node, void* data, const Call& call, uint32_t child,
                                      hxExecutionStatus status) {
  // For a plain Parallel the first child to finish decides: the siblings still running are exited,
  // and the composite ends with that child's status.
  childFinished(composite(node), parallelData(data), child);
  exitRunningChildren(composite(node), parallelData(data), call);
  return status;
}

// ParallelAll waits out its children's successes and ParallelAny their failures: that result
// comes only once every child has finished; any other ends the composite at once.
template <hxExecutionStatus kWaitedOut>
hxExecutionStatus parallelUntilOnChildExit(Node* node, void* data, const Call& call, uint32_t child,
                                           hxExecutionStatus status) {
  Composite* c = composite(node);
  ParallelData* d = parallelData(data);
  childFinished(c, d, child);
  // A running report is counted as finished, just like the waited-out status. Example with
  // ParallelAll and three children: the first two successes return ExecutionStatusRunning and the
  // third returns ExecutionStatusSuccess. A failure at any point exits the other children and
  // fails the composite.
  if (status == kWaitedOut || status == ExecutionStatusRunning)
    return d->finished == c->childCount ? kWaitedOut : ExecutionStatusRunning;
  exitRunningChildren(c, d, call);
  return status;
}

void overrideOnExit(Node* node, void* data, const Call& call) {
  ParallelData* d = parallelData(data);
  exitRunningChildren(composite(node), d, call);
  // Only an Override that added itself to the active list removes itself from it.
  if (!d->active) return;
  call.instance->removeActive(node->ownIndex);
  d->active = 0;
}

bool overrideOnEnter(Node* node, void* data, const Call& call) {
  Composite* c = composite(node);
  ParallelData* d = parallelData(data);
  const uint32_t able = startChildren(c, d, call);
  // Child 1 is the override. Its index exists because construction refuses an Override with fewer
  // than two children.
  d->overrideSeen = hxAiBehaviorTreeIsRunning(call, c->children[1]);
  // When no child is able, active stays 0, so the overrideOnExit below does not touch the active
  // list.
  d->active = able != 0;
  if (!able) {
    overrideOnExit(node, data, call);
    return false;
  }
  // Being active makes overrideExecute run every tick, so it can notice when the override child
  // starts running after the entry.
  call.instance->addActive(node->ownIndex);
  return true;
}

hxExecutionStatus overrideExecute(Node* node, void* data, const Call& call) {
  ParallelData* d = parallelData(data);
  // Once set, the flag stays set until the next entry resets the data.
  d->overrideSeen = d->overrideSeen || hxAiBehaviorTreeIsRunning(call, composite(node)->children[1]);
  return ExecutionStatusRunning;
}

hxExecutionStatus overrideOnChildExit(Node* node, void* data, const Call& call, uint32_t child,
                                      hxExecutionStatus status) {
  Composite* c = composite(node);
  ParallelData* d = parallelData(data);
  childFinished(c, d, child);
  // Until the override child has run, the main child decides; afterwards the others do.
  const bool decides = status == ExecutionStatusAbort || (child == c->children[0]) == !d->overrideSeen;
  // Before the override child has run, only the main child's exit ends the composite. Afterwards
  // any child but the main one ends it. An abort ends it either way. Example: once child 1 has
  // been seen running, a success from child 0 alone returns ExecutionStatusRunning.
  if (decides) {
    overrideOnExit(node, data, call);
    return status;
  }
  // When every child has exited without one that decides, the composite fails.
  return d->finished == c->childCount ? ExecutionStatusFail : ExecutionStatusRunning;
}

// ---- decorators

uint32_t decoratorChild(Node* node) { return static_cast<hxAiBehaviorTreeDecorator*>(node)->child; }

// Enters the child after its test; the flag records whether it started.
bool enterChild(Node* node, void* data, const Call& call) {
  const uint32_t child = decoratorChild(node);
  const bool entered = hxAiBehaviorTreeCanExecute(call, child) && hxAiBehaviorTreeEnter(call, child);
  // The flag tells the exit code whether there is a child to exit.
  decoratorData(data)->childRunning = entered;
  return entered;
}

// Enters the child without its test.
bool reenterChild(Node* node, void* data, const Call& call) {
  // Used where the decorator's own conditions already cleared the child, as in Not, or where a
  // loop goes round again.
  const bool entered = hxAiBehaviorTreeEnter(call, decoratorChild(node));
  decoratorData(data)->childRunning = entered;
  return entered;
}

void exitChildIfRunning(Node* node, void* data, const Call& call) {
  if (!decoratorData(data)->childRunning) return;
  decoratorData(data)->childRunning = 0;
  hxAiBehaviorTreeExit(call, decoratorChild(node));
}

const Fields& fieldsOf(Node* node) { return decorator(node)->fields; }

// The fields are read in "fkkk" order: the cosine, the position key, the facing key and the target
// key.
bool angleCheck(Node* node, void*, const Call& call) {
  const Fields& f = fieldsOf(node);
  Vector3 v;
  if (!direction(call, f.keys[0], f.keys[2], &v)) return false;
  const Vector3 facing = vector(call, f.keys[1]);
  // With a unit facing, the dot product is the cosine of the angle to the target. A file value of
  // 1.0472 radians is stored as about 0.5, and then passes targets within about 60 degrees.
  // Coinciding points never pass.
  return f.values[0] <= facing.x * v.x + facing.y * v.y + facing.z * v.z;
}

bool distanceCheck(Node* node, void*, const Call& call) {
  const Fields& f = fieldsOf(node);
  // Both sides are squared, and the comparison is strict. A stored distance of 5 becomes 25, and
  // points that are 3 and 4 apart (25) do not pass.
  return lengthSquared(minus(vector(call, f.keys[0]), vector(call, f.keys[1]))) < f.values[0];
}

bool onRightSideCheck(Node* node, void*, const Call& call) {
  const Fields& f = fieldsOf(node);
  Vector3 v;
  if (!direction(call, f.keys[0], f.keys[2], &v)) return false;
  const Vector3 facing = vector(call, f.keys[1]);
  // This is the negated y part of facing × direction, and zero passes. With facing (0, 0, 1), a
  // target toward -x gives 1 and passes, while one toward +x gives -1 and does not.
  return facing.x * v.z - facing.z * v.x >= 0.0f;
}

bool aboveDis(Node* node, void*, const Call& call) {
  const Fields& f = fieldsOf(node);
  // The format is "kkf": it passes when the second key's height minus the first's is at least the
  // number. The number is not squared.
  return vector(call, f.keys[1]).y - vector(call, f.keys[0]).y >= f.values[0];
}

bool rangeCheck(Node* node, void*, const Call& call) {
  const Fields& f = fieldsOf(node);
  const float d2 = lengthSquared(minus(vector(call, f.keys[0]), vector(call, f.keys[1])));
  // Both bounds are squared when read, so bounds 2 and 10 become 4 and 100. A distance of 5 (25)
  // passes, while a distance of exactly 2 or 10 does not. A negative bound acts as its size.
  return f.values[0] < d2 && d2 < f.values[1];
}

// The number is the chance, compared with a fresh draw. During an abort the draw is 0, so any
// positive chance passes.
bool randomCheck(Node* node, void*, const Call& call) { return fieldsOf(node).values[0] > draw(call); }

bool boolCheck(Node* node, void*, const Call& call) {
  // Any nonzero 32-bit value is true. A missing key or a missing blackboard reads as false.
  return Blackboard::getValueU32(call.blackboard, fieldsOf(node).keys[0]) != 0;
}

// Not is able to execute exactly when its child is not.
bool notCanExecute(Node* node, void*, const Call& call) {
  return !hxAiBehaviorTreeCanExecute(call, decoratorChild(node));
}

bool notOnEnter(Node* node, void* data, const Call& call) {
  // The child's test is asked once more at entry. If the child has become able, Not refuses.
  // Otherwise the child is entered without its test, since that test has just failed.
  if (hxAiBehaviorTreeCanExecute(call, decoratorChild(node))) {
    decoratorData(data)->childRunning = 0;
    return false;
  }
  return reenterChild(node, data, call);
}

hxExecutionStatus negateOnChildExit(Node*, void* data, const Call&, uint32_t, hxExecutionStatus status) {
  decoratorData(data)->childRunning = 0;
  // Success and failure trade places. Running and abort pass through unchanged.
  if (status == ExecutionStatusFail) return ExecutionStatusSuccess;
  if (status == ExecutionStatusSuccess) return ExecutionStatusFail;
  return status;
}

bool coolDownOnEnter(Node* node, void* data, const Call& call) {
  // Only a failure or an abort from the child ends the cool-down. Other results start a wait.
  decoratorData(data)->stamp = call.time;
  return enterChild(node, data, call);
}

hxExecutionStatus coolDownOnChildExit(Node* node, void* data, const Call& call, uint32_t,
                                      hxExecutionStatus status) {
  decoratorData(data)->childRunning = 0;
  if (status == ExecutionStatusFail || status == ExecutionStatusAbort) return status;
  decoratorData(data)->stamp = call.time;
  // Waits on the active list until execute sees the cool-down has passed.
  call.instance->addActive(node->ownIndex);
  return ExecutionStatusRunning;
}

hxExecutionStatus coolDownExecute(Node* node, void* data, const Call& call) {
  // The wait is measured from the child's last exit. With a cool-down of 2 and an exit at t = 10,
  // the tick at 11 keeps waiting and the tick at 12 enters the child again.
  if (call.time - decoratorData(data)->stamp < fieldsOf(node).values[0]) return ExecutionStatusRunning;
  call.instance->removeActive(node->ownIndex);
  return reenterChild(node, data, call) ? ExecutionStatusRunning : ExecutionStatusFail;
}

void coolDownOnExit(Node* node, void* data, const Call& call) {
  if (decoratorData(data)->childRunning) {
    exitChildIfRunning(node, data, call);
  } else {
    // With no child running, the node is waiting, and the active list is what has to be undone.
    // Removing an absent index changes nothing.
    call.instance->removeActive(node->ownIndex);
  }
}

// LoopInf and LoopN after a success: active for one tick of waiting, then the child again.
hxExecutionStatus loopExecute(Node* node, void* data, const Call& call, bool clearActive) {
  hxAiBehaviorTreeDecoratorData* d = decoratorData(data);
  // The first execute after the child's exit only sets the flag. The child is entered again on the
  // next tick, so it never goes round twice in one tick.
  if (!d->wait) {
    d->wait = 1;
    return ExecutionStatusRunning;
  }
  // LoopInf uses activeOrCount as its "on the active list" flag. LoopN keeps its success count
  // there, which must survive the wait.
  if (clearActive) d->activeOrCount = 0;
  call.instance->removeActive(node->ownIndex);
  return reenterChild(node, data, call) ? ExecutionStatusRunning : ExecutionStatusFail;
}

bool loopInfOnEnter(Node* node, void* data, const Call& call) {
  // activeOrCount is 0 here: the loop is not on the active list.
  decoratorData(data)->activeOrCount = 0;
  return enterChild(node, data, call);
}

hxExecutionStatus loopInfOnChildExit(Node* node, void* data, const Call& call, uint32_t, hxExecutionStatus status) {
  hxAiBehaviorTreeDecoratorData* d = decoratorData(data);
  d->childRunning = 0;
  if (status == ExecutionStatusFail || status == ExecutionStatusAbort) return status;
  call.instance->addActive(node->ownIndex);
  d->wait = 0;
  // Marks the loop as on the active list, for loopInfOnExit. A LoopInf ends only on a failure or
  // an abort from its child.
  d->activeOrCount = 1;
  return ExecutionStatusRunning;
}

hxExecutionStatus loopInfExecute(Node* node, void* data, const Call& call) {
  return loopExecute(node, data, call, true);
}

void loopInfOnExit(Node* node, void* data, const Call& call) {
  hxAiBehaviorTreeDecoratorData* d = decoratorData(data);
  exitChildIfRunning(node, data, call);
  // Only a loop that is waiting on the active list has an entry to remove.
  if (!d->activeOrCount) return;
  d->wait = 0;
  d->activeOrCount = 0;
  call.instance->removeActive(node->ownIndex);
}

bool loopNOnEnter(Node* node, void* data, const Call& call) {
  decoratorData(data)->activeOrCount = 0;
  return enterChild(node, data, call);
}

hxExecutionStatus loopNOnChildExit(Node* node, void* data, const Call& call, uint32_t, hxExecutionStatus status) {
  hxAiBehaviorTreeDecoratorData* d = decoratorData(data);
  d->childRunning = 0;
  if (status == ExecutionStatusFail || status == ExecutionStatusAbort) return status;
  // Counts successes since the entry. With a count of 3, the first two loop and the third ends the
  // loop with success. A count of 0 or 1 ends it at the first success.
  if (++d->activeOrCount >= fieldsOf(node).count) return ExecutionStatusSuccess;
  call.instance->addActive(node->ownIndex);
  d->wait = 0;
  return ExecutionStatusRunning;
}

hxExecutionStatus loopNExecute(Node* node, void* data, const Call& call) {
  return loopExecute(node, data, call, false);
}

void loopNOnExit(Node* node, void* data, const Call& call) {
  if (decoratorData(data)->childRunning) {
    exitChildIfRunning(node, data, call);
  } else {
    call.instance->removeActive(node->ownIndex);
  }
}

bool loopExecOnEnter(Node* node, void* data, const Call& call) {
  hxAiBehaviorTreeDecoratorData* d = decoratorData(data);
  d->stamp = call.time;
  d->activeOrCount = 0;
  // A child that cannot start now is retried by loopExecExecute. The loop marks itself as waiting
  // and joins the active list, and its entry never refuses.
  if (!enterChild(node, data, call)) {
    d->activeOrCount = 1;
    call.instance->addActive(node->ownIndex);
  }
  // The child's exit ends LoopExec through the default onChildExit, which passes the status
  // through.
  return true;
}

hxExecutionStatus loopExecExecute(Node* node, void* data, const Call& call) {
  hxAiBehaviorTreeDecoratorData* d = decoratorData(data);
  // Tries again only every values[0] seconds. With an interval of 1.5 and a refusal at t = 0, the
  // retries come at the first ticks from 1.5 and from 3.0 on.
  if (call.time - d->stamp < fieldsOf(node).values[0]) return ExecutionStatusRunning;
  if (enterChild(node, data, call)) {
    d->activeOrCount = 0;
    call.instance->removeActive(node->ownIndex);
  } else {
    // A refused retry restarts the interval from now.
    d->stamp = call.time;
  }
  return ExecutionStatusRunning;
}

void loopExecOnExit(Node* node, void* data, const Call& call) {
  hxAiBehaviorTreeDecoratorData* d = decoratorData(data);
  // While waiting, it is on the active list. Otherwise a child may be running.
  if (d->activeOrCount) {
    d->activeOrCount = 0;
    call.instance->removeActive(node->ownIndex);
  } else {
    exitChildIfRunning(node, data, call);
  }
}

// ---- tasks

void* taskAlloc(Node*, hxHeap* heap) { return hxAlloc(heap, sizeof(TaskData)); }
void taskInit(Node*, hxHeap*, void* data) { *static_cast<TaskData*>(data) = {0.0f, 0.0f}; }

// The length comes from the file. Success arrives on the first execute at least that many seconds
// after entry.
bool waitOnEnter(Node* node, void* data, const Call& call) {
  auto* d = static_cast<TaskData*>(data);
  d->start = call.time;
  d->duration = static_cast<Task*>(node)->fields.values[0];
  return hxAiBehaviorTreeTaskOnEnter(node, data, call);
}

bool randomWaitOnEnter(Node* node, void* data, const Call& call) {
  auto* d = static_cast<TaskData*>(data);
  const Fields& f = static_cast<Task*>(node)->fields;
  // The bounds are read as floats from the blackboard, so missing keys give 0 and 0 and a wait of
  // zero length.
  const float lo = Blackboard::getValueF32(call.blackboard, f.keys[0]);
  const float hi = Blackboard::getValueF32(call.blackboard, f.keys[1]);
  d->start = call.time;
  // The duration lies between lo and hi in proportion to the draw. During an abort the draw is 0,
  // so the duration is lo.
  d->duration = lo + draw(call) * (hi - lo);
  return hxAiBehaviorTreeTaskOnEnter(node, data, call);
}

hxExecutionStatus waitExecute(Node*, void* data, const Call& call) {
  const auto* d = static_cast<const TaskData*>(data);
  // With start 5 and duration 2, the task reports running at t = 6.9 and success at t = 7. A
  // duration of 0 or less succeeds on the first execute.
  return d->duration > call.time - d->start ? ExecutionStatusRunning : ExecutionStatusSuccess;
}

// The Force tasks join the active list on entry and report their fixed status on their first
// execute.
hxExecutionStatus forceSuccess(Node*, void*, const Call&) { return ExecutionStatusSuccess; }
hxExecutionStatus forceFail(Node*, void*, const Call&) { return ExecutionStatusFail; }
hxExecutionStatus forceAbort(Node*, void*, const Call&) { return ExecutionStatusAbort; }

// ---- operation tables

// The operations of the three shapes, from what each type changes.
constexpr hxAiBehaviorTreeNodeOps compositeOps(decltype(hxAiBehaviorTreeNodeOps::allocInstanceData) alloc,
                                               decltype(hxAiBehaviorTreeNodeOps::initInstanceData) init,
                                               decltype(hxAiBehaviorTreeNodeOps::onEnter) onEnter,
                                               decltype(hxAiBehaviorTreeNodeOps::onExit) onExit,
                                               decltype(hxAiBehaviorTreeNodeOps::onChildExit) onChildExit,
                                               decltype(hxAiBehaviorTreeNodeOps::isRunning) isRunning,
                                               decltype(hxAiBehaviorTreeNodeOps::execute) execute = neverActive) {
  // Every composite can always execute. Only Override adds itself to the active list, so only it
  // supplies an execute of its own.
  return {noDestroy, alloc, init, freeData, alwaysTrue, onEnter, onExit, onChildExit, execute, isRunning};
}

constexpr hxAiBehaviorTreeNodeOps decoratorOps(
    decltype(hxAiBehaviorTreeNodeOps::canExecute) canExecute,
    decltype(hxAiBehaviorTreeNodeOps::onEnter) onEnter = hxAiBehaviorTreeDecoratorOnEnter,
    decltype(hxAiBehaviorTreeNodeOps::onExit) onExit = hxAiBehaviorTreeDecoratorOnExit,
    decltype(hxAiBehaviorTreeNodeOps::onChildExit) onChildExit = hxAiBehaviorTreeDecoratorOnChildExit,
    decltype(hxAiBehaviorTreeNodeOps::execute) execute = neverActive) {
  // A decorator's test is canExecute. Enter, exit and child exit default to entering the child,
  // exiting it, and passing its status through.
  return {noDestroy,   hxAiBehaviorTreeDecoratorAlloc, hxAiBehaviorTreeDecoratorInit, hxAiBehaviorTreeDecoratorRelease,
          canExecute,  onEnter,                        onExit,                        onChildExit,
          execute,     hxAiBehaviorTreeDecoratorIsRunning};
}

constexpr hxAiBehaviorTreeNodeOps taskOps(
    decltype(hxAiBehaviorTreeNodeOps::execute) execute,
    decltype(hxAiBehaviorTreeNodeOps::onEnter) onEnter = hxAiBehaviorTreeTaskOnEnter, bool timed = false) {
  // Only the timed tasks get instance data. All of them use the active list for running and report
  // ExecutionStatusFail to any child exit.
  return {noDestroy,
          timed ? taskAlloc : noData,
          timed ? taskInit : noInit,
          freeData,
          hxAiBehaviorTreeTaskCanExecute,
          onEnter,
          hxAiBehaviorTreeTaskOnExit,
          hxAiBehaviorTreeTaskOnChildExit,
          execute,
          hxAiBehaviorTreeTaskIsRunning};
}

const hxAiBehaviorTreeNodeOps kSequence =
    compositeOps(orderedAlloc, orderedInit, sequenceOnEnter, orderedOnExit, sequenceOnChildExit, orderedIsRunning);
const hxAiBehaviorTreeNodeOps kSelector =
    compositeOps(orderedAlloc, orderedInit, selectorOnEnter, orderedOnExit, selectorOnChildExit, orderedIsRunning);
const hxAiBehaviorTreeNodeOps kRandomSelector =
    compositeOps(orderedAlloc, orderedInit, randomOnEnter, orderedOnExit, selectorOnChildExit, randomIsRunning);
const hxAiBehaviorTreeNodeOps kParallel =
    compositeOps(parallelAlloc, parallelInit, parallelOnEnter, parallelOnExit, parallelOnChildExit, parallelIsRunning);
const hxAiBehaviorTreeNodeOps kParallelAll =
    compositeOps(parallelAlloc, parallelInit, parallelAllOnEnter, parallelOnExit,
                 parallelUntilOnChildExit<ExecutionStatusSuccess>, parallelIsRunning);
const hxAiBehaviorTreeNodeOps kParallelAny = compositeOps(parallelAlloc, parallelInit, parallelOnEnter, parallelOnExit,
                                                          parallelUntilOnChildExit<ExecutionStatusFail>,
                                                          parallelIsRunning);
// Override is the one composite with an execute of its own, to watch for its override child.
const hxAiBehaviorTreeNodeOps kParallelOverride = compositeOps(
    parallelAlloc, parallelInit, overrideOnEnter, overrideOnExit, overrideOnChildExit, parallelIsRunning,
    overrideExecute);
const hxAiBehaviorTreeNodeOps kAngleCheck = decoratorOps(angleCheck);
const hxAiBehaviorTreeNodeOps kDistanceCheck = decoratorOps(distanceCheck);
const hxAiBehaviorTreeNodeOps kOnRightSideCheck = decoratorOps(onRightSideCheck);
const hxAiBehaviorTreeNodeOps kAboveDis = decoratorOps(aboveDis);
const hxAiBehaviorTreeNodeOps kRangeCheck = decoratorOps(rangeCheck);
const hxAiBehaviorTreeNodeOps kRandom = decoratorOps(randomCheck);
const hxAiBehaviorTreeNodeOps kBool = decoratorOps(boolCheck);
// Not changes both the test and the entry. The default child exit leaves the child's status as it
// is.
const hxAiBehaviorTreeNodeOps kNot = decoratorOps(notCanExecute, notOnEnter);
const hxAiBehaviorTreeNodeOps kNegate = decoratorOps(alwaysTrue, hxAiBehaviorTreeDecoratorOnEnter,
                                                     hxAiBehaviorTreeDecoratorOnExit, negateOnChildExit);
const hxAiBehaviorTreeNodeOps kCoolDown =
    decoratorOps(alwaysTrue, coolDownOnEnter, coolDownOnExit, coolDownOnChildExit, coolDownExecute);
const hxAiBehaviorTreeNodeOps kLoopInf =
    decoratorOps(alwaysTrue, loopInfOnEnter, loopInfOnExit, loopInfOnChildExit, loopInfExecute);
const hxAiBehaviorTreeNodeOps kLoopN =
    decoratorOps(alwaysTrue, loopNOnEnter, loopNOnExit, loopNOnChildExit, loopNExecute);
const hxAiBehaviorTreeNodeOps kLoopExec = decoratorOps(alwaysTrue, loopExecOnEnter, loopExecOnExit,
                                                       hxAiBehaviorTreeDecoratorOnChildExit, loopExecExecute);
const hxAiBehaviorTreeNodeOps kWait = taskOps(waitExecute, waitOnEnter, true);
const hxAiBehaviorTreeNodeOps kRandomWait = taskOps(waitExecute, randomWaitOnEnter, true);
const hxAiBehaviorTreeNodeOps kForceSuccess = taskOps(forceSuccess);
const hxAiBehaviorTreeNodeOps kForceFail = taskOps(forceFail);
const hxAiBehaviorTreeNodeOps kForceAbort = taskOps(forceAbort);

// ---- the kinds: record shape, operations and type-data format

enum Shape : uint8_t { ShapeOrdered, ShapeRandom, ShapeParallel, ShapeOverride, ShapeDecorator, ShapeTask };
// What a stored field becomes: the angle's cosine, or distances squared.
enum Stored : uint8_t { StoredAsRead, StoredCosine, StoredSquares };

// One built-in kind. The position of its entry in kKinds is the template argument of its factory.
struct Kind {
  const char* name;
  Shape shape;
  const hxAiBehaviorTreeNodeOps* ops;
  const char* format;  // the type data in file order: 'f' a number, 'k' a key, 'u' a count
  Stored stored;
};

// Types are looked up by the hash of the name, and the name is also what the log lines print.
constexpr Kind kKinds[hxAiBehaviorTreeBuiltinTypeCount] = {
    {"CompositeParallelAll", ShapeParallel, &kParallelAll, "", StoredAsRead},
    {"CompositeParallelAny", ShapeParallel, &kParallelAny, "", StoredAsRead},
    {"CompositeParallelOverride", ShapeOverride, &kParallelOverride, "", StoredAsRead},
    {"CompositeParallel", ShapeParallel, &kParallel, "", StoredAsRead},
    {"CompositeSelector", ShapeOrdered, &kSelector, "", StoredAsRead},
    {"CompositeRandomSelector", ShapeRandom, &kRandomSelector, "", StoredAsRead},
    {"CompositeSequence", ShapeOrdered, &kSequence, "", StoredAsRead},
    {"DecoratorAngleCheck", ShapeDecorator, &kAngleCheck, "fkkk", StoredCosine},
    {"DecoratorCoolDown", ShapeDecorator, &kCoolDown, "f", StoredAsRead},
    {"DecoratorDistanceCheck", ShapeDecorator, &kDistanceCheck, "fkk", StoredSquares},
    {"DecoratorOnRightSideCheck", ShapeDecorator, &kOnRightSideCheck, "kkk", StoredAsRead},
    {"DecoratorAboveDis", ShapeDecorator, &kAboveDis, "kkf", StoredAsRead},
    {"DecoratorRangeCheck", ShapeDecorator, &kRangeCheck, "ffkk", StoredSquares},
    {"DecoratorLoopInf", ShapeDecorator, &kLoopInf, "", StoredAsRead},
    {"DecoratorLoopN", ShapeDecorator, &kLoopN, "u", StoredAsRead},
    {"DecoratorLoopExec", ShapeDecorator, &kLoopExec, "f", StoredAsRead},
    {"DecoratorNot", ShapeDecorator, &kNot, "", StoredAsRead},
    {"DecoratorNegate", ShapeDecorator, &kNegate, "", StoredAsRead},
    {"DecoratorRandom", ShapeDecorator, &kRandom, "f", StoredAsRead},
    {"DecoratorBool", ShapeDecorator, &kBool, "k", StoredAsRead},
    {"TaskWait", ShapeTask, &kWait, "f", StoredAsRead},
    {"TaskRandomWait", ShapeTask, &kRandomWait, "kk", StoredAsRead},
    {"TaskForceSuccess", ShapeTask, &kForceSuccess, "", StoredAsRead},
    {"TaskForceFail", ShapeTask, &kForceFail, "", StoredAsRead},
    {"TaskForceAbort", ShapeTask, &kForceAbort, "", StoredAsRead},
};

// Reads the kind's fields; false when the type data runs short.
bool readFields(const Kind& kind, const uint8_t* bytes, uint64_t available, Fields* out, uint32_t* used) {
  // The reader tracks the bytes used and whether any read ran past available bytes. All reads are
  // tried first, and ok() is checked once after them.
  hxByteReader r(bytes, available);
  uint32_t values = 0, keys = 0;
  for (const char* f = kind.format; *f; ++f) {
    if (*f == 'f') out->values[values++] = r.f32("number");
    if (*f == 'k') out->keys[keys++] = r.u32("key");
    if (*f == 'u') out->count = r.u32("count");
  }
  if (!r.ok()) return false;
  // The file gives an angle in radians. It is stored as its cosine, so angleCheck compares a dot
  // product without calling acos.
  if (kind.stored == StoredCosine) out->values[0] = std::cos(out->values[0]);
  // Every number of the kind is squared, so distanceCheck and rangeCheck compare squared lengths
  // without a square root.
  if (kind.stored == StoredSquares)
    for (uint32_t i = 0; i < values; ++i) out->values[i] = out->values[i] * out->values[i];
  *used = uint32_t(r.at);
  return true;
}

template <int K>
Node* createKind(hxHeap* heap, uint32_t childCount) {
  const Kind& kind = kKinds[K];
  if (kind.shape == ShapeDecorator) return hxAiBehaviorTreeCreateDecorator(heap, sizeof(Decorator), kind.ops);
  // The child count is widened to 64 bits before the multiply, so a huge count cannot wrap the
  // size.
  uint64_t bytes = kind.shape == ShapeTask ? sizeof(Task) : sizeof(Composite) + uint64_t(childCount) * 4;
  // The sums need 8-byte alignment. With 3 children, the end of the child list is rounded up to a
  // multiple of 8, and then 4 sums of 8 bytes follow.
  if (kind.shape == ShapeRandom) bytes = ((bytes + 7) & ~uint64_t(7)) + (uint64_t(childCount) + 1) * 8;
  auto* block = static_cast<uint8_t*>(hxAlloc(heap, bytes));
  if (!block) {
    hxLogStub("behaviour tree: out of memory for a %s node\n", kind.name);
    return nullptr;
  }
  std::memset(block, 0, bytes);
  Node* node = reinterpret_cast<Node*>(block);
  node->ops = kind.ops;
  node->parentIndex = kNone;
  if (kind.shape != ShapeTask) {
    Composite* c = composite(node);
    // The pointers are set only after zero-filling the block, so a composite with no children
    // still has valid, empty arrays.
    c->children = reinterpret_cast<uint32_t*>(block + sizeof(Composite));
    if (kind.shape == ShapeRandom)
      c->sums = reinterpret_cast<int64_t*>(block + ((sizeof(Composite) + uint64_t(childCount) * 4 + 7) & ~uint64_t(7)));
  }
  return node;
}

template <int K>
uint32_t constructKind(hxHeap*, Node* node, const uint8_t* typeData, uint64_t available, const uint32_t* childIndices,
                       uint32_t childCount, hxGameEngineSystems*) {
  const Kind& kind = kKinds[K];
  uint32_t used = 0;
  switch (kind.shape) {
    case ShapeDecorator:
      // Decorators take only their first child, and the type data follows as usual.
      if (!hxAiBehaviorTreeConstructDecorator(node, childIndices, childCount)) return hxAiBehaviorTreeConstructRefused;
      if (!readFields(kind, typeData, available, &decorator(node)->fields, &used)) break;
      return used;
    case ShapeTask:
      if (!readFields(kind, typeData, available, &static_cast<Task*>(node)->fields, &used)) break;
      return used;
    case ShapeOverride:
      if (childCount < 2) {
        hxLogStub("behaviour tree: %s with %u children, fewer than two\n", kind.name, childCount);
        return hxAiBehaviorTreeConstructRefused;
      }
      [[fallthrough]];
    default: {
      Composite* c = composite(node);
      c->childCount = childCount;
      if (childCount) std::memcpy(c->children, childIndices, uint64_t(childCount) * 4);  // none: no list to copy
      if (kind.shape != ShapeRandom) return 0;
      // A random selector's type data holds one signed 32-bit weight per child. If fewer bytes
      // than that are left, the node is refused with the "runs past" log.
      if (uint64_t(childCount) * 4 > available) break;
      c->sums[0] = 0;
      // The sums are built in 64 bits, so even a full list of the largest weights cannot overflow.
      for (uint32_t j = 0; j < childCount; ++j)
        c->sums[j + 1] = c->sums[j] + int32_t(hxReadU32(typeData, uint64_t(j) * 4));
      // This counts only the weight bytes, matching the 4 × childCount check above.
      return childCount * 4;
    }
  }
  hxLogStub("behaviour tree: %s type data runs past the file\n", kind.name);
  return hxAiBehaviorTreeConstructRefused;
}

template <int... K>
constexpr auto builtinTable(std::integer_sequence<int, K...>) {
  // One entry per kind, pairing its name with the factory made for its index.
  return std::array<hxAiBehaviorTreeBuiltinType, sizeof...(K)>{
      hxAiBehaviorTreeBuiltinType{kKinds[K].name, &createKind<K>, &constructKind<K>}...};
}

}  // namespace

// ---- shared behaviours

bool hxAiBehaviorTreeTaskCanExecute(Node*, void*, const Call&) { return true; }

// A task runs for as long as it is on the active list, and entering never fails.
bool hxAiBehaviorTreeTaskOnEnter(Node* node, void*, const Call& call) {
  call.instance->addActive(node->ownIndex);
  return true;
}

void hxAiBehaviorTreeTaskOnExit(Node* node, void*, const Call& call) { call.instance->removeActive(node->ownIndex); }

// Tasks have no children, so any child exit reports a failure.
hxExecutionStatus hxAiBehaviorTreeTaskOnChildExit(Node*, void*, const Call&, uint32_t, hxExecutionStatus) {
  return ExecutionStatusFail;
}

bool hxAiBehaviorTreeTaskIsRunning(Node* node, void*, const Call& call) {
  return call.instance->isActive(node->ownIndex);
}

void* hxAiBehaviorTreeDecoratorAlloc(Node*, hxHeap* heap) {
  return hxAlloc(heap, sizeof(hxAiBehaviorTreeDecoratorData));
}

// Zeroes the child flag, the wait, the count and the time stamp.
void hxAiBehaviorTreeDecoratorInit(Node*, hxHeap*, void* data) {
  *decoratorData(data) = {0, 0, 0, 0.0f};
}

void hxAiBehaviorTreeDecoratorRelease(Node*, hxHeap* heap, void* data) { hxFree(heap, data); }

bool hxAiBehaviorTreeDecoratorOnEnter(Node* node, void* data, const Call& call) {
  return enterChild(node, data, call);
}

void hxAiBehaviorTreeDecoratorOnExit(Node* node, void* data, const Call& call) {
  exitChildIfRunning(node, data, call);
}

// Clears the flag, since the child is no longer running, and leaves the status as it is.
hxExecutionStatus hxAiBehaviorTreeDecoratorOnChildExit(Node*, void* data, const Call&, uint32_t,
                                                       hxExecutionStatus status) {
  decoratorData(data)->childRunning = 0;
  return status;
}

// A decorator runs exactly as long as its child does.
bool hxAiBehaviorTreeDecoratorIsRunning(Node* node, void*, const Call& call) {
  return hxAiBehaviorTreeIsRunning(call, decoratorChild(node));
}

// The record size comes from the caller, so any larger record that begins with the decorator base
// can be made here. Returns null, with a log line, when there is no memory.
Node* hxAiBehaviorTreeCreateDecorator(hxHeap* heap, uint64_t bytes, const hxAiBehaviorTreeNodeOps* ops) {
  auto* node = static_cast<hxAiBehaviorTreeDecorator*>(hxAlloc(heap, bytes));
  if (!node) {
    hxLogStub("behaviour tree: out of memory for a decorator\n");
    return nullptr;
  }
  // Every field after the base starts at zero.
  std::memset(static_cast<void*>(node), 0, bytes);
  node->ops = ops;
  node->parentIndex = kNone;
  return node;
}

bool hxAiBehaviorTreeConstructDecorator(Node* node, const uint32_t* childIndices, uint32_t childCount) {
  if (childCount == 0) {
    hxLogStub("behaviour tree: a decorator without a child\n");
    return false;
  }
  // Only the first child is kept. Further child indices are accepted but ignored.
  static_cast<hxAiBehaviorTreeDecorator*>(node)->child = childIndices[0];
  return true;
}

namespace {
// A constexpr table of static storage, so the pointer taken from it below stays valid for the
// whole program.
constexpr auto kBuiltins = builtinTable(std::make_integer_sequence<int, hxAiBehaviorTreeBuiltinTypeCount>());
}  // namespace

const hxAiBehaviorTreeBuiltinType* const hxAiBehaviorTreeBuiltinTypes = kBuiltins.data();

// Each built-in name is registered under its FNV-1a hash, the same hash the header's typeNames
// list is built with.
void hxAiBehaviorTreeManager::registerBuiltinNodeTypes() {
  for (const hxAiBehaviorTreeBuiltinType& type : kBuiltins)
    registerNodeType(hxHashFnv1a(type.name), type.create, type.construct);
}
