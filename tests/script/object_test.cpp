/*
 * Tests hxScriptObject against a live Lua host from the ScriptHostTest fixture. Each test runs Lua
 * source to build globals and wraps a value as an object holding a registry reference. It then
 * reads or writes fields through the object's typed getters and setters and checks what comes
 * back. Nearly every test also checks that the Lua stack top ends where it began, so no call
 * leaves values behind. Objects from global, getGlobal, getTable, createTable and createObject are
 * all handed to host.destroyObject before the test ends.
 */
#include "engine/script/script_object.h"

#include <cstring>

#include "tests/support/script_host.h"

namespace {

using Objects = ScriptHostTest;

// The global name as a script object.
hxScriptObject* global(hxScriptEngine& host, const char* name) {
  // lua_getglobal pushes the value and luaL_ref pops it into the registry, so the stack returns to
  // its earlier height and only the returned reference is handed to wrapRef.
  lua_getglobal(host.L, name);
  return host.wrapRef(host.L, luaL_ref(host.L, LUA_REGISTRYINDEX));
}

TEST_F(Objects, FieldReadsConvertLikeTheBindings) {
  // Each field exercises one conversion: a and b show truncation toward zero, c is a numeric
  // string, d a non-numeric one, e overflows int32, f is NaN and g is far out of int32 range.
  run("t = {a = 2.9, b = -2.9, c = '7', d = 'x', e = 4294967295, f = 0/0, g = 1e300, z = 0, yes = true, no = false}");
  hxScriptObject* t = global(host, "t");
  struct IntCase {
    const char* field;
    int32_t expected;
  } ints[] = {{"a", 2}, {"b", -2}, {"c", 7}, {"d", 0}, {"missing", 0}, {"e", -1}, {"f", 0}, {"g", 0}};
  for (const IntCase& c : ints) {
    // Starting at 99 shows that getInt overwrites the output even for a missing or unconvertible
    // field.
    int32_t value = 99;
    // The return is 1 in every case, missing fields included, so it does not tell whether the
    // field exists.
    EXPECT_EQ(t->getInt(c.field, &value), 1);
    EXPECT_EQ(value, c.expected) << c.field;
  }
  float f = 0;
  // getFloat converts the same way: the string '7' reads as 7.0 and the non-numeric 'x' as 0.
  t->getFloat("c", &f);
  EXPECT_EQ(f, 7.0f);
  t->getFloat("d", &f);
  EXPECT_EQ(f, 0.0f);
  struct BoolCase {
    const char* field;
    uint8_t expected;
  } bools[] = {{"z", 1}, {"yes", 1}, {"no", 0}, {"missing", 0}, {"d", 1}};
  for (const BoolCase& c : bools) {
    // Starting at 7 shows that a 0 is really written for false and missing fields.
    uint8_t value = 7;
    t->getBool(c.field, &value);
    EXPECT_EQ(value, c.expected) << c.field;
  }
  EXPECT_EQ(lua_gettop(host.L), 0);
  host.destroyObject(t);
}

// getNumber answers only for Lua numbers, whether the table holds the field or its __index
// gives it (through any chain of tables and functions); an __index that fails is logged and
// reads as no number. getBool sees the same fields. The stack is left as it was.
TEST_F(Objects, NumberReadsTellNumbersFromEverythingElseThroughIndex) {
  // t resolves through base to root. broken's __index raises an error. computed's __index is a
  // table whose own __index returns the key's length, so "five!" gives 5. bare has only
  // __newindex, so every read is nil.
  run("root = {deep = 4}\n"
      "base = setmetatable({inherited = 3, truth = true}, {__index = root})\n"
      "t = setmetatable({own = 1.5, text = '7', flag = false}, {__index = base})\n"
      "broken = setmetatable({}, {__index = function() error('no') end})\n"
      "computed = setmetatable({}, {__index = setmetatable({}, {__index = function(_, k) return #k end})})\n"
      "bare = setmetatable({}, {__newindex = function() end})");
  hxScriptObject* t = global(host, "t");
  hxScriptObject* broken = global(host, "broken");
  hxScriptObject* computed = global(host, "computed");
  hxScriptObject* bare = global(host, "bare");
  // Recorded so the closing check compares against the height before any read.
  const int top = lua_gettop(host.L);
  struct Case {
    const hxScriptObject* object;
    const char* field;
    bool number;
    double value;
  } cases[] = {{t, "own", true, 1.5},        {t, "inherited", true, 3.0}, {t, "text", false, 0.0},
               {t, "missing", false, 0.0},   {t, "flag", false, 0.0},     {broken, "any", false, 0.0},
               {t, "deep", true, 4.0},       {computed, "five!", true, 5.0}, {bare, "any", false, 0.0}};
  for (const Case& c : cases) {
    double value = -1.0;
    EXPECT_EQ(c.object->getNumber(c.field, &value), c.number) << c.field;
    // When getNumber answers false, the output keeps its -1, so a failed read never writes.
    EXPECT_EQ(value, c.number ? c.value : -1.0) << c.field;
  }
  uint8_t truth = 9;
  // flag is an own false and truth comes through base's table, so getBool follows __index too.
  t->getBool("flag", &truth);
  EXPECT_EQ(truth, 0);
  t->getBool("truth", &truth);
  EXPECT_EQ(truth, 1);
  EXPECT_EQ(lua_gettop(host.L), top);
  for (hxScriptObject* object : {t, broken, computed, bare}) host.destroyObject(object);
}

TEST_F(Objects, GetGlobalReferencesTheValueWhateverItIsAndLeavesTheStackAlone) {
  run("Outer = {Input = {None = 3, Light = 2.9}}; Number = 5");
  // getGlobal wraps whatever the global holds; the non-null check also holds for the nil of
  // Missing.
  hxScriptObject* outer = host.getGlobal("Outer");
  ASSERT_NE(outer, nullptr);
  EXPECT_TRUE(outer->isTable());
  hxScriptObject* input = nullptr;
  // getTable hands back a second object for the nested table, which the test destroys separately.
  outer->getTable("Input", &input);
  int32_t value = 0;
  // Same truncation as in the first test: 2.9 reads as 2.
  input->getInt("Light", &value);
  EXPECT_EQ(value, 2);
  hxScriptObject* number = host.getGlobal("Number");
  hxScriptObject* missing = host.getGlobal("Missing");
  ASSERT_NE(missing, nullptr);
  EXPECT_FALSE(number->isTable());
  // A missing global wraps nil, so isTable is false just as for a number.
  EXPECT_FALSE(missing->isTable());
  EXPECT_EQ(lua_gettop(host.L), 0);
  for (hxScriptObject* o : {outer, input, number, missing}) host.destroyObject(o);
}

TEST_F(Objects, FieldWritesStoreEngineTypes) {
  // createTable makes an empty table owned by the object's reference.
  hxScriptObject* t = host.createTable();
  // Pushing the table through its reference and storing it as global t lets the Lua check below
  // read the fields written from C++.
  lua_rawgeti(host.L, LUA_REGISTRYINDEX, t->reference);
  lua_setglobal(host.L, "t");
  int marker = 0;
  t->setInt("i", -65536);
  t->setFloat("f", 0.25f);
  // With only a key, setBool stores true.
  t->setBool("b");
  t->setLightUserData("p", &marker);
  // A null pointer is still stored; the run helper prints it as null, while a non-null light
  // userdata prints as ptr.
  t->setLightUserData("n", nullptr);
  t->setString("s", "text");
  // -65536 stays a whole number and 0.25 is exact in a float, so the printed values match exactly.
  EXPECT_EQ(run("return t.i, t.f, t.b, t.p, t.n, t.s"), "-65536,0.25,true,ptr,null,text");
  EXPECT_EQ(lua_gettop(host.L), 0);
  host.destroyObject(t);
}

TEST_F(Objects, ReadsOfValuesThatAreNotTablesAreLoggedNotFatal) {
  run("n = 5");
  hxScriptObject* n = global(host, "n");
  int32_t value = 99;
  // Indexing the number 5 raises a Lua error. getInt catches it, logs it and writes 0 instead of
  // aborting.
  n->getInt("a", &value);
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(log.contains("attempt to index"));
  void* pointer = &value;
  // The pointer starts non-null so the test can see it set to null when the receiver is not a
  // table.
  n->getUserDataAt(1, &pointer);
  EXPECT_EQ(pointer, nullptr);
  n->setInt("a", 1);  // logged too
  // The logged write stored nothing, so the field is still absent.
  EXPECT_FALSE(n->hasField("a"));
  EXPECT_EQ(lua_gettop(host.L), 0);
  host.destroyObject(n);
}

TEST_F(Objects, UserDataAtReadsOnlyUserdata) {
  // Static so the address stays valid for as long as the global p holds it.
  static float payload[3] = {1, 2, 3};
  lua_pushlightuserdata(host.L, payload);
  lua_setglobal(host.L, "p");
  run("t = {p, NULL, 5}");
  hxScriptObject* t = global(host, "t");
  void* got[3];
  // Indices are Lua's 1-based positions, so i + 1 reads elements 1 to 3.
  for (int i = 0; i < 3; ++i) t->getUserDataAt(i + 1, &got[i]);
  EXPECT_EQ(got[0], payload);
  EXPECT_EQ(got[1], nullptr);
  // The number 5 reads as null, because only userdata values are returned.
  EXPECT_EQ(got[2], nullptr);
  // The length counts all three elements.
  EXPECT_EQ(t->getLength(), 3u);
  host.destroyObject(t);
}

TEST_F(Objects, PairsAsStringsConvertCopiesAndLeaveTheTableAlone) {
  run("empty = {} one = {a = 1} keyed = {[5] = 'x'} odd = {[true] = {}}");
  const char* key = "untouched";
  const char* value = "untouched";
  hxScriptObject* empty = global(host, "empty");
  // Index 0 names the first pair; an empty table has none, so both outputs stay as they were.
  empty->getPairAsStrings(0, &key, &value);
  EXPECT_STREQ(key, "untouched");
  hxScriptObject* one = global(host, "one");
  one->getPairAsStrings(0, &key, &value);
  EXPECT_STREQ(key, "a");
  EXPECT_STREQ(value, "1");
  key = value = "untouched";
  // Index 1 is past the only pair of one, so nothing is written.
  one->getPairAsStrings(1, &key, &value);
  EXPECT_STREQ(key, "untouched");
  hxScriptObject* keyed = global(host, "keyed");
  keyed->getPairAsStrings(0, &key, &value);
  // The number key 5 comes out as the string "5".
  EXPECT_STREQ(key, "5");
  EXPECT_STREQ(value, "x");
  // The key is converted as a copy, because lua_tostring turns a number on the stack into a string
  // in place. That would change the key during traversal and lose keyed[5].
  EXPECT_EQ(run("return keyed[5], keyed['5']"), "x,nil");  // the key is still a number
  hxScriptObject* odd = global(host, "odd");
  // Neither the boolean key nor the table value can become a string, so both outputs are set to
  // null.
  odd->getPairAsStrings(0, &key, &value);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(lua_gettop(host.L), 0);
  for (hxScriptObject* o : {empty, one, keyed, odd}) host.destroyObject(o);
}

TEST_F(Objects, ObjectsAreMadeThroughTheirClassNew) {
  // Thing:new makes instances whose __index is Thing, so methods are inherited. fail indexes a nil
  // field, and Empty:new returns nothing.
  run("Thing = {} Thing.__index = Thing"
      " function Thing:new() return setmetatable({kind = 'thing'}, self) end"
      " function Thing:twice(a, b) return self.kind .. ':' .. tostring(a + b) end"
      " function Thing:fail() return self.missing.field end"
      " Empty = {} function Empty:new() end");
  hxScriptObject* thing = host.createObject("Thing");
  ASSERT_NE(thing, nullptr);
  EXPECT_TRUE(thing->hasField("twice"));  // inherited through __index
  EXPECT_FALSE(thing->hasField("absent"));

  // pushMethod pushes the function and the instance as self, which is why the pending count is 3
  // after two arguments.
  host.pushMethod(thing, "twice");
  host.pushArgumentNumber(1);
  host.pushArgumentNumber(2);
  EXPECT_EQ(host.pendingArgumentCount, 3);
  // call(1) asks for one result and leaves it on the stack, so the test pops it itself.
  EXPECT_TRUE(host.call(1));
  EXPECT_EQ(std::string(lua_tostring(host.L, -1)), "thing:3.000000");
  lua_pop(host.L, 1);

  // A failing or undefined method is logged, reads as nil, and the host carries on.
  for (const char* method : {"fail", "absent"}) {
    log.clear();
    host.pushMethod(thing, method);
    EXPECT_FALSE(host.call(1)) << method;
    // After a failed call the result reads as nil, so popResultBool gives false.
    EXPECT_FALSE(host.popResultBool());
    EXPECT_GT(log.count(), 0u) << method;
  }
  // The undefined method is called as nil, which gives Lua's "attempt to call" error.
  EXPECT_TRUE(log.contains("attempt to call"));
  EXPECT_EQ(lua_gettop(host.L), 0);

  // The checked form pushes nothing for an undefined method.
  EXPECT_FALSE(host.pushMethodIfDefined(thing, "absent"));
  EXPECT_EQ(lua_gettop(host.L), 0);
  ASSERT_TRUE(host.pushMethodIfDefined(thing, "twice"));
  host.pushArgumentNumber(2);
  host.pushArgumentNumber(2);
  EXPECT_TRUE(host.call(1));
  EXPECT_EQ(std::string(lua_tostring(host.L, -1)), "thing:4.000000");
  lua_pop(host.L, 1);

  // Empty:new returns nothing, so the object refers to nil.
  hxScriptObject* empty = host.createObject("Empty");
  empty->push();
  EXPECT_TRUE(lua_isnil(host.L, -1));
  lua_pop(host.L, 1);
  // NoSuchClass is nil, and indexing it for new is logged as "attempt to index".
  hxScriptObject* missing = host.createObject("NoSuchClass");
  EXPECT_TRUE(log.contains("attempt to index"));
  for (hxScriptObject* o : {thing, empty, missing}) host.destroyObject(o);
}

}  // namespace
