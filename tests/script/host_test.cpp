#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "platform/os/clock.h"
#include "platform/os/fault.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_dir.h"

namespace {

using Host = ScriptHostTest;

TEST_F(Host, OnlyTheCoroutineLibraryAndTheEngineGlobalsExist) {
  expectAll({
      {"return type, ipairs, next, require, pcall, collectgarbage", "nil,nil,nil,nil,nil,nil"},
      {"return string, table, math, io, os, debug", "nil,nil,nil,nil,nil,nil"},
      {"return coroutine.create ~= nil, coroutine.resume ~= nil, coroutine.yield ~= nil", "true,true,true"},
      {"return tostring(true), tostring(nil), tostring(false), tostring({})", "true,false,false,true"},
      {"return tostring('12'), tostring(0.5), tostring('x')", "12.000000,0.500000,true"},
      {"return isNull(NULL), isNull(nil), isNull(0), isNull(Vector3)", "true,false,false,false"},
      {"return print('hello')", ""},
      {"shared = 5 return getGlobal('shared'), getGlobal({}), getGlobal('missing')", "5,nil,nil"},
  });
  EXPECT_TRUE(log.contains("hello"));
}

TEST_F(Host, GlobalsReadTheirOperandsFromTheTop) {
  expectAll({
      {"return tostring(1, 2)", "2.000000"},
      {"return isNull(NULL, 1)", "false"},
      {"return tostring()", "false"},
  });
}

TEST_F(Host, PairsWalksTablesAndHonoursPairsMetamethods) {
  expectAll({
      {"local sum = 0 for k, v in pairs({a = 1, b = 2, 3}) do sum = sum + v end return sum", "6"},
      {"local n = 0 for k, v in pairs({}) do n = n + 1 end return n", "0"},
      {"local t = setmetatable({}, {__pairs = function(t) return function(_, k) if not k then return 1, 'x' end end, t, nil end})"
       " local seen for k, v in pairs(t) do seen = v end return seen",
       "x"},
      {"for k in pairs(5) do end", "error"},
  });
}

TEST_F(Host, SetmetatableAcceptsOnlyTablesAndNil) {
  expectAll({
      {"local t = {} return setmetatable(t, {__index = {a = 1}}) == t, t.a", "true,1"},
      {"local t = setmetatable({}, {__index = {a = 1}}) setmetatable(t, nil) return t.a", "nil"},
      {"setmetatable({}, 5)", "error"},
      {"return setmetatable({})", "table"},  // a missing metatable reads as nil
  });
  EXPECT_TRUE(log.contains("setmetatable"));
}

TEST_F(Host, TheCollectorRunsOnlyWhenAsked) {
  const int before = lua_gc(host.L, LUA_GCCOUNT, 0);
  run("for i = 1, 20000 do local t = {i} end");
  const int grown = lua_gc(host.L, LUA_GCCOUNT, 0);
  EXPECT_GT(grown, before + 500);  // kilobytes of garbage nobody collected
  host.collectStep();
  host.collectFull();
  EXPECT_LT(lua_gc(host.L, LUA_GCCOUNT, 0), before + 100);
}

TEST_F(Host, TheAllocatorKeepsTheOldBlockWhenNoNewOneCanBeHad) {
  void* heap = nullptr;
  lua_Alloc allocate = lua_getallocf(host.L, &heap);
  const size_t big = 40 << 20;  // beyond the script region: system memory, which can be made to fail
  auto* block = static_cast<unsigned char*>(allocate(heap, nullptr, 0, big));
  ASSERT_NE(block, nullptr);
  block[0] = 0x5A;
  block[big - 1] = 0xA5;
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_EQ(allocate(heap, block, big, big + (8 << 20)), nullptr);  // growth fails...
  EXPECT_EQ(block[0], 0x5A);                                // ...and the old block stays
  EXPECT_EQ(block[big - 1], 0xA5);
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_EQ(allocate(heap, block, big, big - (4 << 20)), block);  // a shrink never fails
  hxOsClearFaults();
  auto* moved = static_cast<unsigned char*>(allocate(heap, block, big - (4 << 20), 1000));
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved[0], 0x5A);  // the bytes move along
  EXPECT_EQ(allocate(heap, moved, 1000, 0), nullptr);
}

TEST_F(Host, AScriptErrorIsLoggedAndTheHostCarriesOn) {
  EXPECT_EQ(host.runChunk("boom()", 6, "broken.lua"), 0);
  EXPECT_TRUE(log.contains("global 'boom'"));
  EXPECT_TRUE(log.contains("stack traceback"));
  EXPECT_EQ(host.runChunk("x = = 1", 7, "syntax.lua"), 0);
  EXPECT_TRUE(log.contains("syntax.lua"));
  EXPECT_EQ(run("return 1 + 1"), "2");
  EXPECT_EQ(lua_gettop(host.L), 0);
}

