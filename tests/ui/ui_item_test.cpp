// The item base: the anchored rectangle, layout round trips, the tree operations and their
// refusals, transforms, the quad writer and the hit test.
#include "engine/ui/ui_item.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/os/fault.h"
#include "tests/ui/ui_fixture.h"

namespace {

// Absolute tolerance used by expectNear for positions and sizes that pass through division.
constexpr float kEps = 1e-3f;

void expectNear(hxUIPoint actual, hxUIPoint expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, kEps) << what;
  EXPECT_NEAR(actual.y, expected.y, kEps) << what;
}

// One anchor rule and the new screen size to lay the rectangle for, with the position and size
// expected in screen units.
struct AnchorCase {
  const char* name;
  uint32_t anchors;
  float newWidth, newHeight;
  hxUIPoint position, size;  // expected, from (100, 200, 300, 100) at 1334 x 750
};

// Width ratio for a 2000-wide screen from the 1334 reference, about 1.4993.
constexpr float kSx = 2000.0f / 1334.0f;
// Design distance from the rectangle's right edge to the screen's: 1334 - (100 + 300) = 934.
constexpr float kRightMargin = 1334.0f - 400.0f;

// Worked cases at 1334 x 375: sizes follow the height ratio 0.5, giving 150 x 50. Right keeps the
// 934 margin: x = 1334 - 934 - 150 = 250. Bottom halves 750 - 200 - 100 = 450 to 225: y = 375 -
// 225 - 50 = 100. Centre x keeps the centre 100 + 150 = 250, then subtracts half the width 75 to
// give 175.
const AnchorCase kAnchorCases[] = {
    // Height halved: sizes follow the height ratio.
    {"none keeps the position", 0, 1334, 375, {100, 200}, {150, 50}},
    {"left", AnchorLeft, 1334, 375, {100, 200}, {150, 50}},
    {"right keeps its margin", AnchorRight, 1334, 375, {1334 - kRightMargin - 150, 200}, {150, 50}},
    {"left and right stretch", AnchorLeft | AnchorRight, 1334, 375, {100, 200}, {300, 50}},
    {"top halves y", AnchorTop, 1334, 375, {100, 100}, {150, 50}},
    {"bottom halves the distance to the bottom", AnchorBottom, 1334, 375, {100, 375 - 225 - 50}, {150, 50}},
    {"top and bottom stretch", AnchorTop | AnchorBottom, 1334, 375, {100, 100}, {150, 50}},
    {"center x", AnchorCenterX, 1334, 375, {250 - 75, 200}, {150, 50}},
    {"center x beats left", AnchorCenterX | AnchorLeft, 1334, 375, {250 - 75, 200}, {150, 50}},
    {"center y", AnchorCenterY, 1334, 375, {100, 125 - 25}, {150, 50}},
    {"center y beats top", AnchorCenterY | AnchorTop, 1334, 375, {100, 125 - 25}, {150, 50}},
    // Width widened: the height ratio is 1.
    {"none, wider", 0, 2000, 750, {100, 200}, {300, 100}},
    {"left, wider", AnchorLeft, 2000, 750, {100 * kSx, 200}, {300, 100}},
    {"right, wider", AnchorRight, 2000, 750, {2000 - kRightMargin * kSx - 300, 200}, {300, 100}},
    {"left and right, wider", AnchorLeft | AnchorRight, 2000, 750, {100 * kSx, 200}, {300 * kSx, 100}},
    {"center x, wider", AnchorCenterX, 2000, 750, {250.0f / 1334.0f * 2000 - 150, 200}, {300, 100}},
    {"bottom and right, wider", AnchorBottom | AnchorRight, 2000, 750, {2000 - kRightMargin * kSx - 300, 200},
     {300, 100}},
};

class UiItem : public UiTest {};

// A bare stack item is enough here: only position, size and anchors feed computeAnchoredRect. The
// old size passed in is always 1334 x 750.
TEST_F(UiItem, AnchoredRectangleFollowsTheFirstMatchingRulePerAxis) {
  for (const AnchorCase& c : kAnchorCases) {
    hxUIItem it;
    it.position = {100, 200};
    it.size = {300, 100};
    it.anchors = c.anchors;
    hxUIPoint position, size;
    hxUIItem::computeAnchoredRect(&it, c.newWidth, c.newHeight, 1334, 750, &position, &size);
    expectNear(position, c.position, std::string(c.name) + ": position");
    expectNear(size, c.size, std::string(c.name) + ": size");
  }
}

