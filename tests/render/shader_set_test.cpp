/*
 * Tests the shader-set cache, which reads .shs descriptions holding flags, texture names,
 * constant-buffer parameters with a default block, and a shader base name. It loads the textures
 * through hxTextureCache and the base name's variant shaders through hxShaderCache, then pairs
 * those shaders into forward and depth programs that getVariant looks up by key. Later tests
 * record bindings into a command list and check them by replay, share sets or hand out private
 * copies, and read shader-set lists from a byte stream. The fixture wires the three caches and a
 * frame allocator together, and its destructor requires all three caches to be empty, so each test
 * must release all it gets.
 */
#include "engine/core/byte_reader.h"
#include "engine/render/shader_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/asset_file.h"
#include "engine/core/hash.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/frame_allocator.h"
#include "engine/render/render_command.h"
#include "engine/render/shader_cache.h"
#include "engine/render/texture_cache.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/shader_files.h"
#include "tests/render/render_fixture.h"
#include "tools/content/texture_file.h"
#include "tools/content/byte_writer.h"

namespace {

// Fills n bytes with first, first + 1 and so on, wrapping as uint8_t; counting(20) gives 1..20, so
// byte 19 holds 20, which the binding test relies on.
std::vector<uint8_t> counting(uint32_t n, uint8_t first = 1) {
  std::vector<uint8_t> bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

std::string bytecodeOf(const hxGpuShader* shader) {
  // Gives "-" for a null shader, so a comparison against a file name shows an empty slot plainly.
  return shader ? std::string(reinterpret_cast<const char*>(shader->bytecode()), shader->bytecodeSize()) : "-";
}

// The five lines of an all-stage binding, in the executor's stage order.
std::string allStages(const std::string& call, const std::string& arguments) {
  std::string lines;
  // allStages("f", "1") gives "f(vs,1)\n" followed by the same call for ds, hs, gs and ps.
  for (const char* stage : {"vs", "ds", "hs", "gs", "ps"}) lines += call + "(" + stage + "," + arguments + ")\n";
  return lines;
}

class ShaderSets : public ContentTest {
 protected:
  // frame_ is 1 << 16 = 65536 bytes of backing store, which the allocator is pointed at in the
  // body.
  ShaderSets() : list(std::make_unique<hxRenderCommandList>()), frame_(1u << 16) {
    shaders.init(&files, heap, device);
    textures.init(&files, heap, device);
    // The set cache is given the shader and texture caches, and all of its loads go through them.
    sets.init(&files, heap, device, &shaders, &textures, 1);
    allocator.init(frame_.data(), frame_.size());
    // Bundles the set cache, files and heap that hxReadShaderSetList and hxShaderSetList::release
    // take.
    lists = {&sets, &files, heap};
    // Taken after the fixture's device and context exist, so liveObjects counts only the objects a
    // test creates.
    baseline_ = hxGpuLiveObjectTotal();
  }
  ~ShaderSets() override {
    EXPECT_EQ(sets.names.map.count + sets.variants.count, 0u) << "sets were left cached";
    EXPECT_EQ(textures.textures.map.count, 0u) << "textures were left cached";
    EXPECT_EQ(shaders.vertex.names.map.count + shaders.pixel.names.map.count, 0u) << "shaders were left cached";
  }

  // Every variant file of the base name but omit, each holding its own file name as bytecode.
  void writeVariants(const std::string& base, const std::string& omit = "") {
    // Writes each variant file with its own full name as its bytecode, so bytecodeOf can tell
    // which file fills a slot.
    for (const char* suffix : hxShaderSetVertexSuffixes)
      if (suffix != omit) write(base + suffix + "_hlsl", shaderFile(base + suffix));
    for (const hxShaderSetPixelVariant& p : hxShaderSetPixelVariants)
      if (p.suffix != omit) write(base + p.suffix + "_hlsl", shaderFile(base + p.suffix));
  }

  void writeTexture(const std::string& name) {
    // Texture files carry a "_win_d3d" suffix, and texture keys hash that full name.
    write(name + "_win_d3d", TextureFile::laidOut(1, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
  }

  void writeSet(const std::string& name, const SetDescription& d) { write(name, d.bytes()); }

  std::string replayed() { return RenderTest::replayed(list.get()); }

  // Device objects alive beyond the fixture's device and context.
  uint32_t liveObjects() const { return hxGpuLiveObjectTotal() - baseline_; }

  uint64_t referencesOf(const char* name) {
    const auto* entry = sets.names.find(hxHashFnv1a(name));
    // Reads 0 when there is no entry, so an absent set and a fully released one look the same.
    return entry ? entry->referenceCount : 0;
  }

  hxShaderCache shaders;
  hxTextureCache textures;
  hxShaderSetCache sets;
  hxShaderSetListContext lists = {};
  std::unique_ptr<hxRenderCommandList> list;
  hxFrameAllocator allocator = {};

 private:
  std::vector<uint8_t> frame_;
  uint32_t baseline_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Descriptions

TEST_F(ShaderSets, LoadsTexturesParametersAndTheDefaultBlockOfADescription) {
  writeTexture("engine/t/albedo.tex");
  writeTexture("engine/t/normal.tex");
  // Both description versions load the same fields from the same description.
  for (uint32_t version : {5u, 6u}) {
    SCOPED_TRACE(version);
    SetDescription d;
    d.version = version;
    // The unknown high bit is kept: the set stores the flags exactly as written.
    d.flags = hxShaderSetCastsShadow | hxShaderSetTwoSided | 0x80000000u;
    d.textures = {"engine/t/albedo.tex", "engine/t/normal.tex"};
    d.parameters = {{"tint", hxConstantFloat4, 1, 0}, {"gloss", hxConstantFloat, 1, 16}, {"uv", hxConstantFloat2, 2, 20}};
    // Twenty bytes of defaults: blockSize stays 20, while the GPU buffer is rounded up to 32
    // bytes.
    d.defaults = counting(20);  // not a multiple of 16
    writeSet("engine/m/rock.shs", d);

    hxShaderSet* set = sets.get("engine/m/rock.shs");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->key, hxHashFnv1a("engine/m/rock.shs"));
    EXPECT_EQ(set->flags, d.flags);
    ASSERT_EQ(set->textureCount, 2u);
    EXPECT_EQ(set->textures[0]->key, hxHashFnv1a("engine/t/albedo.tex_win_d3d"));
    EXPECT_EQ(set->textures[1]->key, hxHashFnv1a("engine/t/normal.tex_win_d3d"));
    EXPECT_NE(set->textures[1]->view, nullptr);
    ASSERT_EQ(set->blockSize, 20u);
    EXPECT_EQ(std::vector<uint8_t>(set->defaults, set->defaults + 20), d.defaults);

    const hxConstantBuffer* block = set->constantBuffer;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, 20u);
    ASSERT_EQ(block->count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
      const auto& p = d.parameters[i];
      EXPECT_EQ(block->members[i].nameHash, hxHashFnv1a(p.name.c_str())) << p.name;
      EXPECT_EQ(block->members[i].type, p.type) << p.name;
      EXPECT_EQ(block->members[i].elementCount, p.count) << p.name;
      EXPECT_EQ(block->members[i].offset, p.offset) << p.name;
    }
    const hxGpuBufferDesc& desc = block->buffer->desc();
    // 20 rounded up to the next multiple of 16 is 32.
    EXPECT_EQ(desc.byteWidth, 32u);
    EXPECT_EQ(desc.usage, uint32_t(hxGpuUsageDynamic));
    EXPECT_EQ(desc.bindFlags, uint32_t(hxGpuBindConstantBuffer));
    EXPECT_EQ(desc.cpuAccessFlags, uint32_t(hxGpuCpuAccessWrite));
    // The defaults, then zeros up to the rounded width.
    std::vector<uint8_t> expected = d.defaults;
    expected.resize(32, 0);
    // The buffer starts as the 20 default bytes followed by 12 zero bytes.
    EXPECT_EQ(std::vector<uint8_t>(block->buffer->data(), block->buffer->data() + 32), expected);

    sets.release(set);
    // Releasing the only reference frees the set, its textures and its buffer, leaving no device
    // object behind.
    EXPECT_EQ(liveObjects(), 0u);
  }
}

TEST_F(ShaderSets, BadDescriptionsGiveNullAreLoggedAndLoadNothing) {
  writeTexture("engine/t/a.tex");
  writeVariants("engine/shaders/material");
  SetDescription good;
  good.textures = {"engine/t/a.tex"};
  good.parameters = {{"tint", hxConstantFloat4, 1, 0}};
  good.defaults = counting(16);
  const std::vector<uint8_t> goodBytes = good.bytes();
  // Offset of the NUL that ends the first texture name in the written bytes; the "texture name
  // without NUL" case overwrites it.
  const size_t textureNulAt = 20 + 4 + std::strlen("engine/t/a.tex");

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file
    const char* logged;
  };
  SetDescription nineTextures = good, seventeenParameters = good, longBase = good, pastBlock = good;
  nineTextures.textures.assign(9, "engine/t/a.tex");
  seventeenParameters.parameters.assign(17, {"p", hxConstantFloat, 1, 0});
  // 7 + 196 = 203 characters, one over the 202 limit.
  longBase.baseName = "engine/" + std::string(196, 'b');  // 203 characters
  // The stored block size claims more bytes than the file holds.
  pastBlock.storedBlockSize = 1000;
  std::vector<uint8_t> noNul = goodBytes;
  noNul[textureNulAt] = 'x';
  const Case cases[] = {
      {"missing", {}, "cannot open"},
      {"nine textures", nineTextures.bytes(), "more than 8 textures"},
      {"seventeen parameters", seventeenParameters.bytes(), "more than 16 parameters"},
      {"long base name", longBase.bytes(), "longer than 202 characters"},
      {"cut in the header", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 12), "header runs past"},
      {"cut in a texture name", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 30), "texture name"},
      {"texture name without NUL", noNul, "texture name"},
      {"block past the end", pastBlock.bytes(), "runs past the end"},
      {"base name without NUL", std::vector<uint8_t>(goodBytes.begin(), goodBytes.end() - 1), "runs past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    const std::string name = std::string("engine/m/") + c.what + ".shs";
    if (!c.bytes.empty()) write(name, c.bytes);
    EXPECT_EQ(sets.get(name.c_str()), nullptr);
    EXPECT_TRUE(log.contains(c.logged));
    // Each failed load is fully unwound: no set, no variant table, no texture and no device object
    // is left.
    EXPECT_EQ(sets.names.map.count + sets.variants.count, 0u);
    EXPECT_EQ(textures.textures.map.count, 0u);
    EXPECT_EQ(liveObjects(), 0u);
  }

  // The limits themselves are accepted: 8 textures, 16 parameters and a base name of 202
  // characters, whose longest variant name is exactly what the shader cache takes.
  SetDescription limits = good;
  limits.textures.assign(8, "engine/t/a.tex");
  limits.parameters.assign(16, {"p", hxConstantFloat, 1, 0});
  // 7 + 100 + 1 + 94 = 202 characters, exactly the limit.
  limits.baseName = "engine/" + std::string(100, 'c') + "/" + std::string(94, 'd');
  ASSERT_EQ(limits.baseName.size(), 202u);
  writeVariants(limits.baseName);
  writeSet("engine/m/limits.shs", limits);
  hxShaderSet* set = sets.get("engine/m/limits.shs");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->textureCount, 8u);
  EXPECT_EQ(set->constantBuffer->count, 16u);
  const hxShaderSetVariants* table = sets.findVariants(set->key);
  ASSERT_NE(table, nullptr);
  // The longest variant suffix has 48 characters, so 202 + 48 = 250 reaches the shader cache's
  // limit exactly. Pixel index 52 sits at slot 40 because pixel indices start at 12.
  EXPECT_EQ(bytecodeOf(table->pixelShaders[52 - 12]), limits.baseName + "_forward_dir1_pt0_spot0_lightMap_bakedShadow.pso");
  sets.release(set);
}

