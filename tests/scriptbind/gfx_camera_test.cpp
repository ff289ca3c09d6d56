// The GfxCamera script class over a camera made on a heap, checked against the camera's own
// operations and fields, bit for bit.
#include "engine/render/camera.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/script/value_pools.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/support/script_host.h"
#include "tests/support/test_heap.h"

namespace {

bool sameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }
bool sameMatrix(const Matrix4x4& a, const Matrix4x4& b) { return sameBits(&a, &b, sizeof a); }
bool sameVector(const Vector3& a, const Vector3& b) { return sameBits(&a, &b, sizeof a); }

// A view whose upper-left 2x2 determinant is 0 but which inverts (it swaps x and z).
const Matrix4x4 kSwapXZ = {{0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}};

// Fixture that makes a camera on the test heap and publishes it as the Lua global c, together with
// script-side copies of a view matrix and the three look-at vectors in the host's value pool
// entries.
class GfxCamera : public EngineClassHostTest {
 protected:
  void SetUp() override {
    EngineClassHostTest::SetUp();
    // The camera comes from the fixture's heap, and TearDown hands it back to the same heap.
    camera = hxGfxCamera::create(heap.get());
    ASSERT_NE(camera, nullptr);
    setGlobal("c", camera);
    // The arguments as scripts hold values: in entries of the host's value pools.
    setGlobal("m", inPool(hxScriptTakeMatrix4x4(&host), matrixArgument));
    setGlobal("eye", inPool(hxScriptTakeVector3(&host), eye));
    setGlobal("target", inPool(hxScriptTakeVector3(&host), target));
    setGlobal("up", inPool(hxScriptTakeVector3(&host), up));
  }
  void TearDown() override {
    hxGfxCamera::destroy(heap.get(), camera);
    EngineClassHostTest::TearDown();
  }

  // Copies the value into the freshly taken pool entry and returns that same entry, so the global
  // holds the entry's address rather than the fixture field's.
  template <typename T>
  static T* inPool(T* entry, const T& value) {
    *entry = value;
    return entry;
  }

  // The value pool entry a chunk returns (null when it returns no light userdata).
  template <typename T>
  const T* entry(const std::string& chunk) {
    // Runs the chunk with no arguments and one result, and accepts only a light userdata result; a
    // load error, a call error or any other result type leaves the pointer null.
    lua_State* L = host.L;
    const int base = lua_gettop(L);
    const T* value = nullptr;
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "test", nullptr) == LUA_OK &&
        hxScriptEngine::protectedCall(L, 0, 1) && lua_type(L, -1) == LUA_TLIGHTUSERDATA)
      value = static_cast<const T*>(lua_touserdata(L, -1));
    // Restores the stack on every path, so repeated queries do not grow it; the pointer read
    // before the pop is still the one returned.
    lua_settop(L, base);
    return value;
  }
  // Builds a chunk such as "return GfxCamera.getView(c)"; on a null entry it records a failure
  // naming the getter and returns a zero matrix so the test can go on.
  Matrix4x4 matrix(const std::string& getter) {
    const Matrix4x4* m = entry<Matrix4x4>("return GfxCamera." + getter + "(c)");
    EXPECT_NE(m, nullptr) << getter;
    return m ? *m : Matrix4x4{};
  }
  Vector3 vector(const std::string& getter) {
    const Vector3* v = entry<Vector3>("return GfxCamera." + getter + "(c)");
    EXPECT_NE(v, nullptr) << getter;
    return v ? *v : Vector3{};
  }

  TestHeap heap;
  hxGfxCamera* camera = nullptr;
  Matrix4x4 matrixArgument = kSwapXZ;
  Vector3 eye{1, 2, 3}, target{4, -2, 3}, up{0.1f, 0.2f, 1};
};

// 90 degrees times 0.017453292 rounds to 1.5707964f; the string '0.1' is accepted as a number, and
// the near value reads back as float 0.1 widened to double, so it was stored as a float.
TEST_F(GfxCamera, PerspectiveTakesDegreesAndStoresRadians) {
  run("GfxCamera.setPerspectiveProjection(c, 90, 16 / 9, '0.1', 1000)");
  EXPECT_EQ(camera->fov, 1.5707964f);
  EXPECT_EQ(number("return GfxCamera.getFOV(c)"), double(1.5707964f));
  hxGfxCamera reference;
  reference.setPerspectiveProjection(90.0f * 0.017453292f, 16.0f / 9.0f, 0.1f, 1000.0f);
  EXPECT_TRUE(sameMatrix(camera->proj, reference.proj));
  EXPECT_TRUE(sameMatrix(matrix("getProj"), reference.proj));
  EXPECT_EQ(number("return GfxCamera.getAspect(c)"), double(16.0f / 9.0f));
  EXPECT_EQ(number("return GfxCamera.getNear(c)"), double(0.1f));
  EXPECT_EQ(number("return GfxCamera.getFar(c)"), 1000.0);
}

