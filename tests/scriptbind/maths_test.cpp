// Maths and BitOp32 through real Lua, and the argument conventions every script class shares:
// results read back from the stack and single-precision results compared bit for bit with the
// same formula evaluated in C++ in the same order.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/core/timer.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "tests/support/script_host.h"

namespace {

uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

class Maths : public EngineClassHostTest {
 protected:
  void SetUp() override {
    EngineClassHostTest::SetUp();
    setGlobal("t", &timer);
    scriptObjects.add(&seed, hxScriptKindSeed);  // as a world registers its seed word
    setGlobal("s", &seed);
  }
  // Each chunk's number must have exactly the expected bits.
  struct Exact {
    const char* chunk;
    double expected;
  };
  void expectExact(const std::vector<Exact>& cases) {
    for (const Exact& c : cases) EXPECT_EQ(bitsOf(number(c.chunk)), bitsOf(c.expected)) << c.chunk;
  }

  hxTimer timer;
  uint32_t seed = 0;
};

TEST_F(Maths, ArgumentsFollowTheSharedConventions) {
  expectAll({
      // A colon call passes the class table first; only the top values are read.
      {"return Maths.sinF32(30) == Maths:sinF32(30), Maths:maxS32(1, 2), BitOp32.bitAnd(1, 3, 5)", "true,2,1"},
      // Numbers: a numeral string converts, every other kind reads 0.
      {"return Maths.maxF64('12', -1), Maths.maxF64(' 0x10 ', -1)", "12,16"},
      {"return Maths.maxF64('x', -1), Maths.maxF64(nil, -1), Maths.maxF64(true, -1), Maths.maxF64({}, -1)",
       "0,0,0,0"},
      // Integers truncate toward zero and keep the low 32 bits; out of range reads 0.
      {"return BitOp32.bitOr(4294967295, 0), BitOp32.bitOr(2.9, 0), BitOp32.bitOr(-2.9, 0), BitOp32.bitOr(1e30, 0)",
       "-1,2,-2,0"},
      // Booleans take Lua truth: 0 is true.
      {"Timer.setIsPauseGameTimer(t, 0) local a = Timer.getIsPauseGameTimer(t)"
       " Timer.setIsPauseGameTimer(t, nil) return a, Timer.getIsPauseGameTimer(t)",
       "true,false"},
      // A null native object is a light userdata equal to NULL.
      {"return GameEntityComponent.getGameEntityManager(NULL) == NULL", "true"},
      // Surplus arguments and missing ones.
      {"return Maths.clampS32(5), Maths.saturateF32()", "0,0"},
  });
}

TEST_F(Maths, APoolResultIsReusedAfterTheHostUpdate) {
  run("v = Vector3.create(1, 2, 3)");
  host.update(1.0f / 60);
  EXPECT_EQ(run("w = Vector3.create(4, 5, 6) return v == w, Vector3.x(v)"), "true,4");
}

TEST_F(Maths, ConstantsAreWidenedSinglesAndComeBeforeTheFunctions) {
  expectExact({
      {"return Maths.Pi", 3.1415927410125732},
      {"return Maths.Pi_over2", 1.5707963705062866},
      {"return Maths.Pi_3over2", 4.71238899230957},
      {"return Maths.Pi_over4", 0.7853981852531433},
      {"return Maths.Pi_3over4", 2.356194496154785},
      {"return Maths.MaxS32", 2147483647.0},
      {"return Maths.MaxF32", 3.4028234663852886e+38},
      {"return BitOp32.xffffffff", -1.0},
  });
  for (const char* name : {"Maths", "BitOp32"}) {
    const hxScriptTableClass* found = nullptr;
    for (hxScriptClass* binder : host.binders)
      if (binder->className && std::string(binder->className) == name) found = static_cast<hxScriptTableClass*>(binder);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->desc->order, hxScriptClassDesc::ConstantsFirst) << name;
  }
}

