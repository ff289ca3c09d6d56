// GameEntityManager, GameEntity, the component base classes and GameWorldSaveLoaderEntry against
// a real entity manager, world and script host: the handles scripts hold, the fallbacks of stale
// handles, missing tags and unfit components, the component creators' property records, the
// hierarchy and joints, and component state saved into records.
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/framework/save_loader.h"
#include "engine/scriptbind/entity_access.h"
#include "tests/support/script_host.h"
#include "tools/content/framework_files.h"
#include "tests/script/script_world_fixture.h"

namespace {

// A component of any type that keeps what its last init received (strings copied) and counts
// the operations the script classes call.
struct ProbeComponent : hxGameEntityComponent {
  // The fields are static so a test can still read them after the component has been destroyed.
  // They outlive each test, so SetUp resets them.
  static inline std::vector<std::string> properties;  // "s:<text>" or "w:<low 32 bits>"
  static inline int resets = 0;
  static inline int worldCalls = 0;
  // Each init rebuilds the list from scratch, so properties holds only the last call's values. A
  // string property with no text is recorded as "(null)".
  void init(hxGameEngineSystems*, hxHeap*, const uint64_t* values, const uint32_t* kinds, uint32_t count) override {
    properties.clear();
    for (uint32_t i = 0; i < count; ++i) {
      const char* s = stringProperty(values, kinds, count, i);
      properties.push_back(kinds[i] == PropertyString ? "s:" + std::string(s ? s : "(null)")
                                                      : "w:" + std::to_string(uint32_t(values[i])));
    }
  }
  void reset() override { ++resets; }
  void addToWorld(hxGameWorld*, const Matrix4x4&) override { ++worldCalls; }
  void removeFromWorld(hxGameWorld*) override { ++worldCalls; }
};

// The bits of a float as a property word would hold them, for comparing with the probe's "w:"
// entries; for example 0.5f gives "w:1056964608".
std::string floatWord(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return "w:" + std::to_string(bits);
}

class EntityClasses : public ScriptWorldFixture {
 protected:
  // The fixture's host is built with the engine's script classes.
  EntityClasses() : ScriptWorldFixture(TestScriptClasses::Engine) {}
  void SetUp() override {
    ScriptWorldFixture::SetUp();
    ProbeComponent::properties.clear();
    ProbeComponent::resets = ProbeComponent::worldCalls = 0;
    // m is the entity manager as light userdata, the first argument of every GameEntityManager
    // call.
    lua_pushlightuserdata(host.L, manager.get());
    lua_setglobal(host.L, "m");
    // S shows nil and booleans as words and any other value through show. X prints "identity" only
    // when elements 0, 5, 10 and 15 are 1 and all others are 0; otherwise it prints the sixteen
    // elements.
    lua("M = GameEntityManager "
        "function S(v) "
        "  if v == nil then return 'nil' elseif v == true then return 'true' elseif v == false then return 'false' end "
        "  return show(v) "
        "end "
        "function V(v) return '(' .. Vector3.x(v) .. ', ' .. Vector3.y(v) .. ', ' .. Vector3.z(v) .. ')' end "
        "function X(x) "
        "  local t, same = '', true "
        "  for i = 0, 15 do "
        "    local e = Matrix4x4.getElement(x, i) "
        "    if e ~= ((i % 5 == 0) and 1 or 0) then same = false end "
        "    t = t .. (i > 0 and ' ' or '') .. e "
        "  end "
        "  return same and 'identity' or t "
        "end");
  }
  // The first result of a chunk as Lua writes it ("%.14g" for numbers), "nil", "true"/"false",
  // "ptr"/"null" for light userdata, or "error".
  std::string lua(const std::string& chunk) {
    lua_State* L = host.L;
    const int base = lua_gettop(L);
    std::string text = "error";
    // A load or runtime error leaves text as "error", so tests can expect failure as a value.
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "test", nullptr) == LUA_OK &&
        hxScriptEngine::protectedCall(L, 0, 1)) {
      switch (lua_type(L, -1)) {
        case LUA_TNIL: text = "nil"; break;
        case LUA_TBOOLEAN: text = lua_toboolean(L, -1) ? "true" : "false"; break;
        case LUA_TLIGHTUSERDATA: text = lua_touserdata(L, -1) ? "ptr" : "null"; break;
        case LUA_TNUMBER:
        // The copy is converted to text, not the result itself, since lua_tostring turns a number
        // into a string in place.
        case LUA_TSTRING: lua_pushvalue(L, -1); text = lua_tostring(L, -1); break;
        default: text = luaL_typename(L, -1);
      }
    }
    // The stack goes back to its height before the chunk on every path, error included.
    lua_settop(L, base);
    return text;
  }

  using TestScriptHost::setGlobal;
  // Handles are passed as signed numbers through this overload, as double(int32_t(handle)), the
  // form the script classes push.
  void setGlobal(const char* name, double value) {
    lua_pushnumber(host.L, value);
    lua_setglobal(host.L, name);
  }
  // The manager then constructs a ProbeComponent for components of this type.
  void registerProbe(uint32_t type) { manager->registerComponentType(type, hxConstructComponent<ProbeComponent>); }
  bool logged(const std::string& part) {
    for (const std::string& m : log.messages())
      if (m.find(part) != std::string::npos) return true;
    return false;
  }
  // The arguments after the handle that a function of the fallback table takes.
  static std::string argumentsOf(const std::string& function) {
    // The checks run in order. Attribute getters and getComponent take the tag 'hp', the by-index
    // and child getters take index 0, and joint getters take 'j'. Anything else takes no further
    // argument.
    if (function.find("Attribute") != std::string::npos || function == "gameEntityGetComponent") return ", 'hp'";
    if (function.find("ByIdx") != std::string::npos || function == "gameEntityGetChild") return ", 0";
    if (function.find("Joint") != std::string::npos) return ", 'j'";
    return "";
  }
  static std::string formatterOf(const std::string& result) {
    // Expected results in parentheses are vectors, printed with V. "identity" is a matrix, printed
    // with X. Anything else goes through S.
    return result[0] == '(' ? "V" : result == "identity" ? "X" : "S";
  }
};