// The parent is created with size 0, and its layout is run to heights 750, 375 and 0. Each time
// the child's rectangle must stay finite rather than come from dividing by a zero old size.
TEST_F(UiItem, AZeroReferenceSizeKeepsTheLayoutFinite) {
  // A parent made with size 0 lays its children out from an old size of 0.
  context.screenSize = {1334, 375};
  hxUIItem* parent = item("p", 10, 10, 0, 0);
  hxUIItem* child = item("c", 15, 15, 10, 10, AnchorCenterX | AnchorCenterY);
  ASSERT_TRUE(hxUIItem::addChild(&context, parent, child));
  for (float h : {750.0f, 375.0f, 0.0f}) {
    parent->table->layout(parent, 1334, h, context.screenSize.x, context.screenSize.y);
    EXPECT_TRUE(std::isfinite(child->position.x) && std::isfinite(child->position.y)) << h;
    EXPECT_TRUE(std::isfinite(child->size.x) && std::isfinite(child->size.y)) << h;
  }
  // A design size not yet set: the item keeps its design values.
  context.designSize = {0, 0};
  context.screenSize = {1334, 750};
  hxUIItem* early = item("e", 0, 0, 40, 20, AnchorCenterX | AnchorBottom);
  EXPECT_TRUE(std::isfinite(early->position.x) && std::isfinite(early->position.y));
  expectNear(early->size, {40, 20}, "size with a zero design size");
  for (hxUIItem* it : {parent, child, early}) hxUIItem::destroy(&context, nullptr, it);
}

// Each screen size is laid from the design size and then straight back. All three levels must
// return to their stored values within kEps, whatever their anchors.
TEST_F(UiItem, DesignToScreenAndBackReturnsTheTree) {
  hxUIItem* root = item("r", 100, 50, 400, 300, AnchorRight | AnchorBottom);
  hxUIItem* child = item("c", 150, 80, 100, 60, AnchorCenterX | AnchorTop);
  hxUIItem* grandchild = item("g", 160, 90, 20, 20, AnchorLeft | AnchorRight | AnchorTop | AnchorBottom);
  ASSERT_TRUE(hxUIItem::addChild(&context, root, child));
  ASSERT_TRUE(hxUIItem::addChild(&context, child, grandchild));
  hxUIItem* all[] = {root, child, grandchild};
  hxUIPoint positions[3], sizes[3];
  for (int i = 0; i < 3; ++i) positions[i] = all[i]->position, sizes[i] = all[i]->size;
  for (hxUIPoint screen : {hxUIPoint{1334, 375}, hxUIPoint{2000, 750}, hxUIPoint{640, 480}}) {
    root->table->layout(root, screen.x, screen.y, 1334, 750);
    root->table->layout(root, 1334, 750, screen.x, screen.y);
    for (int i = 0; i < 3; ++i) {
      expectNear(all[i]->position, positions[i], "position " + std::to_string(i));
      expectNear(all[i]->size, sizes[i], "size " + std::to_string(i));
    }
  }
  for (hxUIItem* it : all) hxUIItem::destroy(&context, nullptr, it);
}

// At 1334 x 375 the height ratio is 0.5. The child at design (150, 160) is top-anchored, so it is
// stored at (150, 80).
TEST_F(UiItem, TreeOperationsKeepScreenPositionsInDesignUnits) {
  context.screenSize = {1334, 375};
  hxUIItem* parent = item("p", 100, 100, 200, 200);
  hxUIItem* child = item("c", 150, 160, 50, 50);
  hxUIPoint at;
  expectNear(*hxUIItem::getScreenPosition(&context, &at, child), {150, 160}, "before");
  expectNear(child->position, {150, 80}, "stored in screen pixels");  // top-anchored: y follows the height

  ASSERT_TRUE(hxUIItem::addChild(&context, parent, child));
  EXPECT_EQ(child->parent, parent);
  expectNear(*hxUIItem::getScreenPosition(&context, &at, child), {150, 160}, "after addChild");
  // Relative to the parent, laid out inside the parent's rectangle (whose width follows the height).
  expectNear(child->position, {25, 30}, "relative to the parent, on screen");

  hxUIItem::setScreenPosition(&context, child, {120, 110});
  expectNear(*hxUIItem::getScreenPosition(&context, &at, child), {120, 110}, "after setScreenPosition");

  hxUIItem::removeChild(&context, parent, child);
  EXPECT_EQ(child->parent, nullptr);
  EXPECT_EQ(parent->children.size, 0u);
  expectNear(*hxUIItem::getScreenPosition(&context, &at, child), {120, 110}, "after removeChild");
  // As a root again, design (120, 110) becomes (120, 55) on screen.
  expectNear(child->position, {120, 55}, "absolute, relaid as a root");

  // removeChild of a non-child only clears the parent link.
  hxUIItem* other = item("o", 0, 0, 10, 10);
  ASSERT_TRUE(hxUIItem::addChild(&context, other, child));
  const hxUIPoint before = child->position;
  hxUIItem::removeChild(&context, parent, child);
  EXPECT_EQ(child->parent, nullptr);
  EXPECT_EQ(other->children.size, 1u);
  expectNear(child->position, before, "non-child position");
  for (hxUIItem* it : {parent, child, other}) hxUIItem::destroy(&context, nullptr, it);
}