TEST_F(Maths, SinglePrecisionResultsFollowTheirFormulaTermByTerm) {
  const float x = 0.3f, y = -1.7f, z = 123.456f;
  const float d2r = 0.017453292f, r2d = 57.295776f;
  expectExact({
      {"return Maths.sinF32(30)", sinf(30.0f * d2r)},
      {"return Maths.cosF32(-1.7)", cosf(y * d2r)},
      {"return Maths.tanF32(123.456)", tanf(z * d2r)},
      {"return Maths.aSinF32(0.3)", asinf(x) * r2d},
      {"return Maths.aCosF32(0.3)", acosf(x) * r2d},
      {"return Maths.aTanF32(-1.7)", atanf(y) * r2d},
      {"return Maths.aTan2F32(1, 0)", atan2f(1.0f, 0.0f) * r2d},
      {"return Maths.degToRadF32(123.456)", z * d2r},
      {"return Maths.radToDegF32(0.3)", x * r2d},
      {"return Maths.degToRadF64(180)", 3.1415926292538643},
      {"return Maths.radToDegF64(0.3)", 0.3 * 57.2957763671875},
      {"return Maths.smoothStepF32(0.3)", (3.0f - (x + x)) * (x * x)},
      {"return Maths.smootherStepF32(-1.7)", ((y * 6.0f - 15.0f) * y + 10.0f) * (y * y * y)},
      {"return Maths.gaussianF32(0.3, -1.7)",
       expf(-((x * x) / (y * y + y * y))) * (1.0f / sqrtf(y * y * 6.2831855f))},
      {"return Maths.log2F32(123.456)", logf(z) * 1.442695f},
      {"return Maths.log10F32(123.456)", log10f(z)},
      {"return Maths.lnF32(0.3)", logf(x)},
      {"return Maths.expF32(-1.7)", expf(y)},
      {"return Maths.powF32(123.456, 0.3)", powf(z, x)},
      {"return Maths.powF64(123.456, 0.3)", std::pow(123.456, 0.3)},
      {"return Maths.sqrtF32(123.456)", sqrtf(z)},
      {"return Maths.absF32(-1.7)", 1.7f},
      {"return Maths.lerpF32(0.3, -1.7, 123.456)", (y - x) * z + x},
      {"return Maths.lerpF64(0.3, -1.7, 123.456)", (-1.7 - 0.3) * 123.456 + 0.3},
      {"return Maths.modF32(123.456, 0.3)", fmodf(z, x)},
      {"return Maths.modF64(-123.456, 0.3)", std::fmod(-123.456, 0.3)},
      {"return Maths.maxF32(0.3, -1.7), Maths.minF32(0.3, -1.7)", x},
      {"return Maths.clampF32(0.3, -1.7, 0.2)", 0.2f},
      {"return Maths.floorF32(-1.7), Maths.ceilF32(-1.7)", -2.0},
  });
}

TEST_F(Maths, EdgeCasesKeepTheirSpecifiedResults) {
  expectAll({
      {"return Maths.sinF32(90), Maths.absF32(Maths.aTan2F32(1, 0) - 90) < 1e-5", "1,true"},
      {"return Maths.roundF32(2.5), Maths.roundF32(-2.5), 1 / Maths.roundF64(-0.4), Maths.roundF64(0.49999)",
       "3,-3,-inf,0"},
      {"return Maths.clampS32(5, 10, 0), Maths.clampF64(5, 10, 0), Maths.clampS32(-3, 0, 4)", "10,10,0"},
      {"return Maths.saturateF32(2), Maths.saturateF64(-0.5), Maths.saturateF64(0.25)", "1,0,0.25"},
      {"return Maths.smoothStepF32(2), Maths.smootherStepF32(2)", "-4,32"},
      {"return Maths.maxS32(2.9, 2.1), Maths.minS32(-2.9, 4294967295)", "2,-2"},
      {"local a, b, c, d = Maths.sqrtF32(-1), Maths.modF32(1, 0), Maths.gaussianF32(1, 0), Maths.gaussianF32(0, 0)"
       " return a ~= a, b ~= b, c ~= c, d ~= d, Maths.lnF32(0)",
       "true,true,true,true,-inf"},
      {"return BitOp32.bitAnd(4294967295, 255), BitOp32.bitOr(2147483648, 0), BitOp32.bitNot(0)",
       "255,-2147483648,-1"},
      {"return BitOp32.bitXor(-1, 4294967295), BitOp32.bitNot(4294967295), BitOp32.bitXor(6, 3)", "0,0,5"},
  });
}