// ---------------------------------------------------------------------------------------------
// Variants

TEST_F(ShaderSets, LoadsTheNineteenVariantsAndPairsThemIntoTwentyEightPrograms) {
  const std::string base = "engine/shaders/stone";
  writeVariants(base);
  SetDescription d;
  d.baseName = base;
  writeSet("engine/m/stone.shs", d);
  hxShaderSet* set = sets.get("engine/m/stone.shs");
  ASSERT_NE(set, nullptr);
  // With no parameters, the set has no constant buffer.
  EXPECT_EQ(set->constantBuffer, nullptr);
  const hxShaderSetVariants* table = sets.findVariants(set->key);
  ASSERT_NE(table, nullptr);

  // The variant files by index, written out here rather than taken from the reader's table.
  const char* const vertexFiles[12] = {
      "_forwardStatic.vso",           "_forwardStatic_inst.vso",         "_forwardSkinned.vso",
      "_forwardSkinned_inst.vso",     "_forwardStatic_lightMap.vso",     "_forwardStatic_lightMap_inst.vso",
      "_forwardSkinned_lightMap.vso", "_forwardSkinned_lightMap_inst.vso", "_depthStatic.vso",
      "_depthStatic_inst.vso",        "_depthSkinned.vso",               "_depthSkinned_inst.vso"};
  const struct {
    uint32_t index;
    const char* file;
  } pixelFiles[7] = {{12, "_forward_dir1_pt0_spot0.pso"},
                     {20, "_forward_dir1_pt0_spot0_lightMap.pso"},
                     {28, "_forward_dir1_pt0_spot0_ESM.pso"},
                     {36, "_forward_dir1_pt0_spot0_lightMap_ESM.pso"},
                     {44, "_forward_dir1_pt0_spot0_bakedShadow.pso"},
                     {52, "_forward_dir1_pt0_spot0_lightMap_bakedShadow.pso"},
                     {60, "_depth.pso"}};
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(bytecodeOf(table->vertexShaders[i]), base + vertexFiles[i]) << i;
  uint32_t pixelCount = 0;
  // The pixel table has gaps; only 7 of its slots hold shaders.
  for (const hxGpuPixelShader* shader : table->pixelShaders) pixelCount += shader != nullptr;
  EXPECT_EQ(pixelCount, 7u);
  for (const auto& p : pixelFiles) EXPECT_EQ(bytecodeOf(table->pixelShaders[p.index - 12]), base + p.file) << p.index;
  EXPECT_EQ(shaders.vertex.names.map.count, 12u);
  EXPECT_EQ(shaders.pixel.names.map.count, 7u);

  for (uint32_t k = 0; k < 4; ++k) {
    ASSERT_NE(table->depthPrograms[k], nullptr);
    // The four depth programs pair vertex shaders 8 to 11 with the single _depth.pso at slot 48.
    EXPECT_EQ(table->depthPrograms[k]->vertex, table->vertexShaders[8 + k]);
    EXPECT_EQ(table->depthPrograms[k]->pixel, table->pixelShaders[60 - 12]);
  }
  EXPECT_EQ(bytecodeOf(table->depthPrograms[3]->vertex), base + "_depthSkinned_inst.vso");
  EXPECT_EQ(bytecodeOf(table->depthPrograms[3]->pixel), base + "_depth.pso");

  uint32_t forwardCount = 0;
  for (const hxShaderProgram* program : table->forwardPrograms) forwardCount += program != nullptr;
  // 4 vertex kinds × 3 shadow kinds × 2 light-map choices = 24 forward programs; with the 4 depth
  // programs that makes 28.
  EXPECT_EQ(forwardCount, 24u);
  // The first count differs from the {0, 0, 0} used later, yet both select the same programs.
  const uint32_t none[3] = {7, 0, 0};
  for (uint32_t v = 0; v < 4; ++v)
    for (uint32_t s = 0; s < 3; ++s)
      for (uint32_t l = 0; l < 2; ++l) {
        SCOPED_TRACE(testing::Message() << "v " << v << " s " << s << " l " << l);
        const hxShaderProgram* program = sets.getVariant(v, s, l, none, set->key);
        ASSERT_NE(program, nullptr);
        // Example: v = 3, s = 1, l = 1 gives forward index 144 + 16 + 8 = 168, vertex slot 3 + 4 =
        // 7 and pixel slot 24, which is index 36, "_lightMap_ESM".
        EXPECT_EQ(program, table->forwardPrograms[48 * v + 16 * s + 8 * l]);
        EXPECT_EQ(program->vertex, table->vertexShaders[v + 4 * l]);
        EXPECT_EQ(program->pixel, table->pixelShaders[16 * s + 8 * l]);
        EXPECT_EQ(program->hull, nullptr);
        EXPECT_EQ(program->geometry, nullptr);
        // The packed values give (1 point, 0 spots), (0, 1) and (3, 1); any nonzero point or spot
        // count has no program.
        for (const uint32_t counts : {0x0100u, 0x0001u, 0x0301u}) {
          const uint32_t lights[3] = {0, counts >> 8, counts & 0xFF};
          EXPECT_EQ(sets.getVariant(v, s, l, lights, set->key), nullptr) << "no program with other lights";
        }
      }
  EXPECT_EQ(bytecodeOf(sets.getVariant(3, 1, 1, none, set->key)->vertex), base + "_forwardSkinned_lightMap_inst.vso");
  EXPECT_EQ(bytecodeOf(sets.getVariant(3, 1, 1, none, set->key)->pixel), base + "_forward_dir1_pt0_spot0_lightMap_ESM.pso");
  // The misses for other light counts above return null without logging.
  EXPECT_FALSE(log.contains("no program"));

  // Selectors out of range and keys of no loaded set are refused.
  const uint32_t fourPoints[3] = {0, 4, 0}, twoSpots[3] = {0, 0, 2};
  // Vertex kind, shadow kind and light-map selectors one past their range, and four points or two
  // spots, are each refused.
  EXPECT_EQ(sets.getVariant(4, 0, 0, none, set->key), nullptr);
  EXPECT_EQ(sets.getVariant(0, 3, 0, none, set->key), nullptr);
  EXPECT_EQ(sets.getVariant(0, 0, 2, none, set->key), nullptr);
  EXPECT_EQ(sets.getVariant(0, 0, 0, fourPoints, set->key), nullptr);
  EXPECT_EQ(sets.getVariant(0, 0, 0, twoSpots, set->key), nullptr);
  EXPECT_TRUE(log.contains("no program for vertex kind 4"));
  // key + 1 matches no loaded set, so the lookup fails and logs instead.
  EXPECT_EQ(sets.getVariant(0, 0, 0, none, set->key + 1), nullptr);
  EXPECT_TRUE(log.contains("no loaded set has the key"));

  sets.release(set);
  EXPECT_EQ(liveObjects(), 0u);
}