// The tree operations as whole-tree layouts: every item of the root's tree to the design size
// and back around the change. The operations lay only the path to the change and the subtree
// it moves; every rectangle must come out the same.
struct WholeTree {
  hxUIContext* context;

  void toDesign(hxUIItem* root) const {
    root->table->layout(root, context->designSize.x, context->designSize.y, context->screenSize.x,
                        context->screenSize.y);
  }
  void toScreen(hxUIItem* root) const {
    root->table->layout(root, context->screenSize.x, context->screenSize.y, context->designSize.x,
                        context->designSize.y);
  }
  hxUIPoint offsetOf(const hxUIItem* item) const {
    hxUIPoint offset = {0, 0};
    hxUIItem::addParentOffset(&offset, item);
    return offset;
  }
  // The parent link is cleared before the layout, but the child stays in the parent's list until
  // after toDesign, so it goes to design units with the tree. Its relative position then becomes
  // absolute by adding the parent's offset, and after removal it is laid back to the screen alone,
  // as its own root.
  void remove(hxUIItem* parent, hxUIItem* child) const {
    child->parent = nullptr;
    hxUIItem* root = hxUIItem::getRoot(parent);
    toDesign(root);
    const hxUIPoint offset = offsetOf(parent);
    child->position = {child->position.x + offset.x, child->position.y + offset.y};
    parent->children.removeValue(child);
    toScreen(root);
    toScreen(child);
  }
  // A child that already has a parent is detached first, which leaves it a root at screen size. It
  // is taken to design size alone, made relative to the parent's design offset, inserted, and laid
  // back together with the parent's root.
  void insert(hxUIItem* parent, hxUIItem* child, uint64_t index) const {
    if (child->parent) remove(child->parent, child);
    toDesign(child);
    hxUIItem* root = hxUIItem::getRoot(parent);
    toDesign(root);
    const hxUIPoint offset = offsetOf(parent);
    child->position = {child->position.x - offset.x, child->position.y - offset.y};
    ASSERT_TRUE(parent->children.insertAt(index, child));
    child->parent = parent;
    toScreen(root);
  }
  // The point is in design units and absolute. It becomes relative to the parent's design offset,
  // or stays as it is for a root.
  void move(hxUIItem* item, hxUIPoint point) const {
    hxUIItem* root = hxUIItem::getRoot(item);
    toDesign(root);
    const hxUIPoint offset = item->parent ? offsetOf(item->parent) : hxUIPoint{0, 0};
    item->position = {point.x - offset.x, point.y - offset.y};
    toScreen(root);
  }
  // Reads the item's design offset while its root is at design size, then lays the root back, so a
  // query leaves the layout as a full round trip would.
  hxUIPoint screenPosition(hxUIItem* item) const {
    hxUIItem* root = hxUIItem::getRoot(item);
    toDesign(root);
    const hxUIPoint at = offsetOf(item);
    toScreen(root);
    return at;
  }
};