// A broken script called every frame: its error is written once, then counted, with one line for
// the count every 5 s and one for the rest when another error comes (here 600 frames at 60 Hz:
// the repeat at 5.0 s is the 300th, and 299 follow it).
TEST_F(Host, AnErrorRepeatedEveryFrameIsWrittenOnceThenCounted) {
  static uint64_t now = 0;
  hxOsSetCounterSource([](void*) { return now; }, nullptr);
  const uint64_t start = 1000 * hxOsQueryFrequency();
  for (uint64_t i = 0; i < 600; ++i) {
    now = start + i * hxOsQueryFrequency() / 60;
    host.runChunk("boom()", 6, "every_frame.lua");
  }
  host.runChunk("bang()", 6, "other.lua");
  hxOsSetCounterSource(nullptr, nullptr);
  std::vector<std::string> lines;
  for (const std::string& line : log.messages())
    if (line.find("script error") != std::string::npos) lines.push_back(line.substr(0, line.find('\n')));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("every_frame.lua"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("repeated 300 more times"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("repeated 299 more times"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("global 'bang'"), std::string::npos) << lines[3];
}

// Shipped content may be precompiled: a chunk dumped by Lua runs like its text (such chunks are
// trusted like the program; the host does not verify them).
TEST_F(Host, PrecompiledChunksRunLikeTheirText) {
  lua_State* L = host.L;
  ASSERT_EQ(luaL_loadstring(L, "answer = 6 * 7"), LUA_OK);
  std::string dumped;
  lua_dump(
      L,
      [](lua_State*, const void* p, size_t n, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
        return 0;
      },
      &dumped);
  lua_pop(L, 1);
  ASSERT_EQ(dumped[0], LUA_SIGNATURE[0]);
  EXPECT_EQ(host.runChunk(dumped.data(), dumped.size(), "answer.luac"), 1);
  EXPECT_EQ(run("return answer"), "42");
}

// Scripts read through a file system whose drive "pkg" is a temporary folder.
using HostFiles = ScriptFilesTest;

constexpr const char* kFoo =
    "Foo = {} runs = (runs or 0) + 1 function FooUnload() unloads = (unloads or 0) + 1 end";

TEST_F(HostFiles, AScriptLoadsOnceAndUnloadsWithItsLastUse) {
  write("scripts/Foo.lua", kFoo);
  EXPECT_EQ(host.loadScript("pkg/scripts/Foo.lua"), 1);
  EXPECT_EQ(host.loadScript("pkg/scripts/Foo.lua"), 1);
  EXPECT_EQ(run("return runs, Foo ~= nil"), "1,true");
  host.unloadScript("pkg/scripts/Foo.lua");
  EXPECT_EQ(run("return unloads, Foo ~= nil"), "nil,true");
  host.unloadScript("pkg/scripts/Foo.lua");
  EXPECT_EQ(run("return unloads, Foo"), "1,nil");
  // Loaded again after that, the file runs again.
  EXPECT_EQ(host.loadScript("pkg/scripts/Foo.lua"), 1);
  EXPECT_EQ(run("return runs"), "2");
}

TEST_F(HostFiles, UnloadingWithoutAHookStillClearsTheClassGlobal) {
  write("a.dir/Bar.lua", "Bar = {}");
  host.loadScript("pkg/a.dir/Bar.lua");
  host.unloadScript("pkg/a.dir/Bar.lua");
  EXPECT_EQ(run("return Bar"), "nil");
}

TEST_F(HostFiles, ReloadRunsTheHookAndTheFileAgainKeepingTheUseCount) {
  write("scripts/Foo.lua", kFoo);
  host.loadScript("pkg/scripts/Foo.lua");
  host.reloadScript("pkg/scripts/Foo.lua");
  EXPECT_EQ(run("return runs, unloads, Foo ~= nil"), "2,1,true");
  host.unloadScript("pkg/scripts/Foo.lua");  // the one use ends
  EXPECT_EQ(run("return unloads, Foo"), "2,nil");
  // Reloading a path that is not loaded loads it.
  host.reloadScript("pkg/scripts/Foo.lua");
  EXPECT_EQ(run("return runs, Foo ~= nil"), "3,true");
}

TEST_F(HostFiles, UnloadingAPathNeverLoadedIsIgnored) {
  write("scripts/Foo.lua", kFoo);
  host.loadScript("pkg/scripts/Foo.lua");
  host.unloadScript("pkg/scripts/Other.lua");
  EXPECT_TRUE(log.contains("not loaded"));
  EXPECT_EQ(run("return Foo ~= nil, unloads"), "true,nil");
}

TEST_F(HostFiles, FailedFilesReportFailureAndAreNotListed) {
  write("bad/Syntax.lua", "Syntax = ");
  write("bad/Raise.lua", "Raise = {} raisedWhileLoading()");
  struct Failure {
    const char* path;
    const char* logged;
  } failures[] = {
      {"pkg/bad/Missing.lua", "cannot open pkg/bad/Missing.lua"},
      {"pkg/bad/Syntax.lua", "pkg/bad/Syntax.lua"},  // the chunk is named by its path
      {"pkg/bad/Raise.lua", "raisedWhileLoading"},
  };
  for (const Failure& f : failures) {
    log.clear();
    EXPECT_EQ(host.loadScript(f.path), 0) << f.path;
    EXPECT_TRUE(log.contains(f.logged)) << f.path;
  }
  // Not listed: fixed and loaded again, it runs.
  write("bad/Raise.lua", "Raise = 'fixed'");
  EXPECT_EQ(host.loadScript("pkg/bad/Raise.lua"), 1);
  EXPECT_EQ(run("return Raise"), "fixed");
}

TEST_F(HostFiles, AnOverlongPathHasNoHookAndDoesNotOverrun) {
  const std::string path = "pkg/" + std::string(300, 'd') + "/Long.lua";
  EXPECT_EQ(host.callUnloadHookAndClear(path.c_str()), 1);
  EXPECT_TRUE(log.contains("too long"));
}

}  // namespace