TEST_F(EntityClasses, TheRowsAreRegisteredWithConstantsFirst) {
  EXPECT_EQ(lua("return S(GameEntityManager.gameEntityEventDispatcherFunc)"), "ptr");
  // Each constant is a single digit, so the concatenation lists them in order.
  EXPECT_EQ(lua("return GameEntity.LODExtreme .. GameEntity.LODLow .. GameEntity.LODNum .. GameEntity.LODCommon .. "
                "GameEntity.LODAllTypeNum"),
            "03445");
  EXPECT_EQ(lua("return GameEntityComponent.TypeNum .. ' ' .. GameEntityComponent.TypeLine .. ' ' .. "
                "GameEntityComponent.TypeGameEntityInfo .. ' ' .. GameEntityComponent.PriorityVeryHigh .. ' ' .. "
                "GameEntityComponent.PriorityDefault .. ' ' .. GameEntityComponent.PriorityVeryLow"),
            "33 32 28 16777216 65535 256");
  for (const char* name : {"GameEntityComponentScript", "GameEntityComponentGameEntityInfo", "GameWorldSaveLoaderEntry"})
    EXPECT_EQ(lua(std::string("return luatype(") + name + ")"), "table") << name;
}

TEST_F(EntityClasses, AStaleHandleGivesEveryGetterItsFallback) {
  // The handle's text is kept after the entity is destroyed, so every call below uses a stale
  // handle.
  const std::string h = lua("local h = M.createGameEntity(m, 'gone', true) M.destroyGameEntity(m, h) return h");
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptEntityFallbacks(&count);
  EXPECT_EQ(count, 27u);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string f = fallbacks[i].function;
    // For example, gameEntityGetChild becomes "return S(M.gameEntityGetChild(m, <h>, 0))".
    const std::string chunk =
        "return " + formatterOf(fallbacks[i].result) + "(M." + f + "(m, " + h + argumentsOf(f) + "))";
    EXPECT_EQ(lua(chunk), fallbacks[i].result) << chunk;
  }
  // A slot past the pool and a null manager name no entity either.
  EXPECT_EQ(lua("return S(M.gameEntityIsValid(m, 4096)) .. S(M.gameEntityIsValid(nil, 0))"), "falsefalse");
  EXPECT_EQ(lua("return V(M.gameEntityGetUp(nil, 0))"), "(0, 1, 0)");
  EXPECT_TRUE(logged("no entity manager"));
  // Setters on the stale handle change nothing and do not fail.
  EXPECT_EQ(lua("M.gameEntitySetPosition(m, " + h + ", Vector3.create(1, 2, 3)) M.gameEntitySetAttributeF32(m, " + h +
                ", 'hp', 2) M.gameEntityEndAddComponent(m, " + h + ") return 'ok'"),
            "ok");
}