// Both forests are built from the same specs, at each of the four screen sizes. After every step
// each item's four values and its parent are compared between the two forests.
TEST_F(UiItem, TreeOperationsLayOutTheSameRectanglesAsAWholeTreeLayout) {
  // Two identical forests; one changed through the operations, one through whole-tree layouts.
  // Names: r root, a and b its children, a1 a2 under a, b1 under b, f and g roots, g1 under g.
  enum { R, A, B, A1, A2, B1, F, G, G1, kCount };
  struct Spec {
    float x, y, w, h;
    uint32_t anchors;
    int parent;
  };
  // Parents are given by index into the same array. Every parent comes before its children, so the
  // addChild loop below always attaches into an existing item.
  const Spec specs[kCount] = {
      {40, 30, 800, 400, AnchorRight | AnchorBottom, -1},
      {140, 80, 300, 200, AnchorCenterX | AnchorCenterY, R},
      {500, 60, 200, 300, AnchorLeft | AnchorRight | AnchorTop | AnchorBottom, R},
      {160, 100, 100, 50, AnchorRight | AnchorCenterY, A},
      {200, 200, 180, 40, AnchorLeft | AnchorRight | AnchorBottom, A},
      {530, 90, 60, 60, 0, B},
      {900, 500, 120, 90, AnchorRight | AnchorTop, -1},
      {50, 600, 256, 64, AnchorCenterX | AnchorBottom, -1},
      {70, 610, 32, 32, AnchorLeft | AnchorTop | AnchorBottom, G},
  };
  enum Op { Insert, Remove, Move, Query, ResizeThenInsert };
  struct Step {
    const char* name;
    Op op;
    int item, parent;
    uint64_t index;
    hxUIPoint point;
  };
  // Steps run in order, each on the result of the ones before. Index 2 for F is the end of A's
  // list, which holds A1 and A2 at that point.
  const Step steps[] = {
      {"attach a root at the end", Insert, F, A, 2, {}},
      {"attach a root with a child under a nested child", Insert, G, A1, 0, {}},
      {"insert before the first sibling", Insert, B1, R, 0, {}},
      {"detach a nested child", Remove, A2, A, 0, {}},
      {"detach a subtree", Remove, A, R, 0, {}},
      {"move a nested child", Move, G1, -1, 0, {333, 222}},
      {"move a root", Move, R, -1, 0, {-20, 75}},
      {"move a child of a stretched parent", Move, B1, -1, 0, {700.5f, 10.25f}},
      {"query a deep item", Query, G1, -1, 0, {}},
      {"reparent across the tree", Insert, A1, B, 0, {}},
      {"resize the parent, then attach", ResizeThenInsert, A2, B, 1, {}},
  };
  // Only 1334 and 2668 wide count as exact below, with ratios 1 and 2. The other two screens allow
  // rounding for items the step didn't touch.
  const hxUIPoint screens[] = {{1334, 750}, {2668, 1500}, {1920, 1080}, {667, 1000}};
  for (hxUIPoint screen : screens) {
    context.screenSize = screen;
    hxUIItem* items[2][kCount];
    for (auto& forest : items) {
      for (int i = 0; i < kCount; ++i)
        forest[i] = item("x", specs[i].x, specs[i].y, specs[i].w, specs[i].h, specs[i].anchors);
      for (int i = 0; i < kCount; ++i) {
        if (specs[i].parent >= 0) {
          ASSERT_TRUE(hxUIItem::addChild(&context, forest[specs[i].parent], forest[i]));
        }
      }
    }
    hxUIItem** fast = items[0];
    hxUIItem** whole = items[1];
    const WholeTree reference{&context};
    auto indexOf = [](hxUIItem** forest, const hxUIItem* item) {
      for (int i = 0; i < kCount; ++i)
        if (forest[i] == item) return i;
      return -1;
    };
    // The operation's own items: the path down to where it works (before and after) and, but for
    // a query, the subtree it moves. Their layout is the same to the bit at any screen size. The
    // other items are left as they are, where a whole-tree layout takes them to the design size
    // and back: the same at sizes whose ratios round exactly, within rounding elsewhere.
    bool own[kCount];
    // Marks the item and each of its ancestors in the fast forest, which is how the path to a
    // change is found.
    auto markPath = [&](const hxUIItem* end) {
      for (const hxUIItem* p = end; p; p = p->parent) own[indexOf(fast, p)] = true;
    };
    const bool exactRatios = screen.x / 1334.0f == 2.0f || screen.x == 1334.0f;
    for (const Step& step : steps) {
      for (bool& o : own) o = false;
      markPath(fast[step.item]);
      if (step.parent >= 0) markPath(fast[step.parent]);
      const std::string what = std::string(step.name) + " at " + std::to_string(int(screen.x)) + "x" +
                               std::to_string(int(screen.y));
      switch (step.op) {
        // Both parents are laid to 1.5 and 1.25 times their current size in the same way, so the
        // insert that follows works under a parent whose size no longer matches its design layout.
        case ResizeThenInsert:
          for (hxUIItem** forest : {fast, whole}) {
            hxUIItem* parent = forest[step.parent];
            parent->table->layout(parent, 1.5f * parent->size.x, 1.25f * parent->size.y, parent->size.x,
                                  parent->size.y);
          }
          [[fallthrough]];
        case Insert:
          ASSERT_TRUE(hxUIItem::insertChild(&context, fast[step.parent], fast[step.item], step.index)) << what;
          reference.insert(whole[step.parent], whole[step.item], step.index);
          break;
        case Remove:
          hxUIItem::removeChild(&context, fast[step.parent], fast[step.item]);
          reference.remove(whole[step.parent], whole[step.item]);
          break;
        case Move:
          hxUIItem::setScreenPosition(&context, fast[step.item], step.point);
          reference.move(whole[step.item], step.point);
          break;
        case Query: {
          hxUIPoint at;
          hxUIItem::getScreenPosition(&context, &at, fast[step.item]);
          const hxUIPoint expected = reference.screenPosition(whole[step.item]);
          EXPECT_EQ(at.x, expected.x) << what;
          EXPECT_EQ(at.y, expected.y) << what;
          break;
        }
      }
      // Marked again after the operation, so the item's new path is also held exact.
      markPath(fast[step.item]);
      for (int i = 0; i < kCount; ++i) {
        bool moved = false;
        // moved is true when item i is the step's item or lies under it, and never for a query.
        for (const hxUIItem* p = fast[i]; p && step.op != Query; p = p->parent) moved |= p == fast[step.item];
        const std::string which = what + ", item " + std::to_string(i);
        const float values[2][4] = {
            {fast[i]->position.x, fast[i]->position.y, fast[i]->size.x, fast[i]->size.y},
            {whole[i]->position.x, whole[i]->position.y, whole[i]->size.x, whole[i]->size.y},
        };
        for (int k = 0; k < 4; ++k) {
          // Items on the path, items that moved, and every item at exact ratios must match bit for
          // bit. The others may differ by 1e-5 relative to the reference value, plus 1e-5.
          if (exactRatios || own[i] || moved) {
            EXPECT_EQ(values[0][k], values[1][k]) << which << ", value " << k;
          } else {
            EXPECT_NEAR(values[0][k], values[1][k], 1e-5f * (1.0f + std::fabs(values[1][k]))) << which;
          }
        }
        // Parent links are compared by index, so both forests must end with the same tree shape.
        EXPECT_EQ(indexOf(fast, fast[i]->parent), indexOf(whole, whole[i]->parent)) << which;
      }
    }
    for (auto& forest : items)
      for (hxUIItem* it : forest) hxUIItem::destroy(&context, nullptr, it);
  }
}