TEST_F(ShaderSets, AMissingPixelShaderLeavesOnlyItsProgramsNull) {
  const std::string base = "engine/shaders/moss";
  // Omitting pixel index 28 (s = 1, l = 0) still lets the set load; only that file's failure is
  // logged, by file name.
  writeVariants(base, "_forward_dir1_pt0_spot0_ESM.pso");
  SetDescription d;
  d.baseName = base;
  writeSet("engine/m/moss.shs", d);
  hxShaderSet* set = sets.get("engine/m/moss.shs");
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(log.contains("_forward_dir1_pt0_spot0_ESM.pso_hlsl"));
  const uint32_t none[3] = {0, 0, 0};
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(sets.getVariant(v, 1, 0, none, set->key), nullptr) << v;
    EXPECT_NE(sets.getVariant(v, 1, 1, none, set->key), nullptr) << v;
    EXPECT_NE(sets.getVariant(v, 0, 0, none, set->key), nullptr) << v;
  }
  sets.release(set);
}

// ---------------------------------------------------------------------------------------------
// Binding

TEST_F(ShaderSets, BindingUploadsTheBlockAsItsFlagsAskThenBindsBlockAndTextures) {
  for (const char* name : {"engine/t/a.tex", "engine/t/b.tex", "engine/t/c.tex"}) writeTexture(name);
  struct Case {
    uint32_t flags;
    bool firstUpload, secondUpload;
  };
  // No upload flag: no upload. UploadOnce: the first bind only. UploadAlways, alone or with
  // UploadOnce: every bind.
  for (const Case& c : {Case{0, false, false}, Case{hxShaderSetUploadOnce, true, false},
                        Case{hxShaderSetUploadAlways, true, true},
                        Case{hxShaderSetUploadOnce | hxShaderSetUploadAlways, true, true}}) {
    SCOPED_TRACE(c.flags);
    SetDescription d;
    d.flags = c.flags;
    d.textures = {"engine/t/a.tex", "engine/t/b.tex", "engine/t/c.tex"};
    d.parameters = {{"tint", hxConstantFloat4, 1, 0}, {"gloss", hxConstantFloat, 1, 16}};
    d.defaults = counting(20);
    writeSet("engine/m/bound.shs", d);
    hxShaderSet* set = sets.get("engine/m/bound.shs");
    ASSERT_NE(set, nullptr);
    set->constantBuffer->buffer->setName("block");
    set->textures[0]->view->setName("a");
    set->textures[1]->view->setName("b");
    set->textures[2]->view->setName("c");
    const std::string binding = allStages("setConstantBuffers", "10,1,[block]") +
                                 allStages("setShaderResources", "15,3,[a,b,c]");
    // The block upload is a map/unmap pair, recorded before the binds.
    const std::string upload = "map(block,0,4,0x0)\nunmap(block,0)\n";

    for (const bool uploads : {c.firstUpload, c.secondUpload}) {
      // Byte 0 of the buffer matches the bumped default only if this bind uploaded.
      set->defaults[0] += 100;  // a change the buffer shows only after an upload
      hxShaderSet::recordBindParameters(set, &allocator, list.get());
      EXPECT_EQ(replayed(), (uploads ? upload : "") + binding);
      EXPECT_EQ(set->constantBuffer->buffer->data()[0] == set->defaults[0], uploads);
      // Byte 19 holds 20 from counting(20), whether or not an upload happened.
      EXPECT_EQ(set->constantBuffer->buffer->data()[19], 20u) << "the block keeps its other bytes";
    }
    // Every case ends with UploadOnce cleared, so the flag is spent by the first bind.
    EXPECT_EQ(set->flags & hxShaderSetUploadOnce, 0u);
    sets.release(set);
  }
}

