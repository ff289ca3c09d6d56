// Maths: the scripts' numeric toolkit. F32 functions compute in single precision with the
// single-precision library functions and return the float widened; F64 functions compute in
// double; S32 functions on signed 32-bit integers. The order of every operation is fixed (the
// build never contracts to fused multiply-adds), so results agree to the last bit. Out-of-domain
// input gives what the arithmetic gives (NaN, infinity). The random functions advance a seed
// word that the caller passes; without one (null, or anything but a registered seed word)
// they give 0, logged, and advance nothing.
#include <cmath>

#include "engine/core/random.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;  // exactly 57.2957763671875
constexpr float kInvLn2 = 1.442695f;
constexpr float kTwoPi = 6.2831855f;

int32_t maxS32(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t minS32(int32_t a, int32_t b) { return a < b ? a : b; }
float maxF32(float a, float b) { return a > b ? a : b; }
float minF32(float a, float b) { return a < b ? a : b; }
double maxF64(double a, double b) { return a > b ? a : b; }
double minF64(double a, double b) { return a < b ? a : b; }

// hi wins over v, then lo over both: when lo > hi the result is lo.
template <typename T>
T clamp(T v, T lo, T hi) {
  const T m = hi < v ? hi : v;
  return lo > m ? lo : m;
}
template <typename T>
T saturate(T x) {
  const T m = T(1) < x ? T(1) : x;
  return T(0) > m ? T(0) : m;
}
template <typename T>
T lerp(T a, T b, T t) {
  return (b - a) * t + a;
}

float floorF32(float x) { return floorf(x); }
float ceilF32(float x) { return ceilf(x); }
double floorF64(double x) { return std::floor(x); }
double ceilF64(double x) { return std::ceil(x); }
// Halves away from zero; -0.4 gives -0 (the ceiling of -0.9).
float roundF32(float x) { return x < 0.0f ? ceilf(x - 0.5f) : floorf(x + 0.5f); }
double roundF64(double x) { return x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5); }
float modF32(float a, float b) { return fmodf(a, b); }
double modF64(double a, double b) { return std::fmod(a, b); }

// The caller's seed word, or null (logged).
uint32_t* seedOf(hxScriptUserData seed, const char* function) {
  return static_cast<uint32_t*>(hxScriptObjectOf(seed, hxScriptKindSeed, "Maths", function, "a seed word"));
}

float randUnit(hxScriptUserData seed) {
  uint32_t* word = seedOf(seed, "rand");
  return word ? hxRandomUnit(word) : 0.0f;
}

float randF32(hxScriptUserData seed, float a, float b) {
  uint32_t* word = seedOf(seed, "randF32");
  return word ? hxRandomUnit(word) * (b - a) + a : 0.0f;
}

// The bounds as floats, the draw scaled in single precision and rounded half away from zero;
// the float converted as every script integer is (2^31 and beyond wrap, NaN gives 0).
int32_t randS32(hxScriptUserData seed, int32_t a, int32_t b) {
  uint32_t* word = seedOf(seed, "randS32");
  if (!word) return 0;
  const float low = float(a), high = float(b);
  const float x = hxRandomUnit(word) * (high - low) + low;
  return hxScriptNumberToInt(roundF32(x));
}

float absF32(float x) { return fabsf(x); }
float sqrtF32(float x) { return sqrtf(x); }
float powF32(float a, float b) { return powf(a, b); }
double powF64(double a, double b) { return std::pow(a, b); }
float expF32(float x) { return expf(x); }
float lnF32(float x) { return logf(x); }
float log2F32(float x) { return logf(x) * kInvLn2; }
float log10F32(float x) { return log10f(x); }
float sinF32(float degrees) { return sinf(degrees * kDegToRad); }
float cosF32(float degrees) { return cosf(degrees * kDegToRad); }
float tanF32(float degrees) { return tanf(degrees * kDegToRad); }
float aSinF32(float x) { return asinf(x) * kRadToDeg; }
float aCosF32(float x) { return acosf(x) * kRadToDeg; }
float aTanF32(float x) { return atanf(x) * kRadToDeg; }
float aTan2F32(float y, float x) { return atan2f(y, x) * kRadToDeg; }
float degToRadF32(float x) { return x * kDegToRad; }
double degToRadF64(double x) { return x * double(kDegToRad); }  // 0.01745329238474369, not pi / 180
float radToDegF32(float x) { return x * kRadToDeg; }
double radToDegF64(double x) { return x * double(kRadToDeg); }