TEST_F(UiItem, TreeOperationsOnAVeryDeepTreeLayOutTheSameRectanglesAsAWholeTreeLayout) {
  // A chain of 40 nested items, deeper than the operations walk on their own, in two copies.
  context.screenSize = {1920, 1080};
  constexpr int kDepth = 40;
  hxUIItem* chains[2][kDepth];
  for (auto& chain : chains) {
    for (int i = 0; i < kDepth; ++i) {
      // Sizes shrink by 1 at each level and anchors alternate, so each level's layout differs from
      // its neighbours'.
      chain[i] = item("d", 10.0f + i, 20.0f + i, 400.0f - i, 300.0f - i,
                      i % 2 ? AnchorCenterX | AnchorBottom : AnchorRight | AnchorTop);
      if (i) {
        ASSERT_TRUE(hxUIItem::addChild(&context, chain[i - 1], chain[i]));
      }
    }
  }
  // One loose item per chain, centre-anchored in y, is attached under the deepest link.
  hxUIItem* loose[2] = {item("l", 5, 5, 50, 50, AnchorCenterY), item("l", 5, 5, 50, 50, AnchorCenterY)};
  const WholeTree reference{&context};
  ASSERT_TRUE(hxUIItem::addChild(&context, chains[0][kDepth - 1], loose[0]));
  reference.insert(chains[1][kDepth - 1], loose[1], 0);
  hxUIItem::setScreenPosition(&context, chains[0][kDepth - 2], {33, 44});
  reference.move(chains[1][kDepth - 2], {33, 44});
  hxUIPoint at;
  hxUIItem::getScreenPosition(&context, &at, loose[0]);
  const hxUIPoint expected = reference.screenPosition(loose[1]);
  EXPECT_EQ(at.x, expected.x);
  EXPECT_EQ(at.y, expected.y);
  // Detaching the last link reduces the chain to 39 levels. The loop below still compares all 40,
  // the detached one included.
  hxUIItem::removeChild(&context, chains[0][kDepth - 2], chains[0][kDepth - 1]);
  reference.remove(chains[1][kDepth - 2], chains[1][kDepth - 1]);
  for (int i = 0; i < kDepth; ++i) {
    EXPECT_EQ(chains[0][i]->position.x, chains[1][i]->position.x) << i;
    EXPECT_EQ(chains[0][i]->position.y, chains[1][i]->position.y) << i;
    EXPECT_EQ(chains[0][i]->size.x, chains[1][i]->size.x) << i;
    EXPECT_EQ(chains[0][i]->size.y, chains[1][i]->size.y) << i;
  }
  EXPECT_EQ(loose[0]->position.x, loose[1]->position.x);
  EXPECT_EQ(loose[0]->position.y, loose[1]->position.y);
  for (auto& chain : chains)
    for (hxUIItem* it : chain) hxUIItem::destroy(&context, nullptr, it);
  for (hxUIItem* it : loose) hxUIItem::destroy(&context, nullptr, it);
}

