/*
 * Registers two classes, Echo and EchoFirst, built from one function table, and checks how
 * hxScriptFn turns Lua arguments into each native parameter type and native results into script
 * values. Arguments are taken from the top of the stack, and the constants are stored before or
 * after the functions. The tests also cover method lookup on light userdata, callbacks made from
 * closures, and 64-bit handles carried as the bits of a number. Binding registers both echo
 * classes after the host's own SetUp, while the Callback and Handle classes are registered inside
 * the tests that use them. expectAll compares each chunk's results joined by commas.
 */
#include "engine/scriptbind/binding.h"

#include <cstring>

#include "tests/support/script_host.h"

namespace {

// Echoes of each conversion, and results of each form.
int32_t echoInt(int32_t v) { return v; }
uint32_t echoUnsigned(uint32_t v) { return v; }
float echoFloat(float v) { return v; }
double echoNumber(double v) { return v; }
const char* echoString(const char* v) { return v; }
bool echoBool(bool v) { return v; }
void* echoPointer(void* v) { return v; }
bool isThread(hxScriptThread t) { return t.thread != nullptr; }
double third(double, double, double c) { return c; }
double first(double a, double, double) { return a; }
// Both results pass through as plain numbers, with no special mapping: the signed one reads -65536
// and the unsigned one 4294901760.
int32_t noEntity() { return int32_t(0xFFFF0000u); }
uint32_t noEntityUnsigned() { return 0xFFFF0000u; }
// A null pointer result becomes a script null that isNull accepts, while a null string result
// (noString) becomes nil.
void* nothing() { return nullptr; }
const char* noString() { return nullptr; }
// A function that takes lua_State pushes its own results and returns their count. Here b goes
// first, so pair(1, 2) gives 2,1.
int pair(lua_State* L, double a, double b) {
  lua_pushnumber(L, b);
  lua_pushnumber(L, a);
  return 2;
}
// Reads the class name from the binder of whichever class was called, so the same function entry
// answers "Echo" or "EchoFirst".
int binderName(lua_State* L) {
  lua_pushstring(L, hxScriptBinding::binder<hxScriptClass>(L)->className);
  return 1;
}

// "Shared" is both a function here and a constant below, so which one a class ends up holding
// depends on its store order.
const hxScriptFunction kEchoFunctions[] = {
    {"int", hxScriptFn<echoInt>},
    {"unsigned", hxScriptFn<echoUnsigned>},
    {"float", hxScriptFn<echoFloat>},
    {"number", hxScriptFn<echoNumber>},
    {"string", hxScriptFn<echoString>},
    {"bool", hxScriptFn<echoBool>},
    {"pointer", hxScriptFn<echoPointer>},
    {"isThread", hxScriptFn<isThread>},
    {"third", hxScriptFn<third>},
    {"first", hxScriptFn<first>},
    {"noEntity", hxScriptFn<noEntity>},
    {"noEntityUnsigned", hxScriptFn<noEntityUnsigned>},
    {"nothing", hxScriptFn<nothing>},
    {"noString", hxScriptFn<noString>},
    {"pair", hxScriptFn<pair>},
    {"Shared", hxScriptFn<nothing>},
    {"binderName", hxScriptFn<binderName>, true},
};
const hxScriptConstant kEchoConstants[] = {
    hxScriptConstantInt("Shared", 7),
    hxScriptConstantInt("Negative", -1),
    hxScriptConstantString("Touch", "SV_touch"),
};
// Constants are stored after the functions, so Echo.Shared is the constant 7.
const hxScriptClassDesc kEcho =
    hxScriptClassOf("Echo", kEchoFunctions, kEchoConstants, hxScriptClassDesc::ConstantsAfter);
// Constants are stored first, so the function overwrites Shared. Echo.number then gets a function
// and gives 0.
const hxScriptClassDesc kEchoFirst =
    hxScriptClassOf("EchoFirst", kEchoFunctions, kEchoConstants, hxScriptClassDesc::ConstantsFirst);

class Binding : public BindingHostTest {
 protected:
  void SetUp() override {
    BindingHostTest::SetUp();
    ASSERT_TRUE(hxScriptRegisterClass(&host, &kEcho));
    ASSERT_TRUE(hxScriptRegisterClass(&host, &kEchoFirst));
  }
};

// Worked cases: int truncates toward zero (2.9 gives 2, -2.9 gives -2). 4294967295 wraps to -1 as
// int32, and -1 reads 4294967295 as unsigned. NaN, infinities and 1e300 give 0, while 2^40 + 5
// keeps its low 32 bits, 5. 16777217 comes back as 16777216 because a float holds 24 significant
// bits.
TEST_F(Binding, ArgumentsConvertByTheirNativeType) {
  expectAll({
      {"return Echo.int(2.9), Echo.int(-2.9), Echo.int('12'), Echo.int('x'), Echo.int(nil)", "2,-2,12,0,0"},
      {"return Echo.int(4294967295), Echo.unsigned(4294967295), Echo.unsigned(-1)", "-1,4294967295,4294967295"},
      {"return Echo.int(0/0), Echo.int(1/0), Echo.int(-1/0), Echo.int(1e300), Echo.int(2^40 + 5)", "0,0,0,0,5"},
      {"return Echo.number('2.5'), Echo.number({}), Echo.number(true), Echo.number(nil)", "2.5,0,0,0"},
      {"return Echo.float(0.1) == 0.1, Echo.float(16777217)", "false,16777216"},
      {"return Echo.string(12), Echo.string(1.5), Echo.string(1e15), Echo.string({}), Echo.string('s')",
       "12,1.5,1e+15,nil,s"},
      {"return Echo.bool(0), Echo.bool(''), Echo.bool(nil), Echo.bool(false), Echo.bool(true)",
       "true,true,false,false,true"},
      {"return Echo.pointer(NULL), Echo.pointer(5), Echo.pointer(Vector3Perm.create()), Echo.pointer({})",
       "null,null,ptr,null"},
      {"return Echo.isThread(coroutine.create(function() end)), Echo.isThread({})", "true,false"},
  });
}

TEST_F(Binding, ArgumentsAreCountedFromTheTop) {
  expectAll({
      {"return Echo.third(7, 1, 2, 3), Echo.first(7, 1, 2, 3)", "3,1"},  // surplus leading values ignored
      {"return Echo.first(5), Echo.third(5)", "5,0"},                    // missing ones padded with nil
      {"return Echo.pair(1, 2)", "2,1"},
  });
}

TEST_F(Binding, ANumberPassedAsAStringIsConvertedInPlace) {
  // Calls the wrapper directly on a stack holding only 42, so the argument is slot 1 and the
  // result is pushed to slot 2.
  lua_pushnumber(host.L, 42);
  ASSERT_EQ(hxScriptFn<echoString>(host.L), 1);
  EXPECT_EQ(lua_type(host.L, 1), LUA_TSTRING);  // the caller's slot now holds the text
  EXPECT_STREQ(lua_tostring(host.L, 2), "42");
  lua_settop(host.L, 0);
}

TEST_F(Binding, ResultsTakeTheirScriptForms) {
  expectAll({
      {"return Echo.noEntity(), Echo.noEntityUnsigned()", "-65536,4294901760"},
      {"return Echo.nothing(), isNull(Echo.nothing()), Echo.noString()", "null,true,nil"},
  });
}

TEST_F(Binding, ConstantsAreStoredBeforeOrAfterTheFunctionsAsTheClassSays) {
  expectAll({
      {"return Echo.Shared, Echo.Negative, Echo.Touch", "7,-1,SV_touch"},
      // Under a shared name the later store wins: the constant, or the function.
      {"return Echo.number(Echo.Shared), Echo.number(EchoFirst.Shared), EchoFirst.Negative", "7,0,-1"},
      {"return Echo.binderName(), EchoFirst.binderName()", "Echo,EchoFirst"},
  });
}

TEST_F(Binding, NativeObjectsAreUsedThroughTheirClassTable) {
  // Static, so the pointer handed to the script stays valid for as long as the global can be read.
  static float object[3] = {3, 0, 4};
  lua_pushlightuserdata(host.L, object);
  lua_setglobal(host.L, "world");
  expectAll({
      {"return world.update", "nil"},  // method form finds the Vector3 table, not the class
      {"return world.length == Vector3.length", "true"},  // the metatable applies to every light userdata
      {"return world:length()", "error"},  // but a native object is no vector
      {"return Vector3.create(1, 0, 0):length()", "1"},
  });
}

// Installs a callback record from a closure, as the callback-installing bindings do.
hxScriptCallback* installed = nullptr;
// Keeps the record in a file-scope pointer so the test can call it from native code and then
// destroy it.
int setCallback(lua_State* L, hxScriptValue function, hxScriptValue object) {
  installed = hxScriptCallbackCreate(hxScriptBinding::binder<hxScriptClass>(L), L, function, object);
  return 0;
}
const hxScriptFunction kCallbackFunctions[] = {{"set", hxScriptFn<setCallback>, true}};
const hxScriptClassDesc kCallback = hxScriptClassOf("Callback", kCallbackFunctions);

// Each call passes a null clip, a time, an id and a Vector3, and the owner table arrives as self.
// A time above 1 reaches the undefined explode, so that call returns false, logs the error and
// leaves the stack empty. The next call still works.
TEST_F(Binding, CallbacksCallTheFunctionWithTheObjectFirstAndErrorsAreReported) {
  ASSERT_TRUE(hxScriptRegisterClass(&host, &kCallback));
  run("got = '' owner = {name = 'owner'}"
      " Callback.set(function(self, clip, time, id, v)"
      "   got = self.name .. ',' .. tostring(isNull(clip)) .. ',' .. tostring(time) .. ',' .. id .. ',' .. tostring(v:y())"
      "   if time > 1 then explode() end"
      " end, owner)");
  ASSERT_NE(installed, nullptr);
  EXPECT_TRUE(hxScriptCallbackCall(installed, static_cast<void*>(nullptr), 0.5, "ntfy", Vector3{0, 2, 0}));
  EXPECT_EQ(run("return got"), "owner,true,0.500000,ntfy,2.000000");
  // An error inside the called function is logged and the native side carries on.
  EXPECT_FALSE(hxScriptCallbackCall(installed, static_cast<void*>(nullptr), 2.0, "ntfy", Vector3{}));
  EXPECT_TRUE(log.contains("explode"));
  EXPECT_EQ(lua_gettop(host.L), 0);
  EXPECT_TRUE(hxScriptCallbackCall(installed, static_cast<void*>(nullptr), 0.25, "next", Vector3{}));
  EXPECT_EQ(run("return got"), "owner,true,0.250000,next,0.000000");
  hxScriptCallbackDestroy(host.binders[host.binders.size - 1], installed);
  installed = nullptr;
}

// A native 64-bit handle, and its two halves as read back.
constexpr uint64_t kSubnormalHandle = (uint64_t(6) << 32) | 36;
// The top 32 bits are 6 and the low bits are 36, with every exponent bit zero, so the double is
// subnormal. Scripts must carry it untouched, without normalising it.
hxScriptHandle64 makeHandle() { return {kSubnormalHandle}; }
uint32_t handleLow(hxScriptHandle64 h) { return uint32_t(h.bits); }
uint32_t handleHigh(hxScriptHandle64 h) { return uint32_t(h.bits >> 32); }
const hxScriptFunction kHandleFunctions[] = {
    {"make", hxScriptFn<makeHandle>},
    {"low", hxScriptFn<handleLow>},
    {"high", hxScriptFn<handleHigh>},
};
const hxScriptClassDesc kHandle = hxScriptClassOf("Handle", kHandleFunctions);

// ' 0x10 ' reads as 16.0, whose bits are 0x4030000000000000, so its high half is 0x40300000 =
// 1076887552. Likewise 12.0's high half is 0x40280000 = 1076363264.
TEST_F(Binding, RawHandlesTravelAsTheBitsOfANumber) {
  ASSERT_TRUE(hxScriptRegisterClass(&host, &kHandle));
  expectAll({
      // (6 << 32) | 36 is a subnormal double: kept unchanged through variables and tables.
      {"h = Handle.make() local t = {h} local k = t[1] return Handle.low(k), Handle.high(k)", "36,6"},
      {"return h > 0 and h < 2.2250738585072014e-308, h == Handle.make()", "true,true"},
      // A numeric string gives its number's bits (12.0 is 0x4028000000000000); other kinds 0.
      {"return Handle.low('12'), Handle.high('12'), Handle.high(' 0x10 ')", "0,1076363264,1076887552"},
      {"return Handle.high(nil), Handle.high('x'), Handle.high(true), Handle.high({}), Handle.high(NULL)",
       "0,0,0,0,0"},
  });
}

}  // namespace