TEST_F(ShaderSets, ASetWithoutParametersBindsOnlyItsTexturesAndANullSetBindsNothing) {
  SetDescription d;
  d.defaults = counting(8);
  writeSet("engine/m/plain.shs", d);
  hxShaderSet* set = sets.get("engine/m/plain.shs");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->constantBuffer, nullptr);
  // UploadAlways on a set without a block records no upload.
  set->flags |= hxShaderSetUploadAlways;  // no block to upload to
  hxShaderSet::recordBindParameters(set, &allocator, list.get());
  // A set with no textures still binds an empty resource list to every stage.
  EXPECT_EQ(replayed(), allStages("setShaderResources", "15,0,[]"));
  hxShaderSet::recordBindParameters(nullptr, &allocator, list.get());
  // A null set records no command at all.
  EXPECT_EQ(list->size, 0u);
  sets.release(set);
}

// ---------------------------------------------------------------------------------------------
// Sharing and private copies

TEST_F(ShaderSets, PrivateSetsGiveEachHolderACopyThatSharesTexturesAndBlock) {
  writeTexture("engine/t/a.tex");
  writeVariants("engine/shaders/material");
  SetDescription d;
  d.flags = hxShaderSetPrivateCopy | hxShaderSetUploadOnce;
  d.textures = {"engine/t/a.tex"};
  d.parameters = {{"tint", hxConstantFloat4, 1, 0}};
  d.defaults = counting(16);
  writeSet("engine/m/skin.shs", d);

  hxShaderSet* first = sets.get("engine/m/skin.shs");
  hxShaderSet* second = sets.get("engine/m/skin.shs");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The cache's own shared set is a third object, distinct from both copies.
  const hxShaderSet* shared = sets.names.find(first->key)->value;
  EXPECT_NE(first, second);
  EXPECT_NE(first, shared);
  EXPECT_EQ(referencesOf("engine/m/skin.shs"), 2u);
  EXPECT_EQ(first->constantBuffer, second->constantBuffer);
  // Copies share the block and the texture objects but each owns its texture array and defaults.
  EXPECT_NE(first->textures, second->textures);
  EXPECT_EQ(first->textures[0], second->textures[0]);
  // The texture count stays 1, the shared set's reference.
  EXPECT_EQ(textures.textures.find(first->textures[0]->key)->referenceCount, 1u) << "copies add no texture reference";
  EXPECT_NE(first->defaults, second->defaults);
  EXPECT_EQ(std::memcmp(first->defaults, shared->defaults, 16), 0);

  // A copy's changes are its own: the other copy still uploads once.
  first->defaults[0] = 0xEE;
  hxShaderSet::recordBindParameters(first, &allocator, list.get());
  EXPECT_EQ(second->defaults[0], 1u);
  // Binding the first copy spends only that copy's UploadOnce.
  EXPECT_NE(second->flags & hxShaderSetUploadOnce, 0u);
  // Replays only to drain the list; the result is not checked.
  replayed();

  const uint32_t liveBefore = liveObjects();
  sets.release(first);
  EXPECT_EQ(referencesOf("engine/m/skin.shs"), 1u);
  // Releasing one copy destroys no device object while the other holder remains.
  EXPECT_EQ(liveObjects(), liveBefore);
  sets.release(second);
  EXPECT_EQ(liveObjects(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST_F(ShaderSets, ListsGetTheirSetsInOrderAndReleaseThemWithTheLastReference) {
  writeVariants("engine/shaders/material");
  SetDescription plain, copied;
  copied.flags = hxShaderSetPrivateCopy;
  writeSet("engine/m/a.shs", plain);
  writeSet("engine/m/b.shs", plain);
  writeSet("engine/m/p.shs", copied);
  // Each entry pairs a signed value with a set name; the value is kept as carried, while partSlot
  // is the entry's position.
  const std::vector<uint8_t> first =
      listBytes({{7, "engine/m/a.shs"}, {-8, "engine/m/b.shs"}, {9, "engine/m/a.shs"}, {10, "engine/m/none.shs"},
                 {11, "engine/m/p.shs"}, {12, "engine/m/p.shs"}});
  const std::vector<uint8_t> second = listBytes({{0, "engine/m/b.shs"}});

  hxByteReader reader(first.data(), first.size());
  hxShaderSetList* a = hxReadShaderSetList(&lists, &reader);
  ASSERT_NE(a, nullptr);
  // Reading this word after the list shows the list reader consumed exactly its own bytes.
  EXPECT_EQ(reader.u32("test"), 0xC0FFEEu) << "the reader stops right after the list";
  EXPECT_TRUE(reader.ok());
  ASSERT_EQ(a->count, 6u);
  const hxShaderSetListEntry* e = a->entries();
  for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(e[i].partSlot, int32_t(i));
  EXPECT_EQ(e[1].carried, -8);
  // A repeated name shares one set, while p.shs is a private-copy set, so entries 4 and 5 differ.
  EXPECT_EQ(e[0].set, e[2].set);
  EXPECT_NE(e[0].set, e[1].set);
  EXPECT_EQ(e[3].set, nullptr) << "a set that cannot load leaves its entry empty";
  EXPECT_TRUE(log.contains("engine/m/none.shs"));
  EXPECT_NE(e[4].set, e[5].set);
  // Each list entry holds its own reference, so a.shs, named twice, has 2 references.
  EXPECT_EQ(referencesOf("engine/m/a.shs"), 2u);
  EXPECT_EQ(referencesOf("engine/m/p.shs"), 2u);

  hxByteReader secondReader(second.data(), second.size());
  hxShaderSetList* b = hxReadShaderSetList(&lists, &secondReader);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(referencesOf("engine/m/b.shs"), 2u);

  // The first list gives back everything but the set the second still holds.
  hxShaderSetList::release(&lists, a);
  EXPECT_EQ(sets.names.map.count, 1u);
  // Only b.shs is left: one name, one variants table, and its 12 vertex shaders still alive.
  EXPECT_EQ(sets.variants.count, 1u);
  EXPECT_EQ(referencesOf("engine/m/b.shs"), 1u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindVertexShader), 12u);
  hxShaderSetList::release(&lists, b);
  // Releasing a null list does nothing.
  hxShaderSetList::release(&lists, nullptr);
  EXPECT_EQ(liveObjects(), 0u);
}

TEST_F(ShaderSets, AListThatRunsPastItsDataGivesNullAndGivesBackItsSets) {
  writeVariants("engine/shaders/material");
  writeSet("engine/m/a.shs", SetDescription{});
  const std::vector<uint8_t> good = listBytes({{0, "engine/m/a.shs"}, {0, "engine/m/a.shs"}});
  std::vector<uint8_t> noNul = good;
  noNul[noNul.size() - 5] = 'x';  // the last name's NUL
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"no count", {1, 2}},
      {"count beyond the data", listBytes({{0, "engine/m/a.shs"}}, 1000)},
      {"cut in the second entry", std::vector<uint8_t>(good.begin(), good.end() - 10)},
      {"name without NUL", noNul},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    hxByteReader reader(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(hxReadShaderSetList(&lists, &reader), nullptr);
    EXPECT_FALSE(reader.ok());
    EXPECT_TRUE(log.contains("shader-set list"));
    // A failed read leaves the reader failed and gives back every set already taken, so no name
    // and no device object remains.
    EXPECT_EQ(sets.names.map.count, 0u);
    EXPECT_EQ(liveObjects(), 0u);
  }
}

}  // namespace