// Each refusal must return false and log "refused". It must leave the chain a > b > c and every
// position exactly as they were.
TEST_F(UiItem, CyclesAndBadIndicesAreRefusedWithNothingChanged) {
  hxUIItem* a = item("a", 0, 0, 100, 100);
  hxUIItem* b = item("b", 10, 10, 50, 50);
  hxUIItem* c = item("c", 20, 20, 10, 10);
  ASSERT_TRUE(hxUIItem::addChild(&context, a, b));
  ASSERT_TRUE(hxUIItem::addChild(&context, b, c));
  struct Refusal {
    const char* name;
    hxUIItem* parent;
    hxUIItem* child;
    uint64_t index;  // UINT64_MAX: addChild
  };
  // Index 2 is past the end, since a has one child and the only valid inserts are at 0 and 1.
  const Refusal refusals[] = {
      {"self", b, b, UINT64_MAX},           {"parent's parent", c, a, UINT64_MAX},
      {"own parent under child", c, b, UINT64_MAX}, {"insert self", a, a, 0},
      {"insert ancestor", c, a, 0},         {"index past the end", a, c, 2},
  };
  for (const Refusal& r : refusals) {
    log.clear();
    const hxUIPoint positions[3] = {a->position, b->position, c->position};
    const bool done = r.index == UINT64_MAX ? hxUIItem::addChild(&context, r.parent, r.child)
                                            : hxUIItem::insertChild(&context, r.parent, r.child, r.index);
    EXPECT_FALSE(done) << r.name;
    EXPECT_TRUE(log.contains("refused")) << r.name;
    EXPECT_EQ(a->parent, nullptr) << r.name;
    EXPECT_EQ(b->parent, a) << r.name;
    EXPECT_EQ(c->parent, b) << r.name;
    EXPECT_EQ(a->children.size, 1u) << r.name;
    EXPECT_EQ(b->children.size, 1u) << r.name;
    EXPECT_EQ(c->children.size, 0u) << r.name;
    expectNear(a->position, positions[0], r.name);
    expectNear(b->position, positions[1], r.name);
    expectNear(c->position, positions[2], r.name);
  }
  for (hxUIItem* it : {a, b, c}) hxUIItem::destroy(&context, nullptr, it);
}

// insertChild on an item that already has a parent removes it from the first parent. The test then
// checks that the screen position comes through in design units.
TEST_F(UiItem, ReparentingDetachesFromTheOldParentFirst) {
  context.screenSize = {1334, 375};
  hxUIItem* first = item("f", 100, 100, 200, 200);
  hxUIItem* second = item("s", 500, 300, 200, 200);
  hxUIItem* child = item("c", 150, 150, 20, 20);
  ASSERT_TRUE(hxUIItem::addChild(&context, first, child));
  ASSERT_TRUE(hxUIItem::insertChild(&context, second, child, 0));
  EXPECT_EQ(first->children.size, 0u);
  ASSERT_EQ(second->children.size, 1u);
  EXPECT_EQ(second->children[0], child);
  EXPECT_EQ(child->parent, second);
  hxUIPoint at;
  expectNear(*hxUIItem::getScreenPosition(&context, &at, child), {150, 150}, "kept on screen");
  // Added again to the same parent: still listed once.
  ASSERT_TRUE(hxUIItem::addChild(&context, second, child));
  EXPECT_EQ(second->children.size, 1u);

  // A stack layer whose list lives on the context heap. destroyItems releases its items through
  // the table.
  hxUILayer layer{hxUIItemList(&context.heap)};
  for (hxUIItem* it : {first, second, child}) layer.items.pushBack(it);
  hxUILayer::buildVertices(&layer, &buffer, nullptr);
  // c is a child of s and also listed, yet it is built once, right after s.
  EXPECT_EQ(entries, (std::vector<std::string>{"build f", "build s", "build c"}));
  hxUILayer::destroyItems(&layer, nullptr, &context);
}

