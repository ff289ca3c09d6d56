/*
 * Tests the cache that loads vertex and pixel shaders by name from files carrying an "_hlsl"
 * suffix. It keeps one device object per file name and stage, counts references to it, and frees
 * the entry and the object at the last release. Each test writes files through the content
 * fixture, loads them through hxShaderCache, then inspects the per-stage names table, the reverse
 * table, the log and the device's live-object counts. Failed loads must return null, log, and
 * leave nothing cached. The fixture's destructor requires both reverse tables to be empty, so
 * every test must release or clear all it loads.
 */
#include "engine/render/shader_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "tests/render/render_fixture.h"
#include "tools/content/shader_files.h"
#include "tools/content/byte_writer.h"

namespace {

class ShaderCache : public ContentTest {
 protected:
  // The cache reads from the fixture's files, allocates from its heap and creates objects on its
  // device, so init must run before any test body loads.
  ShaderCache() { cache.init(&files, heap, device); }
  // An empty reverse table means every loaded shader was released or cleared, so a test that leaks
  // a shader fails here rather than in its own body.
  ~ShaderCache() override { EXPECT_EQ(cache.vertex.reverse.count + cache.pixel.reverse.count, 0u); }

  // Sums both tables of both stages, so zero means the cache holds no entry of any kind.
  uint64_t entries() const {
    return cache.vertex.names.map.count + cache.vertex.reverse.count + cache.pixel.names.map.count +
           cache.pixel.reverse.count;
  }

  hxShaderCache cache;
};

}  // namespace

TEST_F(ShaderCache, SharesAShaderByNameUntilItsLastRelease) {
  write("engine/shaders/postprocess/gamma.pso_hlsl", shaderFile("gamma bytecode"));
  // The name is passed without the "_hlsl" suffix; the cache appends it to find the file written
  // above, yet the shader's name is the short one.
  hxGpuPixelShader* first = cache.loadPixelShader("engine/shaders/postprocess/gamma.pso");
  hxGpuPixelShader* second = cache.loadPixelShader("engine/shaders/postprocess/gamma.pso");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->bytecode()), first->bytecodeSize()), "gamma bytecode");
  // Log lines about the shader name its file, not a serial.
  EXPECT_STREQ(first->name(), "gamma.pso");
  // The names table is keyed by the FNV-1a hash of the full file name, suffix included, not of the
  // name passed to the load.
  const uint32_t key = hxHashFnv1a("engine/shaders/postprocess/gamma.pso_hlsl");
  ASSERT_NE(cache.pixel.names.find(key), nullptr);
  // Two loads of one name make one entry with count 2 and one reverse entry mapping the object
  // back to it.
  EXPECT_EQ(cache.pixel.names.find(key)->referenceCount, 2u);
  EXPECT_EQ(cache.pixel.reverse.count, 1u);

  // The first release only drops the count to 1; the entry, the reverse entry and the device
  // object all stay.
  cache.release(first);
  EXPECT_EQ(cache.pixel.names.map.count, 1u);
  EXPECT_EQ(cache.pixel.reverse.count, 1u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindPixelShader), 1u);
  // The last release removes both table entries and destroys the device object.
  cache.release(second);
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindPixelShader), 0u);
}

TEST_F(ShaderCache, VertexAndPixelShadersOfOneBaseNameAreSeparate) {
  write("engine/shaders/blit.vso_hlsl", shaderFile("vs"));
  write("engine/shaders/blit.pso_hlsl", shaderFile("ps"));
  hxGpuVertexShader* vs = cache.loadVertexShader("engine/shaders/blit.vso");
  hxGpuPixelShader* ps = cache.loadPixelShader("engine/shaders/blit.pso");
  // The pixel file read as a vertex shader is its own entry in the vertex tables.
  hxGpuVertexShader* psAsVertex = cache.loadVertexShader("engine/shaders/blit.pso");
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  ASSERT_NE(psAsVertex, nullptr);
  // The vertex table holds blit.vso and blit.pso as two entries, and the pixel table holds
  // blit.pso again, so one file loaded under two stages gives two objects.
  EXPECT_EQ(cache.vertex.names.map.count, 2u);
  EXPECT_EQ(cache.pixel.names.map.count, 1u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindVertexShader), 2u);
  cache.release(vs);
  cache.release(psAsVertex);
  cache.release(ps);
  EXPECT_EQ(entries(), 0u);
}

TEST_F(ShaderCache, MissingOrRejectedShadersGiveNullAndAreNotCached) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;  // empty: no file
    hxGpuFault fault;
    const char* message;
  };
  std::vector<uint8_t> lengthPastEnd = shaderFile("abc");
  // Overwrites one byte of a sound file so that, as the case name says, its stated length reaches
  // past the bytes that follow.
  lengthPastEnd[8] = 4;
  // hxGpuFaultCount marks a case that injects no device fault.
  const Case cases[] = {
      {"missing", {}, hxGpuFaultCount, "cannot open"},
      {"shorter than its length word", {1, 2, 3, 4, 5, 6, 7, 8, 9}, hxGpuFaultCount, "runs past the end"},
      {"length past the end", lengthPastEnd, hxGpuFaultCount, "runs past the end"},
      {"device refuses", shaderFile("ps"), hxGpuFaultCreatePixelShader, "refused the pixel shader"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const std::string path = std::string("engine/") + c.name + ".pso";
    // An empty byte vector writes no file, which gives the "cannot open" case.
    if (!c.file.empty()) write(path + "_hlsl", c.file);
    // Makes the device refuse only the next pixel-shader creation, so the file itself is sound in
    // this case.
    if (c.fault != hxGpuFaultCount) hxGpuInjectFault(c.fault, 1);
    EXPECT_EQ(cache.loadPixelShader(path.c_str()), nullptr);
    // Cleared on every pass, so an injected fault cannot carry over into the next case.
    hxGpuClearFaults();
    EXPECT_TRUE(log.contains(c.message));
    EXPECT_EQ(entries(), 0u);
  }
  // Not cached: once the file is sound, the next load reads it.
  write("engine/missing.pso_hlsl", shaderFile("now here"));
  // The same name that failed in the "missing" case now loads, which shows that no failure was
  // cached.
  hxGpuPixelShader* shader = cache.loadPixelShader("engine/missing.pso");
  ASSERT_NE(shader, nullptr);
  cache.release(shader);
}