TEST_F(EntityClasses, ALiveEntityWithoutTheTagGivesTheSameFallbacks) {
  lua("h = M.createGameEntity(m, 'bare', true)");
  // gameEntityGetParent gives 4294901760 and gameEntityGetChild gives -65536. These are the same
  // bits, 0xFFFF0000, pushed unsigned and signed.
  const char* cases[][2] = {
      {"V(M.gameEntityGetAttributeVector3(m, h, 'hp'))", "(0, 0, 0)"},
      {"X(M.gameEntityGetAttributeMatrix4x4(m, h, 'hp'))", "identity"},
      {"S(M.gameEntityGetAttributeF32(m, h, 'hp'))", "0"},
      {"S(M.gameEntityGetAttributeS32(m, h, 'hp'))", "0"},
      {"S(M.gameEntityGetAttributeString(m, h, 'hp'))", "nil"},
      {"S(M.gameEntityTryGetAttributeString(m, h, 'hp'))", ""},
      {"S(M.gameEntityTryGetAttributeS32(m, h, 'hp'))", "null"},
      {"X(M.gameEntityGetParentOffset(m, h))", "identity"},
      {"S(M.gameEntityHasParent(m, h))", "false"},
      {"S(M.gameEntityGetParent(m, h))", "4294901760"},
      {"V(M.gameEntityGetJointTranslationInActiveLOD(m, h, 'j'))", "(0, 0, 0)"},
      {"S(M.gameEntityGetComponentByIdx(m, h, 0))", "null"},
      {"S(M.gameEntityGetChild(m, h, 0))", "-65536"},
      // A tag that is neither a string nor a number hashes nothing.
      {"S(M.gameEntityGetAttributeF32(m, h, {}))", "0"},
      {"S(M.gameEntityGetComponent(m, h, nil))", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(lua(std::string("return ") + c[0]), c[1]) << c[0];
  // None of these create the attribute. The tag-less add only logs, and the next read still finds
  // no 'hp'.
  lua("M.gameEntitySetAttributeF32(m, h, 'hp', 3) M.gameEntitySetParentOffset(m, h, Matrix4x4.createIdentity()) "
      "M.gameEntityAddAttributeF32(m, h, nil, 3)");
  EXPECT_EQ(lua("return M.gameEntityTryGetAttributeString(m, h, 'hp')"), "");
  EXPECT_TRUE(logged("has no attribute 'hp'"));
  EXPECT_TRUE(logged("a tag that is not a string"));
  EXPECT_TRUE(logged("attached to nothing"));
}

TEST_F(EntityClasses, HandlesArePushedSignedAndAcceptedInBothForms) {
  // With the generation at 0x8000, the next handle has its top bit set.
  manager->generation = 0x8000;
  lua("h = M.createGameEntity(m, 'knight', false)");
  const hxGameEntity* e = manager->getEntity(uint32_t(std::stoll(lua("return h"))));
  ASSERT_NE(e, nullptr);
  EXPECT_GE(e->handle, 0x80000000u);
  EXPECT_EQ(lua("return h < 0 and 'negative' or 'positive'"), "negative");
  // Adding 2^32 to the negative form gives the unsigned value, and both forms name the same
  // entity.
  EXPECT_EQ(lua("return S(M.gameEntityIsValid(m, h)) .. S(M.gameEntityIsValid(m, h + 4294967296))"), "truetrue");
  EXPECT_EQ(lua("return M.gameEntityGetName(m, h + 4294967296)"), "knight");
  // The entity was created with false as the last argument, so FlagDynamic stays clear.
  EXPECT_EQ(e->flags & FlagDynamic, 0u);
  // After destruction, the name getter gives an empty string, so only "false" remains in the text.
  EXPECT_EQ(lua("M.destroyGameEntity(m, h) return S(M.gameEntityIsValid(m, h)) .. M.gameEntityGetName(m, h)"), "false");
  // A null manager or a nil name both give the handle -65536.
  EXPECT_EQ(lua("return M.createGameEntity(nil, 'x', true) .. ' ' .. M.createGameEntity(m, nil, true)"),
            "-65536 -65536");
}

TEST_F(EntityClasses, AnEntityWithoutTransformIsNeitherReadNorWrittenThroughOne) {
  lua("h = M.createGameEntity(m, 'plain', true) M.gameEntityAddAttributeF32(m, h, 'hp', 5)");
  hxGameEntity* e = manager->getEntity(uint32_t(std::stoll(lua("return h"))));
  // The attribute added by script is the third block, and its tag sits at the same index.
  ASSERT_EQ(e->blocks.size, 3u);
  EXPECT_EQ(e->tags[2], hxFourCC("hp"));
  // Without a transform, the position reads as zero and the forward vector as (0, 0, 1).
  EXPECT_EQ(lua("return V(M.gameEntityGetPosition(m, h)) .. V(M.gameEntityGetForward(m, h))"), "(0, 0, 0)(0, 0, 1)");
  EXPECT_EQ(lua("return X(M.gameEntityGetWorldTransform(m, h))"), "identity");
  lua("M.gameEntitySetPosition(m, h, Vector3.create(1, 2, 3)) "
      "M.gameEntitySetWorldTransform(m, h, Matrix4x4.createTranslation(1, 2, 3))");
  // Both setters leave the entity without a transform, and they do not disturb the attribute.
  EXPECT_EQ(e->getWorldTransform(), nullptr);
  EXPECT_EQ(lua("return M.gameEntityGetAttributeF32(m, h, 'hp')"), "5");
  EXPECT_TRUE(logged("has no transform"));
}

TEST_F(EntityClasses, TransformsAreReadByRowAndSetPositionKeepsTheRest) {
  hxGameEntity* e = make("placed");
  e->addTransform();
  // The elements are read as rows of four: right (0, 1, 0), up (-1, 0, 0), forward (0, 0, 1) and
  // position (4, 5, 6).
  Matrix4x4 x = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}};
  e->setWorldTransform(x);
  setGlobal("h", double(int32_t(e->handle)));
  EXPECT_EQ(lua("return V(M.gameEntityGetRight(m, h)) .. V(M.gameEntityGetUp(m, h)) .. V(M.gameEntityGetForward(m, h)) "
                ".. V(M.gameEntityGetPosition(m, h))"),
            "(0, 1, 0)(-1, 0, 0)(0, 0, 1)(4, 5, 6)");
  lua("M.gameEntitySetPosition(m, h, Vector3.create(7, 8, 9))");
  // setPosition must change only elements 12 to 14, leaving the rotation rows as they were.
  x.m[12] = 7, x.m[13] = 8, x.m[14] = 9;
  EXPECT_EQ(std::memcmp(e->getWorldTransform(), &x, sizeof x), 0);
  EXPECT_EQ(lua("return X(M.gameEntityGetWorldTransform(m, h))"), "0 1 0 0 -1 0 0 0 0 0 1 0 7 8 9 1");
  // The world getter gives null until the entity is added to a world.
  EXPECT_EQ(lua("return S(M.gameEntityGetWorld(m, h))"), "null");
  ASSERT_TRUE(world->addEntityImmediate(e, x));
  EXPECT_EQ(lua("return M.gameEntityGetWorld(m, h) ~= nil and S(M.gameEntityGetWorld(m, h))"), "ptr");
}