// Children build right after their parent in children order. Inserting b at 0 puts it before a,
// even though the layer lists a first.
TEST_F(UiItem, InsertAtZeroBuildsFirst) {
  hxUIItem* parent = item("p", 0, 0, 100, 100);
  hxUIItem* a = item("a", 0, 0, 10, 10);
  hxUIItem* b = item("b", 0, 0, 10, 10);
  ASSERT_TRUE(hxUIItem::addChild(&context, parent, a));
  ASSERT_TRUE(hxUIItem::insertChild(&context, parent, b, 0));
  hxUILayer layer{hxUIItemList(&context.heap)};
  for (hxUIItem* it : {parent, a, b}) layer.items.pushBack(it);
  hxUILayer::buildVertices(&layer, &buffer, nullptr);
  EXPECT_EQ(entries, (std::vector<std::string>{"build p", "build b", "build a"}));
  hxUILayer::destroyItems(&layer, nullptr, &context);
}

// Each vertex is 36 bytes and each quad is 6 vertices, so the child's quad starts at byte 216. Per
// quad the order is top-left, bottom-left, top-right, bottom-left, bottom-right, top-right.
TEST_F(UiItem, QuadWriterOrderAndComposedTransforms) {
  // A parent turned 90 degrees and scaled 2 in x about its centre, with a child at (10, 0).
  hxUIItem* parent = item("p", 100, 100, 40, 20);
  hxUIItem* child = item("c", 110, 100, 10, 10);
  ASSERT_TRUE(hxUIItem::addChild(&context, parent, child));
  parent->rotation = float(M_PI / 2);
  parent->scale = {2, 1};
  hxUILayer layer{hxUIItemList(&context.heap)};
  layer.items.pushBack(parent);
  layer.items.pushBack(child);
  hxUILayer::buildVertices(&layer, &buffer, nullptr);
  ASSERT_EQ(entries, (std::vector<std::string>{"build p", "build c"}));
  EXPECT_EQ(reinterpret_cast<JournalItem*>(parent)->vertexOffset, 0u);
  EXPECT_EQ(reinterpret_cast<JournalItem*>(child)->vertexOffset, 6 * 36u);

  // Parent corner (x, y) -> centre (120, 110) + R90(S(x - 120, y - 110)); with y downward a
  // positive angle turns clockwise: (dx, dy) -> (-dy, dx).
  auto parentMap = [](float x, float y) { return hxUIPoint{120 - (y - 110), 110 + 2 * (x - 120)}; };
  // The child's corners are relative to the parent: absolute (100 + x, 100 + y) before the
  // parent's transform.
  auto childMap = [&](float x, float y) { return parentMap(100 + x, 100 + y); };
  struct Row {
    uint32_t vertex;
    hxUIPoint position;
    hxUIPoint uv;
  };
  const Row rows[] = {
      {0, parentMap(100, 100), {0, 0}},  {1, parentMap(100, 120), {0, 1}},  {2, parentMap(140, 100), {1, 0}},
      {3, parentMap(100, 120), {0, 1}},  {4, parentMap(140, 120), {1, 1}},  {5, parentMap(140, 100), {1, 0}},
      {6, childMap(10, 0), {0, 0}},      {7, childMap(10, 10), {0, 1}},     {8, childMap(20, 0), {1, 0}},
      {10, childMap(20, 10), {1, 1}},
  };
  for (const Row& r : rows) {
    const hxUIVertex* v = vertexAt(r.vertex * 36);
    expectNear({v->x, v->y}, r.position, "vertex " + std::to_string(r.vertex));
    expectNear({v->u, v->v}, r.uv, "uv " + std::to_string(r.vertex));
    // z is always 0, and alpha comes from kWhite.
    EXPECT_EQ(v->z, 0.0f);
    EXPECT_EQ(v->a, 1.0f);
  }
  hxUILayer::destroyItems(&layer, nullptr, &context);
}