// Every user of a program asks for it: a refused file is read again at each acquire (nothing null
// is cached) but logged once per name, until the name loads or the cache is cleared.
TEST_F(ShaderCache, ARefusedFileIsLoggedOncePerNameAndLoadsOnceMended) {
  std::vector<uint8_t> truncated = shaderFile("vertex bytecode");
  // Dropping 4 bytes from the end leaves the file shorter than it claims to be.
  truncated.resize(truncated.size() - 4);
  write("engine/forward/a.vso_hlsl", truncated);
  write("engine/forward/b.vso_hlsl", truncated);
  // Counts the log messages that contain the given name.
  const auto lines = [this](const std::string& name) {
    size_t n = 0;
    for (const std::string& m : log.messages()) n += m.find(name) != std::string::npos;
    return n;
  };
  // Five users each ask for both names, giving ten failing loads in total.
  for (int user = 0; user < 5; ++user) {
    EXPECT_EQ(cache.loadVertexShader("engine/forward/a.vso"), nullptr);
    EXPECT_EQ(cache.loadVertexShader("engine/forward/b.vso"), nullptr);
  }
  EXPECT_EQ(lines("a.vso_hlsl"), 1u);
  EXPECT_EQ(lines("b.vso_hlsl"), 1u);
  EXPECT_EQ(entries(), 0u);

  // Mended, the file loads at the next acquire; broken again after that, it is news again.
  write("engine/forward/a.vso_hlsl", shaderFile("vertex bytecode"));
  hxGpuVertexShader* mended = cache.loadVertexShader("engine/forward/a.vso");
  ASSERT_NE(mended, nullptr);
  cache.release(mended);
  write("engine/forward/a.vso_hlsl", truncated);
  EXPECT_EQ(cache.loadVertexShader("engine/forward/a.vso"), nullptr);
  // A successful load resets the once-per-name memory, so the next failure logs again and the
  // count reaches 2.
  EXPECT_EQ(lines("a.vso_hlsl"), 2u);

  // A cleared cache (the next graphics start-up) logs a refusal anew.
  cache.clear();
  EXPECT_EQ(cache.loadVertexShader("engine/forward/b.vso"), nullptr);
  EXPECT_EQ(lines("b.vso_hlsl"), 2u);
}

TEST_F(ShaderCache, NamesLongerThan250CharactersAreRefused) {
  // The name has 7 + 244 = 251 characters; its first 250 are exactly the limit and load, while
  // name + "y" has 252 and is refused.
  const std::string name = "engine/" + std::string(244, 'x');
  write(name.substr(0, 250) + "_hlsl", shaderFile("vs"));
  hxGpuVertexShader* fits = cache.loadVertexShader(name.substr(0, 250).c_str());
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(cache.loadVertexShader((name + "y").c_str()), nullptr);
  EXPECT_TRUE(log.contains("longer than 250"));
  cache.release(fits);
}

TEST_F(ShaderCache, ReleasingAnUnknownShaderChangesNothing) {
  write("engine/a.vso_hlsl", shaderFile("a"));
  hxGpuVertexShader* held = cache.loadVertexShader("engine/a.vso");
  // Created straight on the device, so the cache has no entry for it and it carries only the
  // test's own reference.
  hxGpuVertexShader* stranger = device->createVertexShader("b", 1);
  cache.release(stranger);
  EXPECT_TRUE(log.contains("does not hold"));
  // A cache release of an object the cache does not know leaves its reference count and the tables
  // unchanged.
  EXPECT_EQ(stranger->refCount(), 1u);
  EXPECT_EQ(cache.vertex.names.map.count, 1u);
  stranger->release();
  cache.release(held);
}

TEST_F(ShaderCache, ClearFreesEveryEntryButLeavesTheShadersAlive) {
  write("engine/a.vso_hlsl", shaderFile("a"));
  write("engine/a.pso_hlsl", shaderFile("a"));
  hxGpuVertexShader* vs = cache.loadVertexShader("engine/a.vso");
  hxGpuPixelShader* ps = cache.loadPixelShader("engine/a.pso");
  // Clear empties the tables without releasing the objects; each keeps one reference, which the
  // test then drops directly.
  cache.clear();
  EXPECT_EQ(entries(), 0u);
  EXPECT_EQ(vs->refCount(), 1u);
  EXPECT_EQ(ps->refCount(), 1u);
  vs->release();
  ps->release();
}