TEST_F(Maths, TheGeneratorAdvancesTheCallersSeedWord) {
  EXPECT_EQ(bitsOf(number("return Maths.rand(s)")), bitsOf(38.0f / 32767.0f));
  EXPECT_EQ(seed, 2531011u);
  // randF32 and randS32 take one step each, from the same word.
  uint32_t expected = seed;
  const float r1 = hxRandomUnit(&expected);
  const float r2 = hxRandomUnit(&expected);
  EXPECT_EQ(bitsOf(number("return Maths.randF32(s, -2.5, 7.25)")), bitsOf(r1 * (7.25f - -2.5f) + -2.5f));
  const float x = r2 * (float(-1000) - float(1000)) + float(1000);
  EXPECT_EQ(number("return Maths.randS32(s, 1000, -1000)"), x < 0 ? ceilf(x - 0.5f) : floorf(x + 0.5f));
  EXPECT_EQ(seed, expected);
  // A kept vector is no seed word: the draw gives 0, logged, and its payload is left as it was.
  log.clear();
  EXPECT_EQ(run("local p = Vector3Perm.create() return Maths.rand(p), Vector3.x(p)"), "0,0");
  EXPECT_TRUE(log.contains("Maths.rand without a seed word"));
}

TEST_F(Maths, AFullRangeDrawWrapsInsteadOfAnUndefinedConversion) {
  // The seed before a draw of 32767 (r = 1): 2^31 as a float has no int cast; it wraps.
  for (uint32_t probe = seed;; seed = probe) {
    if (hxRandomNext(&probe) == 0x7FFF) break;
  }
  EXPECT_EQ(run("return Maths.randS32(s, 0, 2147483647)"), "-2147483648");
}

TEST_F(Maths, RandS32DrawsItsEndsAboutHalfAsOften) {
  constexpr int kDraws = 110000;
  int counts[11] = {};
  int outside = 0;
  run("function draw(n, out) for i = 1, n do local v = Maths.randS32(s, 0, 10) out[v] = (out[v] or 0) + 1 end end");
  run("counts = {} draw(" + std::to_string(kDraws) + ", counts)");
  for (int v = 0; v <= 10; ++v) counts[v] = int(number("return counts[" + std::to_string(v) + "] or 0"));
  for (int v = 0; v <= 10; ++v) outside += counts[v];
  EXPECT_EQ(outside, kDraws);  // every draw lies in 0 .. 10
  const double inner = kDraws / 10.0;
  for (int v = 1; v < 10; ++v) EXPECT_NEAR(counts[v], inner, inner * 0.05) << v;
  EXPECT_NEAR(counts[0], inner / 2, inner * 0.05);
  EXPECT_NEAR(counts[10], inner / 2, inner * 0.05);
}

TEST_F(Maths, WithoutASeedWordTheRandomFunctionsGiveTheirFallback) {
  // A full userdata too small for the word, and null.
  std::memset(lua_newuserdata(host.L, 2), 0xAB, 2);
  lua_setglobal(host.L, "tiny");
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptMathsFallbacks(&count);
  ASSERT_EQ(count, 3u);
  for (const char* object : {"NULL", "tiny", "nil", "5"}) {
    for (uint32_t i = 0; i < count; ++i) {
      log.clear();
      const std::string f = fallbacks[i].function;
      const std::string chunk = "return Maths." + f + "(" + object + (f == "rand" ? ")" : ", 1, 2)");
      EXPECT_EQ(run(chunk), fallbacks[i].result) << chunk;
      EXPECT_TRUE(log.contains(fallbacks[i].function)) << chunk;
    }
  }
  lua_getglobal(host.L, "tiny");
  EXPECT_EQ(static_cast<unsigned char*>(lua_touserdata(host.L, -1))[1], 0xAB);
  lua_pop(host.L, 1);
  EXPECT_EQ(seed, 0u);
}

}  // namespace