// The child's design rectangle runs from (150, 120) to (200, 160), edges included. Rotation 1 and
// scale 3 don't change it, so 200.01 and 160.01 miss, as does 149.99.
TEST_F(UiItem, HitTestIncludesTheEdgesAndIgnoresRotation) {
  hxUIItem* parent = item("p", 100, 100, 200, 100);
  hxUIItem* child = item("c", 150, 120, 50, 40);
  ASSERT_TRUE(hxUIItem::addChild(&context, parent, child));
  child->rotation = 1.0f;
  child->scale = {3, 3};
  const struct {
    hxUIPoint point;
    uint32_t hit;
  } cases[] = {{{150, 120}, 1}, {{200, 160}, 1}, {{200.01f, 150}, 0}, {{170, 160.01f}, 0}, {{149.99f, 130}, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(hxUIItem::hitTest(child, c.point), c.hit) << c.point.x << ", " << c.point.y;
  for (hxUIItem* it : {parent, child}) hxUIItem::destroy(&context, nullptr, it);
}

TEST_F(UiItem, AFullBufferRefusesTheWholeQuadAndNothingIsWrittenPastTheEnd) {
  hxUIItem* a = item("a", 0, 0, 10, 10);
  // 6 * 36 + 6 * 36 - 4 = 428 bytes: the first quad uses 216, and the second would need 432 in
  // total.
  buffer.size = 6 * 36 + 6 * 36 - 4;  // room for one quad and a few bytes short of the second
  // Filled with 0xAB first, so any byte written past the first quad would show.
  vertexBytes_.assign(vertexBytes_.size(), 0xAB);
  hxUILayer layer{hxUIItemList(&context.heap)};
  hxUIItem* b = item("b", 0, 0, 10, 10);
  layer.items.pushBack(a);
  layer.items.pushBack(b);
  hxUILayer::buildVertices(&layer, &buffer, nullptr);
  EXPECT_EQ(reinterpret_cast<JournalItem*>(a)->vertexOffset, 0u);
  EXPECT_EQ(reinterpret_cast<JournalItem*>(b)->vertexOffset, hxUINothingWritten);
  EXPECT_TRUE(log.contains("no room"));
  // The cursor stays at the end of the first quad, and the refused quad writes none of its 216
  // bytes.
  EXPECT_EQ(buffer.writeCursor, 6 * 36u);
  for (size_t i = 6 * 36; i < vertexBytes_.size(); ++i) ASSERT_EQ(vertexBytes_[i], 0xAB) << i;
  hxUILayer::destroyItems(&layer, nullptr, &context);
}

TEST_F(UiItem, AnExhaustedHeapGivesNullAndLeavesTheTreeAsItWas) {
  hxUIGroup* group = hxUIGroup::create(&context);
  ASSERT_NE(group, nullptr);
  hxUILayer* layer = hxUIGroup::addLayer(&context, group);
  hxUIItem* parent = item("p", 0, 0, 100, 100);
  hxUIItem* first = item("f", 10, 10, 10, 10);
  hxUIItem* second = item("s", 20, 20, 10, 10);
  ASSERT_TRUE(hxUIItem::addChild(&context, parent, first));  // held inline
  for (hxUIItem* it : {parent, first, second}) layer->items.pushBack(it);
  // Fill the region; then every request needs system memory, which is refused once per arming.
  std::vector<void*> filler;
  // Each allocation is armed to fail if it needs system memory. The first null therefore means the
  // region is full, and every later request will need the system.
  for (;;) {
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    void* p = hxAlloc(&context.heap, 16);
    if (!p) break;
    filler.push_back(p);
  }
  hxOsClearFaults();
  log.clear();
  // Each operation is armed separately, since an arming refuses one request.
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_EQ(hxUIGroup::create(&context), nullptr);
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_EQ(hxUIGroup::addLayer(&context, group), nullptr);
  // The refused addLayer leaves the group's layer count as it was.
  EXPECT_EQ(group->layers.size, 1u);
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_EQ(hxUIItem::create(&context, 0, {1, 1}, kWhite, 0), nullptr);
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  const hxUIPoint before = second->position;
  // parent already holds first, so taking second needs the children array to grow. When that
  // fails, second keeps no parent and its position.
  EXPECT_FALSE(hxUIItem::addChild(&context, parent, second));  // the children array cannot grow
  hxOsClearFaults();
  EXPECT_EQ(second->parent, nullptr);
  EXPECT_EQ(parent->children.size, 1u);
  expectNear(second->position, before, "a refused child stays where it was");
  EXPECT_TRUE(log.contains("out of memory for a group"));
  EXPECT_TRUE(log.contains("out of memory for a layer"));
  EXPECT_TRUE(log.contains("out of memory for an item"));
  EXPECT_TRUE(log.contains("cannot grow"));
  // The filler is freed before the group is destroyed, and the group's destroy releases the listed
  // items.
  for (void* p : filler) hxFree(&context.heap, p);
  hxUIGroup::destroy(&context, group);
}

}  // namespace
