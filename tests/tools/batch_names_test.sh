#!/bin/sh
# The batch check (cmake/batch_names.py) over small batches of its own: a file-local name that two
# files of a batch declare, or that a later file uses, is named with both files and lines; names
# that are not file-local, or are the later file's own, or meet only across batches, are not.
# Usage: batch_names_test.sh <python> <cmake/batch_names.py>
set -u
. "$(dirname "$0")/work.sh"
. "$(dirname "$0")/verdict.sh"
python=$1 check=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
cd "$work"

# shop.cpp keeps a copy of a header's helper to itself; camera.cpp, later in the batch, means the
# header's and is served the copy.
cat >shop.cpp <<'EOF'
#include "content.h"
namespace {
uint32_t tag(const char* code) { return fourCC(code); }
static_assert(sizeof(int) == 4, "int");
}  // namespace
static float clamp(float v) { return v < 0 ? 0 : v; }
namespace {
enum Mode { Quiet, Loud };
struct Row { int a, b; };
void PrintTo(const Row& row, std::ostream* out) { *out << row.a; }
using Rows = std::vector<Row>;
constexpr int kLimit = 3, kOther = 4;
}  // namespace
#define HX_TWICE(x) ((x) * 2)
#define HX_GONE 1
#undef HX_GONE
EOF
cat >camera.cpp <<'EOF'
namespace {
int clamp(int v) { return v < 0 ? 0 : v; }
struct Entry { int kind; uint32_t code; };
Entry entry() { return {1, tag("_cam")}; }
enum class Mode : int { Quiet };
constexpr int kOther = 5;
int twice(int v) { return HX_TWICE(v); }
int loudness() { return Loud; }
}  // namespace
EOF
# Nothing in clean.cpp meets shop.cpp: the same words as members, qualified names, locals,
# parameters, a named namespace's, strings, comments and the hooks a library looks up.
cat >clean.cpp <<'EOF'
#include "clean.h"
namespace hx {
int tag(int code) { return code; }
}  // namespace hx
struct Panel {
  static int kLimit;
  void clamp(float) {}
  int Quiet = 0;
};
int Panel::kLimit = 3;
extern "C" int fourCC(const char* code);
inline int Rows(int n) { return n; }
int Loud(int a, int b);
namespace {
void PrintTo(const Panel& p, std::ostream* out) { *out << p.Quiet; }
namespace own {
int kOther() { return 2; }
}  // namespace own
void draw(Panel& panel, int clamp) {
  static int calls = 0;
  auto [Row, Mode] = pair();
  const int HX_GONE = clamp + Row + Mode;  // tag(1) and "kLimit" are words here
  panel.clamp(1.0f);
  hx::tag(calls + HX_GONE);
  own::kOther();
  const char* text = "tag(\"x\") Quiet";
  std::vector<int> tag{1, 2}, Loud(3);
}
}  // namespace
TEST_F(PanelTest, Draws) { kLimit = 1; clamp(2.0f); }
void Panel2::draw() { Quiet = tag; }
EOF

"$python" "$check" --batch shop.cpp camera.cpp clean.cpp --batch camera.cpp >found 2>&1
status=$?
cat >expected <<'EOF'
batch 1: 'Mode' is local to shop.cpp:8 and to camera.cpp:5
batch 1: 'clamp' is local to shop.cpp:6 and to camera.cpp:2
batch 1: 'kOther' is local to shop.cpp:12 and to camera.cpp:6
batch 1: 'HX_TWICE' is local to shop.cpp:14 and used by camera.cpp:7
batch 1: 'Loud' is local to shop.cpp:8 and used by camera.cpp:8
batch 1: 'tag' is local to shop.cpp:3 and used by camera.cpp:4
6 file-local names meet another file of their batch (2 batches, 4 files): rename one, or share one through the folder's header
EOF
problem=""
[ "$status" -eq 1 ] || problem="; exit code $status, expected 1"
diff expected found >diffs || problem="$problem; the findings differ from those expected"
verdict "a batch's clashes and uses named, nothing else" "$problem" diffs "expected (<) and found (>)"

"$python" "$check" --batch shop.cpp clean.cpp --batch camera.cpp >found 2>&1
status=$?
problem=""
[ "$status" -eq 0 ] || problem="exit code $status, expected 0"
verdict "names apart in their batches or not file-local: no finding" "$problem" found "what the check said"

"$python" "$check" --batch shop.cpp missing.cpp >found 2>&1
status=$?
problem=""
[ "$status" -eq 2 ] || problem="exit code $status, expected 2"
grep -q "missing.cpp" found || problem="$problem; the missing file not named"
verdict "a batched file that cannot be read: named, not passed" "$problem" found "what the check said"

mkdir build
echo '[]' >build/compile_commands.json
"$python" "$check" build >found 2>&1
status=$?
problem=""
[ "$status" -eq 2 ] || problem="exit code $status, expected 2"
grep -q "no batches" found || problem="$problem; not said"
verdict "a build without batches: not passed" "$problem" found "what the check said"
[ "$failures" -eq 0 ]