float gaussianF32(float x, float s) {
  const float q = s * s;
  const float e = expf(-((x * x) / (q + q)));
  const float d = sqrtf(q * kTwoPi);
  return e * (1.0f / d);
}

// Neither curve clamps t.
float smoothStepF32(float t) { return (3.0f - (t + t)) * (t * t); }
float smootherStepF32(float t) { return ((t * 6.0f - 15.0f) * t + 10.0f) * (t * t * t); }

const hxScriptFunction kMathsFunctions[] = {
    {"maxS32", hxScriptFn<maxS32>},
    {"minS32", hxScriptFn<minS32>},
    {"maxF32", hxScriptFn<maxF32>},
    {"minF32", hxScriptFn<minF32>},
    {"maxF64", hxScriptFn<maxF64>},
    {"minF64", hxScriptFn<minF64>},
    {"clampS32", hxScriptFn<clamp<int32_t>>},
    {"clampF32", hxScriptFn<clamp<float>>},
    {"clampF64", hxScriptFn<clamp<double>>},
    {"saturateF32", hxScriptFn<saturate<float>>},
    {"saturateF64", hxScriptFn<saturate<double>>},
    {"lerpF32", hxScriptFn<lerp<float>>},
    {"lerpF64", hxScriptFn<lerp<double>>},
    {"floorF32", hxScriptFn<floorF32>},
    {"ceilF32", hxScriptFn<ceilF32>},
    {"floorF64", hxScriptFn<floorF64>},
    {"ceilF64", hxScriptFn<ceilF64>},
    {"roundF32", hxScriptFn<roundF32>},
    {"roundF64", hxScriptFn<roundF64>},
    {"modF32", hxScriptFn<modF32>},
    {"modF64", hxScriptFn<modF64>},
    {"rand", hxScriptFn<randUnit>},
    {"randF32", hxScriptFn<randF32>},
    {"randS32", hxScriptFn<randS32>},
    {"absF32", hxScriptFn<absF32>},
    {"sqrtF32", hxScriptFn<sqrtF32>},
    {"powF32", hxScriptFn<powF32>},
    {"powF64", hxScriptFn<powF64>},
    {"expF32", hxScriptFn<expF32>},
    {"lnF32", hxScriptFn<lnF32>},
    {"log2F32", hxScriptFn<log2F32>},
    {"log10F32", hxScriptFn<log10F32>},
    {"sinF32", hxScriptFn<sinF32>},
    {"cosF32", hxScriptFn<cosF32>},
    {"tanF32", hxScriptFn<tanF32>},
    {"aSinF32", hxScriptFn<aSinF32>},
    {"aCosF32", hxScriptFn<aCosF32>},
    {"aTanF32", hxScriptFn<aTanF32>},
    {"aTan2F32", hxScriptFn<aTan2F32>},
    {"degToRadF32", hxScriptFn<degToRadF32>},
    {"degToRadF64", hxScriptFn<degToRadF64>},
    {"radToDegF32", hxScriptFn<radToDegF32>},
    {"radToDegF64", hxScriptFn<radToDegF64>},
    {"gaussianF32", hxScriptFn<gaussianF32>},
    {"smoothStepF32", hxScriptFn<smoothStepF32>},
    {"smootherStepF32", hxScriptFn<smootherStepF32>},
};
constexpr hxScriptConstant kMathsConstants[] = {
    hxScriptConstantFloat("Pi", 3.14159265358979f),
    hxScriptConstantFloat("Pi_over2", 1.57079632679490f),
    hxScriptConstantFloat("Pi_3over2", 4.71238898038469f),
    hxScriptConstantFloat("Pi_over4", 0.785398163397448f),
    hxScriptConstantFloat("Pi_3over4", 2.35619449019234f),
    hxScriptConstantInt("MaxS32", 2147483647),
    hxScriptConstantFloat("MaxF32", 3.40282346638528859e+38f),
};
const hxScriptClassDesc kMaths =
    hxScriptClassOf("Maths", kMathsFunctions, kMathsConstants, hxScriptClassDesc::ConstantsFirst);

const hxScriptFallback kFallbacks[] = {
    {"rand", "0"},
    {"randF32", "0"},
    {"randS32", "0"},
};

}  // namespace

const hxScriptFallback* hxScriptMathsFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindMathsCreate(hxScriptEngine* host) { return hxScriptNewBinder<hxScriptTableClass>(host, &kMaths); }