// Setting orthographic after perspective makes getFOV read 0; the bounds are passed left, right,
// bottom, top (-2 then 3) but read back here top first (3, -2).
TEST_F(GfxCamera, OrthographicBoundsReadBackWithTopBeforeBottom) {
  run("GfxCamera.setPerspectiveProjection(c, 60, 1, 1, 10) "
      "GfxCamera.setOrthographicProjection(c, -4, 6.5, -2, 3, 0.5, 100)");
  EXPECT_EQ(run("local C = GfxCamera return C.getLeftPlane(c), C.getRightPlane(c), C.getTopPlane(c), "
                "C.getBottomPlane(c), C.getFOV(c), C.getNear(c), C.getFar(c)"),
            "-4,6.5,3,-2,0,0.5,100");
  hxGfxCamera reference;
  reference.setOrthographicProjection(-4, 6.5f, -2, 3, 0.5f, 100);
  EXPECT_TRUE(sameMatrix(camera->proj, reference.proj));
  EXPECT_EQ(camera->aspect, reference.aspect);
}

// Each setter is checked against a reference camera given the same values, comparing the derived
// fields bytewise (view, up, frustum, then eye and lookAt from setView).
TEST_F(GfxCamera, ViewSettersForwardToTheCamera) {
  hxGfxCamera reference;
  run("GfxCamera.setLookAt(c, eye, target, up)");
  reference.setLookAt(eye, target, up);
  EXPECT_TRUE(sameMatrix(camera->view, reference.view));
  EXPECT_TRUE(sameVector(camera->up, reference.up));
  EXPECT_TRUE(sameBits(&camera->frustum, &reference.frustum, sizeof reference.frustum));
  run("GfxCamera.setView(c, m)");
  reference.setView(kSwapXZ);
  EXPECT_TRUE(sameMatrix(camera->view, kSwapXZ));
  EXPECT_TRUE(sameVector(camera->eye, reference.eye));
  EXPECT_TRUE(sameVector(camera->lookAt, reference.lookAt));
  // A missing matrix or vector stays a Lua error.
  EXPECT_EQ(run("GfxCamera.setView(c, nil)"), "error");
  EXPECT_EQ(run("GfxCamera.setLookAt(c, eye, nil, up)"), "error");
}

TEST_F(GfxCamera, GettersReadTheCamerasFields) {
  run("GfxCamera.setLookAt(c, eye, target, up) GfxCamera.setPerspectiveProjection(c, 75, 1.5, 0.25, 500)");
  // The product is view times proj in that order, and the inverses are compared bitwise, so the
  // script getters must give exactly these results.
  const Matrix4x4 viewProj = hxMatrix4x4Multiply(camera->view, camera->proj);
  EXPECT_TRUE(sameMatrix(matrix("getView"), camera->view));
  EXPECT_TRUE(sameMatrix(matrix("getProj"), camera->proj));
  EXPECT_TRUE(sameMatrix(matrix("getViewProj"), viewProj));
  EXPECT_TRUE(sameMatrix(matrix("getViewInv"), hxMatrix4x4Inverse(camera->view)));
  EXPECT_TRUE(sameMatrix(matrix("getProjInv"), hxMatrix4x4Inverse(camera->proj)));
  EXPECT_TRUE(sameMatrix(matrix("getViewProjInv"), hxMatrix4x4Inverse(viewProj)));
  EXPECT_TRUE(sameVector(vector("getPos"), camera->eye));
  EXPECT_TRUE(sameVector(vector("getLookAt"), camera->lookAt));
  EXPECT_TRUE(sameVector(vector("getUp"), camera->up));

  // Forward and right from fields set directly; up is used as stored, not made orthogonal.
  camera->eye = {1, 2, 3};
  camera->lookAt = {4, -2, 3};
  camera->up = {0.1f, 0.2f, 1};
  const Vector3 d = camera->lookAt - camera->eye;
  const float length = std::sqrt(hxDot(d, d));
  const Vector3 forward{d.x / length, d.y / length, d.z / length};
  const Vector3 r = hxCross(forward, camera->up);
  const float rLength = std::sqrt(hxDot(r, r));
  EXPECT_TRUE(sameVector(vector("getForward"), forward));
  EXPECT_TRUE(sameVector(vector("getRight"), (Vector3{r.x / rLength, r.y / rLength, r.z / rLength})));
  EXPECT_EQ(forward.x, 0.6f);
  EXPECT_EQ(forward.y, -0.8f);
}