TEST_F(EntityClasses, AttributesKeepTheirFirstValueAndReadBackByKind) {
  // 'name' and 'hash' are each added twice. The first value stays in both cases, and the second
  // add raises name's useCount to 2.
  lua("h = M.createGameEntity(m, 'attrs', true) "
      "M.gameEntityAddAttributeString(m, h, 'name', 'first') M.gameEntityAddAttributeString(m, h, 'name', 'second') "
      "M.gameEntityAddAttributeVector3(m, h, 'vec_', Vector3.create(1, 2, 3)) "
      "M.gameEntityAddAttributeMatrix4x4(m, h, 'mat_', Matrix4x4.createTranslation(1, 2, 3)) "
      "M.gameEntityAddAttributeF32(m, h, 'f32_', 0.5) M.gameEntityAddAttributeS32(m, h, 's32_', -7) "
      "M.gameEntityAddAttributeHash32(m, h, 'hash', 'abc') M.gameEntityAddAttributeHash32(m, h, 'hash', 'xyz') "
      "local full = Matrix4x4.createIdentity() for i = 0, 15 do Matrix4x4.setElement(full, i, 0.1) end "
      "M.gameEntityAddAttributeMatrix4x4(m, h, 'full', full)");
  // The hash is compared as a signed 32-bit number, since that is how the script receives it.
  const int32_t abc = int32_t(hxHashFnv1a("abc"));
  const std::string cases[][2] = {
      {"M.gameEntityGetAttributeString(m, h, 'name')", "first"},
      {"M.gameEntityTryGetAttributeString(m, h, 'nameless')", "first"},  // the same four characters
      {"V(M.gameEntityGetAttributeVector3(m, h, 'vec_'))", "(1, 2, 3)"},
      {"X(M.gameEntityGetAttributeMatrix4x4(m, h, 'mat_'))", "1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1"},
      {"M.gameEntityGetAttributeF32(m, h, 'f32_')", "0.5"},
      {"M.gameEntityGetAttributeS32(m, h, 's32_')", "-7"},
      {"M.gameEntityTryGetAttributeS32(m, h, 's32_')", "-7"},
      {"M.gameEntityGetAttributeHash32(m, h, 'hash') == " + std::to_string(abc) + " and 'abc' or 'other'", "abc"},
      // A matrix read as text stops at the block's end: no zero byte in its 64 bytes.
      {"#M.gameEntityGetAttributeString(m, h, 'full')", "64"},
  };
  for (const auto& c : cases) EXPECT_EQ(lua("return " + c[0]), c[1]) << c[0];
  hxGameEntity* e = manager->getEntity(uint32_t(std::stoll(lua("return h"))));
  EXPECT_EQ(e->getAttribute(hxFourCC("name"))->useCount, 2u);
  EXPECT_EQ(e->getAttribute(hxFourCC("hash"))->kind, uint32_t(AttributeHash32));
  // Setting '_wld' is refused and logged, and the pointer of the hxTagWorld attribute stays null.
  lua("M.gameEntitySetAttributeF32(m, h, 'f32_', 2.25) M.gameEntitySetAttributeF32(m, h, '_wld', 1)");
  EXPECT_EQ(lua("return M.gameEntityGetAttributeF32(m, h, 'f32_')"), "2.25");
  EXPECT_EQ(e->getAttribute(hxTagWorld)->data.pointers[0], nullptr);
  EXPECT_TRUE(logged("is the engine's"));
}

TEST_F(EntityClasses, CreatorsHandTheirPropertiesAndKindsToTheComponent) {
  // Before any constructor is registered for the type, the creator gives null and logs that the
  // type is unavailable.
  EXPECT_EQ(lua("return S(M.createGameEntityComponentMesh(m, 'a.mesh', 'mesh'))"), "null");  // no constructor yet
  EXPECT_TRUE(logged("component type 0 is not available"));
  for (uint32_t type : {TypeMesh, TypeLight, TypeSkeletalMesh, TypeAnimLayers, TypePhysicsRigidBody, TypeCamera,
                        TypePhysicsTriggerRegion})
    registerProbe(type);
  struct Case {
    std::string chunk;
    std::vector<std::string> properties;
  };
  // Each creator's expected property words, in order. The tag given as the last argument is not
  // among them. A trigger region's number 42 arrives as the text "42". The camera's 90 degrees
  // arrive as radians in float bits, and the light's vector arrives as three float words.
  const Case cases[] = {
      {"M.createGameEntityComponentMesh(m, 'a.mesh', 'mesh')", {"s:a.mesh"}},
      {"M.createGameEntityComponentMesh(m, {}, 'mesh')", {"s:(null)"}},  // no string: the component refuses it
      {"M.createGameEntityComponentSkeletalMesh(m, 'b.mdl', 2, true, 'skel')", {"s:b.mdl", "w:2", "w:1"}},
      {"M.createGameEntityComponentAnimLayers(m, 'c.al', 3, 'lay_')", {"s:c.al", "w:3"}},
      {"M.createGameEntityComponentPhysicsRigidBody(m, 'd.phy', 1, 'body')", {"s:d.phy", "w:1"}},
      {"M.createGameEntityComponentPhysicsTriggerRegion(m, 42, 'trig')", {"s:42"}},
      {"M.createGameEntityComponentCamera(m, 90, 0.5, 100, 'cam_')",
       {floatWord(90.0f * 0.017453292f), floatWord(0.5f), floatWord(100.0f)}},
      {"M.createGameEntityComponentDirectionalLight(m, Vector3.create(1, 0.5, 0), true, 30, 5, 0.75, false, 2, 9, "
       "'sun_')",
       {"w:0", floatWord(1), floatWord(0.5f), floatWord(0), "w:1", floatWord(30), floatWord(5), floatWord(0.75f), "w:0",
        floatWord(2), floatWord(9)}},
  };
  for (const Case& c : cases) {
    ProbeComponent::properties.clear();
    // Each component is destroyed right after creation. The probe's static list still holds what
    // init received.
    EXPECT_EQ(lua("local c = " + c.chunk + " M.destroyGameEntityComponent(m, c) return S(c)"), "ptr") << c.chunk;
    EXPECT_EQ(ProbeComponent::properties, c.properties) << c.chunk;
  }
  EXPECT_EQ(floatWord(90.0f * 0.017453292f), floatWord(1.5707963705062866f));  // pi/2 as a float
  // A nil tag makes the creator give null.
  EXPECT_EQ(lua("return S(M.createGameEntityComponentMesh(m, 'a.mesh', nil))"), "null");
}

TEST_F(EntityClasses, TheRootMotionTableGivesAtMostSixteenPairs) {
  registerProbe(TypeAnimRootMotion);
  // The helper builds a table of n clips, keyed by name or by position, runs the creator on it and
  // returns the probe's properties.
  auto clips = [&](int n, bool numberKeys) {
    std::string table = "{";
    for (int i = 0; i < n; ++i)
      table += numberKeys ? "'c" + std::to_string(i) + ".clip', " : "k" + std::to_string(i) + " = 'c.clip', ";
    ProbeComponent::properties.clear();
    lua("local c = M.createGameEntityComponentAnimRootMotion(m, " + table + "}, 'root') M.destroyGameEntityComponent(m, c)");
    return ProbeComponent::properties;
  };
  // Each pair gives two properties: 3 pairs give 6, and 16 pairs give 32.
  EXPECT_EQ(clips(3, false).size(), 6u);
  EXPECT_EQ(clips(16, false).size(), 32u);
  EXPECT_FALSE(logged("entries past"));
  // A seventeenth pair is dropped and logged, so the count stays at 32.
  EXPECT_EQ(clips(17, false).size(), 32u);
  EXPECT_TRUE(logged("root-motion clip table of 17 entries"));
  // Number keys are converted as copies: the traversal still visits each pair once.
  const std::vector<std::string> numbered = clips(3, true);
  EXPECT_EQ(numbered, (std::vector<std::string>{"s:c0.clip", "w:" + std::to_string(hxFourCC("1")), "s:c1.clip",
                                                "w:" + std::to_string(hxFourCC("2")), "s:c2.clip",
                                                "w:" + std::to_string(hxFourCC("3"))}));
  // A non-table argument gives null.
  EXPECT_EQ(lua("return S(M.createGameEntityComponentAnimRootMotion(m, 5, 'root'))"), "null");
}

TEST_F(EntityClasses, ComponentsAddedByScriptRunInPriorityOrderAndAreOwned) {
  registerProbe(TypeMesh);
  const std::string path = writeScript("Brain.lua",
                                       "Brain = {} Brain.__index = Brain "
                                       "function Brain:new() return setmetatable({}, Brain) end");
  setGlobal("path", nullptr);
  // Both components share the tag 'tag_'.
  lua("h = M.createGameEntity(m, 'built', true) M.gameEntityBeginAddComponent(m, h) "
      "s = M.createGameEntityComponentScript(m, '" + path + "', 'tag_') M.gameEntityAddComponent(m, h, s) "
      "a = M.createGameEntityComponentMesh(m, 'a', 'tag_') M.gameEntityAddComponent(m, h, a) "
      "M.gameEntityAddAttributeS32(m, h, 'n', 1)");
  // Before endAddComponent, the list is in the order the components were added, so the script
  // component comes first.
  EXPECT_EQ(lua("return S(M.gameEntityGetComponentByIdx(m, h, 0) == s)"), "true");
  EXPECT_EQ(lua("return S(M.gameEntityGetComponent(m, h, 'tag_') == s)"), "true");  // the first in list order
  // endAddComponent reorders the list by priority, which moves the mesh to index 0.
  lua("M.gameEntityEndAddComponent(m, h)");
  EXPECT_EQ(lua("return M.gameEntityGetNumOfComponent(m, h)"), "2");
  EXPECT_EQ(lua("return S(M.gameEntityGetComponentByIdx(m, h, 0) == a)"), "true");  // 0xFFFF before 0
  EXPECT_EQ(lua("return S(M.gameEntityGetComponent(m, h, 'tag_') == a)"), "true");
  // Index 2, past the two components, and index -1 both give null.
  EXPECT_EQ(lua("return S(M.gameEntityGetComponentByIdx(m, h, 2)) .. S(M.gameEntityGetComponentByIdx(m, h, -1))"),
            "nullnull");
  // A component an entity owns is neither destroyed nor given to a second entity.
  lua("M.destroyGameEntityComponent(m, a) h2 = M.createGameEntity(m, 'other', true) M.gameEntityAddComponent(m, h2, a)");
  EXPECT_TRUE(logged("the entity owns it"));
  EXPECT_TRUE(logged("already belongs to entity 'built'"));
  EXPECT_EQ(lua("return M.gameEntityGetNumOfComponent(m, h2)"), "0");
  EXPECT_EQ(lua("return GameEntityComponent.getGameEntity(a) == h and GameEntityComponent.getName(a)"), "tag_");
  EXPECT_EQ(lua("M.destroyGameEntity(m, h) return S(M.gameEntityIsValid(m, h))"), "false");
}