TEST_F(GfxCamera, DegenerateQueriesGiveWhatTheArithmeticGives) {
  // The cofactor path: an invertible view inverts, a singular one gives non-finite elements.
  camera->view = kSwapXZ;
  const Matrix4x4 swapped = matrix("getViewInv");
  for (int e = 0; e < 16; ++e) EXPECT_EQ(swapped.m[e], kSwapXZ.m[e]) << e;  // zeros may be -0
  camera->view = Matrix4x4{};
  EXPECT_FALSE(hxMatrix4x4IsFinite(matrix("getViewInv")));
  // The block path with a singular complement gives the identity.
  camera->view = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_TRUE(sameMatrix(matrix("getViewInv"), hxMatrix4x4Identity()));
  // Forward with the eye on the look-at point, right with up along forward.
  camera->eye = camera->lookAt = {1, 1, 1};
  const Vector3 forward = vector("getForward");
  EXPECT_TRUE(std::isnan(forward.x) && std::isnan(forward.y) && std::isnan(forward.z));
  camera->lookAt = {1, 1, 5};
  // Up (0, 0, 2) is parallel to forward (0, 0, 1), so the cross product has zero length and right
  // comes out NaN.
  camera->up = {0, 0, 2};
  const Vector3 right = vector("getRight");
  EXPECT_TRUE(std::isnan(right.x) && std::isnan(right.y) && std::isnan(right.z));
}

TEST_F(GfxCamera, EachGetterCallTakesANewPoolEntry) {
  const int64_t matrices = host.matrix4x4->count, vectors = host.vector3->count;
  // ~= on light userdata compares addresses; this chunk makes three matrix calls (getView twice,
  // getViewProjInv) and two vector calls (getPos, getForward), matching the +3 and +2 counts.
  EXPECT_EQ(run("local a, b = GfxCamera.getView(c), GfxCamera.getView(c) local p = GfxCamera.getPos(c) "
                "return a ~= b, GfxCamera.getViewProjInv(c) ~= a, GfxCamera.getForward(c) ~= p"),
            "true,true,true");
  EXPECT_EQ(host.matrix4x4->count, matrices + 3);
  EXPECT_EQ(host.vector3->count, vectors + 2);
}

TEST_F(GfxCamera, ToneMapParametersAreStoredInOrder) {
  // The string '0.1' lands in the eighth slot; 0.1f sits only at index 7 and 10 only at index 9,
  // so the exposure slot is the eighth argument and the bloom threshold slot is the tenth.
  run("GfxCamera.setToneMapParam(c, 1, 2, 3, 4, 5, 6, 7, '0.1', 9, 10)");
  const float expected[hxToneMapParamCount] = {1, 2, 3, 4, 5, 6, 7, 0.1f, 9, 10};
  EXPECT_TRUE(sameBits(camera->toneMap, expected, sizeof expected));
  EXPECT_EQ(camera->toneMap[hxToneMapExposure], 0.1f);
  EXPECT_EQ(camera->toneMap[hxToneMapBloomThreshold], 10.0f);
}

TEST_F(GfxCamera, WithoutACameraEveryFunctionGivesItsFallback) {
  // A userdata one byte smaller than a camera.
  lua_newuserdata(host.L, sizeof(hxGfxCamera) - 1);
  lua_setglobal(host.L, "small");
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptGfxCameraFallbacks(&count);
  ASSERT_EQ(count, 24u);
  const hxGfxCamera untouched;
  // Each of the 24 functions is called with three non-camera first arguments, with enough further
  // arguments to reach the camera check.
  for (const char* object : {"NULL", "small", "Vector3Perm.create()"}) {
    for (uint32_t n = 0; n < count; ++n) {
      log.clear();
      const std::string f = fallbacks[n].function, expected = fallbacks[n].result;
      std::string arguments = f == "setView"                     ? ", m"
                              : f == "setLookAt"                 ? ", eye, target, up"
                              : f == "setPerspectiveProjection"  ? ", 90, 1, 1, 2"
                              : f == "setOrthographicProjection" ? ", 1, 2, 3, 4, 5, 6"
                              : f == "setToneMapParam"           ? ", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10"
                                                                 : "";
      const std::string chunk = "return GfxCamera." + f + "(" + object + arguments + ")";
      // The expected text chooses the check: "identity" and "(0, 0, 0)" need a pool entry with
      // that value, "none" needs empty output, and any other text must be the printed result.
      if (expected == "identity") {
        const Matrix4x4* m = entry<Matrix4x4>(chunk);
        EXPECT_TRUE(m && sameMatrix(*m, hxMatrix4x4Identity())) << chunk;
      } else if (expected == "(0, 0, 0)") {
        const Vector3* v = entry<Vector3>(chunk);
        EXPECT_TRUE(v && sameVector(*v, Vector3{0, 0, 0})) << chunk;
      } else {
        EXPECT_EQ(run(chunk), expected == "none" ? "" : expected) << chunk;
      }
      // Each fallback must also log a message naming the class; the log is cleared before every
      // call, so each call's message is checked on its own.
      EXPECT_TRUE(log.contains("GfxCamera.")) << chunk;
    }
  }
  // The real camera is never passed in, so it must still match a default-constructed camera byte
  // for byte.
  EXPECT_TRUE(sameBits(camera, &untouched, sizeof untouched));
}

}  // namespace