TEST_F(EntityClasses, TheComponentBaseClassReadsOwnerTagAndManager) {
  registerProbe(TypeMesh);
  // A tag longer than four characters is cut to its first four, so 'abcdef' reads back as "abcd".
  lua("c2 = M.createGameEntityComponentMesh(m, 'a', 'ab') c6 = M.createGameEntityComponentMesh(m, 'a', 'abcdef')");
  const char* cases[][2] = {
      {"GameEntityComponent.getName(c2)", "ab"},
      {"GameEntityComponent.getName(c6)", "abcd"},
      {"GameEntityComponent.getName(nil)", ""},
      {"GameEntityComponent.getGameEntity(c2)", "-65536"},
      {"S(GameEntityComponent.getGameEntityManager(c2))", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(lua(std::string("return ") + c[0]), c[1]) << c[0];
  lua("h = M.createGameEntity(m, 'holder', true) M.gameEntityAddComponent(m, h, c2) M.gameEntityEndAddComponent(m, h)");
  EXPECT_EQ(lua("return S(M.gameEntityIsValid(m, GameEntityComponent.getGameEntity(c2)))"), "true");
  // The manager getter gives null until the owning entity is in a world.
  EXPECT_EQ(lua("return S(GameEntityComponent.getGameEntityManager(c2))"), "null");  // in no world yet
  hxGameEntity* holder = manager->getEntity(uint32_t(std::stoll(lua("return h"))));
  ASSERT_TRUE(world->addEntityImmediate(holder, hxMatrix4x4Identity()));
  EXPECT_EQ(lua("return S(GameEntityComponent.getGameEntityManager(c2) == m)"), "true");
  const int before = ProbeComponent::worldCalls;
  setGlobal("w", world);
  // With a nil world, neither call reaches the component: worldCalls stays the same and each call
  // logs.
  lua("GameEntityComponent.addToWorld(c6, nil, Matrix4x4.createIdentity()) GameEntityComponent.removeFromWorld(c6, nil)");
  EXPECT_EQ(ProbeComponent::worldCalls, before);
  EXPECT_TRUE(logged("addToWorld without a world"));
  EXPECT_TRUE(logged("removeFromWorld without a world"));
  // With a world, both calls reach the probe, adding two to worldCalls. reset(nil) does nothing,
  // so resets ends at 1.
  lua("GameEntityComponent.addToWorld(c6, w, Matrix4x4.createIdentity()) GameEntityComponent.removeFromWorld(c6, w) "
      "GameEntityComponent.reset(c6) GameEntityComponent.reset(nil)");
  EXPECT_EQ(ProbeComponent::worldCalls, before + 2);
  EXPECT_EQ(ProbeComponent::resets, 1);
  EXPECT_EQ(lua("GameEntityComponent.addToWorld(c6, w, nil)"), "error");  // a null matrix stays a Lua error
  lua("M.destroyGameEntityComponent(m, c6)");
}

TEST_F(EntityClasses, TheScriptAndInfoClassesRefuseOtherTypes) {
  registerProbe(TypeMesh);
  const std::string path = writeScript("Pet.lua", "Pet = {} Pet.__index = Pet "
                                                  "function Pet:new() return setmetatable({}, Pet) end");
  lua("s = M.createGameEntityComponentScript(m, '" + path + "', 'pet_') p = M.createGameEntityComponentMesh(m, 'a', 'x')");
  // Two calls give the same table, and it is an instance of Pet.
  EXPECT_EQ(lua("local a, b = GameEntityComponentScript.getScriptObject(s), GameEntityComponentScript.getScriptObject(s) "
                "return S(luatype(a) == 'table' and a == b and a.new == Pet.new)"),
            "true");
  // The mesh probe has no script object, so the getter gives nil and logs the probe's type.
  EXPECT_EQ(lua("return S(GameEntityComponentScript.getScriptObject(p))"), "nil");
  EXPECT_TRUE(logged("getScriptObject called on a component of type 0"));
  // The info getter refuses the script component and gives null.
  EXPECT_EQ(lua("return S(GameEntityComponentGameEntityInfo.getGameEntitiyInfo(s))"), "null");
  EXPECT_EQ(lua("return S(GameEntityComponentScript.getScriptObject(nil))"), "nil");
  lua("M.destroyGameEntityComponent(m, s) M.destroyGameEntityComponent(m, p)");
}

// A coroutine is another Lua thread of the same host: the instance comes from the same registry
// reference, before and after a sleep on the host's wait list.
TEST_F(EntityClasses, TheScriptObjectIsTheSameTableInsideACoroutine) {
  const std::string path = writeScript("Owl.lua", "Owl = {} Owl.__index = Owl "
                                                  "function Owl:new() return setmetatable({}, Owl) end");
  // getScriptObject is read in the main thread, then inside the coroutine, which then sleeps for
  // 0.5 before reading it once more.
  lua("s = M.createGameEntityComponentScript(m, '" + path + "', 'owl_') main = GameEntityComponentScript.getScriptObject(s) "
      "co = coroutine.create(function() "
      "  inside = GameEntityComponentScript.getScriptObject(s) "
      "  ScriptEngine.corountineSleep(0.5) "
      "  woken = GameEntityComponentScript.getScriptObject(s) "
      "end) "
      "coroutine.resume(co)");
  EXPECT_EQ(lua("return S(luatype(main) == 'table' and inside == main)"), "true");
  EXPECT_EQ(lua("return S(woken)"), "nil") << "still asleep";
  // The one-second update passes the 0.5 sleep, so the coroutine resumes and sets woken.
  host.update(1.0f);
  EXPECT_EQ(lua("return S(woken == main)"), "true");
  lua("M.destroyGameEntityComponent(m, s)");
}

TEST_F(EntityClasses, EntitiesAreMadeFromATemplateFileOrAnInfoRecord) {
  EntFile ent;
  EntFile::Block hp{AttributeF32, hxFourCC("hp"), {0, 0, 0x40, 0x40}};  // 3.0f
  ent.blocks.push_back(hp);
  ASSERT_TRUE(dir.write("pkg/orc.ent", ent.bytes()));
  // The template file gives the new entity its attributes, while the name comes from the call.
  EXPECT_EQ(lua("local h = M.createGameEntityFromFile(m, 'orc1', 'pkg/orc.ent') "
                "return M.gameEntityGetName(m, h) .. ' ' .. M.gameEntityGetAttributeF32(m, h, 'hp')"),
            "orc1 3");
  const std::string propertyPath = "pkg/orc.ent";
  // The single string property is the path's address in a 64-bit word. propertyPath stays alive
  // through init.
  const uint64_t value = reinterpret_cast<uintptr_t>(propertyPath.c_str());
  const uint32_t kind = PropertyString;
  hxGameEntityComponent* info = manager->createComponent(TypeGameEntityInfo, hxFourCC("info"));
  info->init(&systems, heap.get(), &value, &kind, 1);
  setGlobal("info", info);
  // The record from the info component leads to the template cached by the file load above.
  EXPECT_EQ(lua("local r = GameEntityComponentGameEntityInfo.getGameEntitiyInfo(info) "
                "local h = M.createGameEntityFromInfo(m, 'orc2', r) "
                "return M.gameEntityGetName(m, h) .. ' ' .. M.gameEntityGetAttributeF32(m, h, 'hp')"),
            "orc2 3");
  uint32_t unknown = 12345;  // an info record naming no cached template
  // The value is registered as an info record, so the kind check passes, but it names no template.
  // Both this call and the nil call give -65536.
  scriptObjects.add(&unknown, hxScriptKindEntityInfo);
  setGlobal("unknown", &unknown);
  EXPECT_EQ(lua("return M.createGameEntityFromInfo(m, 'x', unknown) .. ' ' .. M.createGameEntityFromInfo(m, 'x', nil)"),
            "-65536 -65536");
  EXPECT_TRUE(logged("no cached entity template"));
  manager->freeComponent(info);
}

TEST_F(EntityClasses, ChildrenParentsAndOffsetsByHandle) {
  hxGameEntity* parent = makeSkeleton("parent", {"hand"});
  parent->endAddingComponents();
  // The generation changes after the parent exists, so the parent's handle stays positive while
  // the children's handles are negative.
  manager->generation = 0x8000;  // children with negative handles
  setGlobal("p", double(int32_t(parent->handle)));
  lua("kids = {}");
  for (int i = 0; i <= 7; ++i) {
    hxGameEntity* kid = make(("kid" + std::to_string(i)).c_str());
    kid->addTransform();
    lua("kids[" + std::to_string(i) + "] = " + std::to_string(int32_t(kid->handle)));
  }
  // Each child is attached at the joint 'hand' with an offset of (i, 0, 0).
  lua("for i = 0, 7 do M.gameEntityAttachChild(m, p, 'hand', kids[i], Matrix4x4.createTranslation(i, 0, 0)) end");
  EXPECT_EQ(lua("return M.gameEntityGetNumOfChild(m, p)"), "8");
  for (int i = 0; i <= 7; ++i)
    EXPECT_EQ(lua("return S(M.gameEntityGetChild(m, p, " + std::to_string(i) + ") == kids[" + std::to_string(i) + "])"),
              "true")
        << i;
  // Index 8 is past the eight children.
  EXPECT_EQ(lua("return M.gameEntityGetChild(m, p, 8)"), "-65536");
  // The parent is pushed unsigned, the children signed; both forms address the entity.
  EXPECT_EQ(lua("return S(kids[0] < 0) .. S(M.gameEntityGetParent(m, kids[0]) == p) .. "
                "S(M.gameEntityIsValid(m, M.gameEntityGetParent(m, kids[0]))) .. S(M.gameEntityHasParent(m, kids[0]))"),
            "truetruetruetrue");
  // Child 3 carries the translation (3, 0, 0) it was attached with.
  EXPECT_EQ(lua("return X(M.gameEntityGetParentOffset(m, kids[3]))"), "1 0 0 0 0 1 0 0 0 0 1 0 3 0 0 1");
  EXPECT_EQ(lua("return X(M.gameEntityGetParentTransform(m, kids[3]))"), "identity");
  lua("M.gameEntitySetParentOffset(m, kids[3], Matrix4x4.createTranslation(0, 9, 0))");
  EXPECT_EQ(lua("return V(M.gameEntityGetPosition(m, kids[3]))"), "(3, 0, 0)");  // until the next propagation
  EXPECT_EQ(lua("return X(M.gameEntityGetParentOffset(m, kids[3]))"), "1 0 0 0 0 1 0 0 0 0 1 0 0 9 0 1");
  // Detaching leaves seven children, and child 0 no longer has a parent.
  lua("M.gameEntityDetachChild(m, p, kids[0])");
  EXPECT_EQ(lua("return M.gameEntityGetNumOfChild(m, p) .. S(M.gameEntityHasParent(m, kids[0]))"), "7false");
  // A nil joint name refuses the attach and logs.
  lua("M.gameEntityAttachChild(m, p, nil, kids[0], Matrix4x4.createIdentity())");
  EXPECT_TRUE(logged("without a joint name"));
}

TEST_F(EntityClasses, JointsOfTheActiveLevelAreTheDualQuaternionsMatrices) {
  const float s = std::sqrt(0.5f);
  // The real part (0, 0, s, s) with s = √0.5 is a quarter turn about z.
  hxDualQuat turned{{0, 0, s, s}, {0, 0, 0, 0}};
  turned.dual = {0.5f * s, 0.5f * s, 0, 0};  // some translation with the quarter turn
  hxGameEntity* e = makeSkeleton("rig", {"root", "arm"}, {hxDualQuat{{0, 0, 0, 1}, {0, 0, 0, 0}}, turned});
  e->endAddingComponents();
  setGlobal("h", double(int32_t(e->handle)));
  // The expected matrix is joint 1 of the LODHigh column, converted by hxDualQuat itself.
  const Matrix4x4 expected = hxDualQuat::toMatrix(e->getJointTransforms(LODHigh)[1]);
  lua("x = M.gameEntityGetJointTransformInActiveLOD(m, h, 'arm') t = M.gameEntityGetJointTranslationInActiveLOD(m, h, 'arm')");
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(std::stof(lua("return Matrix4x4.getElement(x, " + std::to_string(i) + ")")), expected.m[i]) << i;
  EXPECT_EQ(lua("return V(t)"), lua("return V(Matrix4x4.getTranslation(x))"));
  // An unknown joint and a nil name both give the identity.
  EXPECT_EQ(lua("return X(M.gameEntityGetJointTransformInActiveLOD(m, h, 'leg'))"), "identity");
  EXPECT_EQ(lua("return X(M.gameEntityGetJointTransformInActiveLOD(m, h, nil))"), "identity");
  // With the level word set to 9, the translation getter gives zero.
  e->getAttribute(hxTagJointLevel)->data.words[0] = 9;  // a level outside the entity's columns
  EXPECT_EQ(lua("return V(M.gameEntityGetJointTranslationInActiveLOD(m, h, 'arm'))"), "(0, 0, 0)");
}

TEST_F(EntityClasses, SaveRecordsReadTypeBlindAndKeepTheirOwnStrings) {
  hxGameWorldSaveLoader store(heap.get());
  hxGameWorldSaveLoaderEntry& record = *store.createEntry("r");
  setGlobal("r", &record);
  // 'nega' is added twice, 'none' gets nil, 'bad' gets a table, and the string local is dropped
  // and collected before it is read.
  lua("E = GameWorldSaveLoaderEntry "
      "E.addU32(r, 'big', 4294967295) E.addS32(r, 'nega', -1) E.addS32(r, 'nega', 5) E.addBool(r, 'flag', true) "
      "E.addBool(r, 'none', nil) E.addF32(r, 'f', 0.1) E.addF64(r, 'd', 0.1) E.addF64(r, 'bad', {}) "
      "E.addS32(r, 'ab', 7) local s = 'te' .. 'xt' E.addStr(r, 'str', s) s = nil collectgarbage()");
  EXPECT_EQ(record.types[0], uint32_t(hxSaveValueS32));
  EXPECT_EQ(record.types[1], uint32_t(hxSaveValueSigned));
  // Reads ignore the stored type. The U32 4294967295 reads as S32 -1, and the S32 -1 reads as U32
  // 4294967295.
  EXPECT_EQ(lua("return E.getS32(r, 'big') .. ' ' .. E.getU32(r, 'big') .. ' ' .. E.getU32(r, 'nega')"),
            "-1 4294967295 4294967295");
  const char* cases[][2] = {
      {"E.getS32(r, 'negative')", "-1"},  // the same first four characters, the first value
      {"S(E.getBool(r, 'flag')) .. S(E.getBool(r, 'none'))", "truefalse"},
      {"E.getF32(r, 'f') == 0.1 and 'double' or E.getF32(r, 'f')", "0.100000001"},
      {"E.getF64(r, 'd') == 0.1 and 'exact' or 'rounded'", "exact"},
      {"E.getF64(r, 'bad')", "0"},
      {"E.getS32(r, 'ab\\0\\0')", "7"},  // a short key is padded with zero bytes
      {"E.getStr(r, 'str')", "text"},
      {"S(E.getStr(r, 'big'))", "nil"},  // a number is no string
      {"S(E.getBool(r, 'miss')) .. E.getU32(r, 'miss') .. E.getF32(r, 'miss') .. S(E.getStr(r, 'miss'))", "false00nil"},
      {"S(E.getS32(nil, 'big')) .. S(E.getS32(r, nil))", "00"},
  };
  for (const auto& c : cases) {
    // Numbers are printed with %.9g rather than lua's %.14g, so 0.1 read back from a float shows
    // as 0.100000001.
    lua_State* L = host.L;
    const std::string chunk = std::string("return ") + c[0];
    ASSERT_EQ(luaL_loadstring(L, chunk.c_str()), LUA_OK) << chunk;
    ASSERT_TRUE(hxScriptEngine::protectedCall(L, 0, 1)) << chunk;
    char text[64];
    if (lua_type(L, -1) == LUA_TNUMBER) std::snprintf(text, sizeof text, "%.9g", lua_tonumber(L, -1));
    else std::snprintf(text, sizeof text, "%s", lua_tostring(L, -1));
    lua_pop(L, 1);
    EXPECT_STREQ(text, c[1]) << chunk;
  }
  // None of these adds a key. keys stays at the ten earlier adds, the duplicate 'nega' included,
  // and reads find the first one.
  lua("E.addStr(r, nil, 'x') E.addS32(nil, 'k', 1) E.addStr(r, 'k', nil)");
  EXPECT_EQ(record.keys.size, 10u);
  // addWord refuses the string kind.
  EXPECT_FALSE(record.addWord(1, 2, hxSaveValueStr));
  store.clear();
}

TEST_F(EntityClasses, SavingTwiceLeavesTwoRecordsAndLoadingReadsTheOlder) {
  const std::string path = writeScript("Keeper.lua",
                                       "Keeper = {} Keeper.__index = Keeper "
                                       "function Keeper:new() return setmetatable({}, Keeper) end "
                                       "function Keeper:canSaveLoadState() return 1 end "
                                       "function Keeper:saveState(r) GameWorldSaveLoaderEntry.addS32(r, 'n', counter) end "
                                       "function Keeper:loadState(r, v) loaded = GameWorldSaveLoaderEntry.getS32(r, 'n') .. ' ' .. v end");
  hxGameWorldSaveLoader store(heap.get());
  setGlobal("store", &store);
  // Saving with counter 1 and then with counter 2 gives two records. The load reads the first, so
  // loaded is "1 0.5". Saving to a nil store only logs.
  lua("h = M.createGameEntity(m, 'keeper', true) "
      "M.gameEntityAddComponent(m, h, M.createGameEntityComponentScript(m, '" + path + "', 'keep')) "
      "M.gameEntityEndAddComponent(m, h) "
      "counter = 1 M.gameEntitySaveState(m, h, store) counter = 2 M.gameEntitySaveState(m, h, store) "
      "M.gameEntityLoadState(m, h, store, 0.5) M.gameEntitySaveState(m, h, nil)");
  EXPECT_EQ(store.entries.size, 2u);
  // The record's name is the entity name and the component tag, with an underscore in front.
  EXPECT_STREQ(store.names[0], "_keeper:keep");
  EXPECT_EQ(lua("return loaded"), "1 0.5");
  EXPECT_TRUE(logged("without a record store"));
  store.clear();
}

}  // namespace
