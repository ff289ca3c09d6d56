/*
 * Reads texture files into texture records and shares those records through a cache.
 * hxReadTextureFile parses a versioned header and a table with one entry per subresource. It
 * checks each offset, pitch, size and format against the given bytes, then creates a
 * shader-readable texture (plain 2D, array or cube) and its view, converting 16-bit colour formats
 * to R8G8B8A8. hxTextureCache hashes each name with "_win_d3d" appended to reach one counted
 * record: get loads once and adds a reference, release drops one and destroys the GPU objects at
 * zero, and find only looks. TextureFile lays out header, table and texels for given dimensions.
 */
#include "engine/render/texture_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "tests/render/render_fixture.h"
#include "tools/content/texture_file.h"

namespace {

using TextureRead = RenderTest;

// Releases the view before its resource and nulls both, so after a successful read the live-object
// count drops back to the device and its context.
void releaseRecord(hxTexture& record) {
  if (record.view) record.view->release();
  if (record.resource) record.resource->release();
  record.view = nullptr;
  record.resource = nullptr;
}

// Copies subresource i (mips of each slice in turn) so it can be compared with
// TextureFile::packed, which holds rows without padding.
std::vector<uint8_t> subresourceBytes(const hxGpuTexture2D* texture, uint32_t i) {
  const uint8_t* data = texture->subresourceData(i);
  return std::vector<uint8_t>(data, data + texture->subresourceSize(i));
}

}  // namespace

TEST_F(TextureRead, EachVersionPlacesTheTableAfterItsHeader) {
  // word2 differs per version, so getting the right value back shows the header was parsed with
  // that version's layout and length.
  for (uint32_t version : {0u, 1u, 2u, 3u, 9u}) {
    SCOPED_TRACE(version);
    TextureFile file = TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm);
    file.version = version;
    file.word2 = 0xABCD0000 + version;
    const std::vector<uint8_t> bytes = file.bytes();
    // 16 is the 2x2 texels at 4 bytes each; the other terms are fixed, so only the header length
    // changes between versions.
    ASSERT_EQ(bytes.size(), file.headerBytes() + 12 + 8 + 16);

    hxTexture record{};
    ASSERT_TRUE(hxReadTextureFile(device, heap, bytes.data(), bytes.size(), &record, "t"));
    EXPECT_EQ(record.headerWord2, 0xABCD0000 + version);
    EXPECT_EQ(record.kind, uint32_t(hxTextureKind2D));
    ASSERT_NE(record.resource, nullptr);
    ASSERT_NE(record.view, nullptr);
    EXPECT_EQ(subresourceBytes(record.resource, 0), file.packed(0));
    releaseRecord(record);
  }
}

TEST_F(TextureRead, MipsArraysAndCubesGetTheirTexelsAndViews) {
  struct Case {
    const char* name;
    TextureFile file;
    uint32_t viewDimension;
  };
  // The last argument to laidOut pads every row by that many bytes, as the 16-bit test shows (2
  // texels of 2 bytes plus 2 gives 6). The created texture must hold the rows unpadded.
  const Case cases[] = {
      {"2D with three mips and padded rows", TextureFile::laidOut(hxTextureKind2D, 4, 4, 3, 1, hxGpuFormatR8G8B8A8Unorm, 4),
       hxGpuSrvDimensionTexture2D},
      {"2D array of three slices", TextureFile::laidOut(hxTextureKind2D, 4, 2, 2, 3, hxGpuFormatR8Unorm),
       hxGpuSrvDimensionTexture2D},
      {"cube with two mips", TextureFile::laidOut(hxTextureKindCube, 2, 2, 2, 6, hxGpuFormatR8G8B8A8Unorm),
       hxGpuSrvDimensionTextureCube},
      {"block-compressed with a partial block", TextureFile::laidOut(hxTextureKind2D, 8, 6, 2, 1, hxGpuFormatBc1Unorm),
       hxGpuSrvDimensionTexture2D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = c.file.bytes();
    hxTexture record{};
    ASSERT_TRUE(hxReadTextureFile(device, heap, bytes.data(), bytes.size(), &record, c.name));
    ASSERT_NE(record.resource, nullptr);
    const hxGpuTexture2DDesc& desc = record.resource->desc();
    EXPECT_EQ(desc.width, c.file.width);
    EXPECT_EQ(desc.mipLevels, c.file.mips);
    EXPECT_EQ(desc.arraySize, c.file.arraySize);
    EXPECT_EQ(desc.bindFlags, uint32_t(hxGpuBindShaderResource));
    EXPECT_EQ(desc.miscFlags, c.file.kind == hxTextureKindCube ? uint32_t(hxGpuMiscTextureCube) : 0u);
    // Subresource i runs over every mip of every slice, mips × arraySize in all; for example, 12
    // for the cube with two mips.
    for (uint32_t i = 0; i < c.file.mips * c.file.arraySize; ++i) EXPECT_EQ(subresourceBytes(record.resource, i), c.file.packed(i)) << i;
    ASSERT_NE(record.view, nullptr);
    EXPECT_EQ(record.view->desc().dimension, c.viewDimension);
    EXPECT_EQ(record.view->desc().mipLevels, c.file.mips);
    EXPECT_EQ(record.view->texture(), record.resource);
    releaseRecord(record);
  }
}

TEST_F(TextureRead, OtherKindsKeepTheirHeaderButCreateNothing) {
  // Kind 2 passes the header but has no texture type, so reading stops after the header and
  // returns false.
  TextureFile file = TextureFile::laidOut(2, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm);
  file.word2 = 77;
  // A 1000-entry table could not fit in the file, so a log that names the kind rather than the
  // table shows the read stops before the table.
  file.mips = 1000;  // not read for this kind
  const std::vector<uint8_t> bytes = file.bytes();
  hxTexture record{};
  EXPECT_FALSE(hxReadTextureFile(device, heap, bytes.data(), bytes.size(), &record, "kind 2"));
  EXPECT_TRUE(log.contains("unknown kind 2"));
  EXPECT_EQ(record.kind, 2u);
  EXPECT_EQ(record.headerWord2, 77u);
  EXPECT_EQ(record.resource, nullptr);
  EXPECT_EQ(record.view, nullptr);
  EXPECT_EQ(hxGpuLiveObjectTotal(), 2u);  // the device and its context
}

TEST_F(TextureRead, SixteenBitFormatsAreConvertedToR8G8B8A8) {
  struct Case {
    uint32_t format;
    uint16_t texels[5];  // 2x2 mip 0, then the 1x1 mip
    uint8_t expected[5][4];
  };
  // Each channel is scaled to 0–255. In B5G6R5, 0x8410 has red and blue at 16 of 31 and green at
  // 32 of 63, which become 132 and 130. In B5G5R5A1 the top bit is alpha, so 0x7C00 (full red, bit
  // clear) gives alpha 0 and 0xC210 gives grey 132 with alpha 255.
  const Case cases[] = {
      {hxGpuFormatB5G6R5Unorm,
       {0xF800, 0x07E0, 0x001F, 0x8410, 0xFFFF},
       {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {132, 130, 132, 255}, {255, 255, 255, 255}}},
      {hxGpuFormatB5G5R5A1Unorm,
       {0x7C00, 0x83E0, 0x801F, 0x0000, 0xC210},
       {{255, 0, 0, 0}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}, {132, 132, 132, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TextureFile file = TextureFile::laidOut(hxTextureKind2D, 2, 2, 2, 1, c.format, 2);
    file.viewFormat = c.format;
    // Rows of 2 texels padded to 6 bytes for mip 0; one texel (and padding) for mip 1.
    auto put = [&](uint32_t offset, uint16_t v) {
      file.texels[offset] = uint8_t(v);
      file.texels[offset + 1] = uint8_t(v >> 8);
    };
    // Table offsets give where each mip starts; mip 0's second row begins 6 bytes in because of
    // the padding.
    const uint32_t mip0 = file.table[0].offset, mip1 = file.table[1].offset;
    put(mip0, c.texels[0]);
    put(mip0 + 2, c.texels[1]);
    put(mip0 + 6, c.texels[2]);
    put(mip0 + 8, c.texels[3]);
    put(mip1, c.texels[4]);
    const std::vector<uint8_t> bytes = file.bytes();

    hxTexture record{};
    ASSERT_TRUE(hxReadTextureFile(device, heap, bytes.data(), bytes.size(), &record, "16-bit"));
    ASSERT_NE(record.resource, nullptr);
    EXPECT_EQ(record.resource->desc().format, uint32_t(hxGpuFormatR8G8B8A8Unorm));
    EXPECT_EQ(record.view->desc().format, uint32_t(hxGpuFormatR8G8B8A8Unorm));
    // After conversion a row holds 2 texels of 4 bytes without padding: pitch 8, 16 bytes for mip
    // 0 and 4 for the 1x1 mip.
    EXPECT_EQ(record.resource->subresourceRowPitch(0), 8u);
    const std::vector<uint8_t> mip0Bytes = subresourceBytes(record.resource, 0);
    const std::vector<uint8_t> mip1Bytes = subresourceBytes(record.resource, 1);
    ASSERT_EQ(mip0Bytes.size(), 16u);
    ASSERT_EQ(mip1Bytes.size(), 4u);
    for (int t = 0; t < 4; ++t)
      EXPECT_EQ(std::vector<uint8_t>(mip0Bytes.begin() + 4 * t, mip0Bytes.begin() + 4 * t + 4),
                std::vector<uint8_t>(c.expected[t], c.expected[t] + 4))
          << "texel " << t;
    EXPECT_EQ(mip1Bytes, std::vector<uint8_t>(c.expected[4], c.expected[4] + 4));
    releaseRecord(record);
  }
}

TEST_F(TextureRead, FilesThatDoNotHoldWhatTheyDescribeAreRejected) {
  struct Case {
    const char* name;
    void (*mutate)(TextureFile&, std::vector<uint8_t>&);
    const char* message;
  };
  // Each case starts from the valid 2x2 R8G8B8A8 file built below and spoils one thing. The read
  // must return false, log a message naming the failed check, and leave no GPU object behind.
  const Case cases[] = {
      {"shorter than a version-1 header", [](TextureFile&, std::vector<uint8_t>& b) { b.resize(40); }, "header"},
      {"version-3 header cut short",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.version = 3;
         b = f.bytes();
         b.resize(72);
       },
       "header"},
      {"table longer than the file",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.mips = 3;
         b = f.bytes();
       },
       "table"},
      {"table count overflowing 32 bits",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         // 0x10000 × 0x10000 is 2^32, which wraps to 0 in 32 bits, so the table size must be
         // checked without relying on that product.
         f.mips = 0x10000;
         f.arraySize = 0x10000;
         b = f.bytes();
       },
       "table"},
      {"unknown kind",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.kind = 7;
         b = f.bytes();
       },
       "unknown kind 7"},
      {"no mip levels",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.mips = 0;
         b = f.bytes();
       },
       "no mip levels"},
      {"offset past the texel data",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.table[0].offset = 1000;
         b = f.bytes();
       },
       "outside"},
      {"last row past the texel data",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         // With an 8-byte pitch the rows start at 1 and 9, so the second row ends one byte past
         // the 16 texel bytes.
         f.table[0].offset = 1;
         b = f.bytes();
       },
       "outside"},
      {"row pitch below a row",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         // A pitch of 4 is below the 8 bytes a 2-texel R8G8B8A8 row needs.
         f.table[0].rowPitch = 4;
         b = f.bytes();
       },
       "pitch"},
      {"format without a size",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.format = 200;
         b = f.bytes();
       },
       "format"},
      {"compressed blocks cut short",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         // 8x8 BC1 is 2x2 blocks of 8 bytes, 32 bytes in all; dropping the last byte leaves the
         // final block short.
         f = TextureFile::laidOut(hxTextureKind2D, 8, 8, 1, 1, hxGpuFormatBc1Unorm);
         f.texels.pop_back();
         b = f.bytes();
       },
       "outside"},
      {"16-bit texels cut short",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         // 2x2 texels at 2 bytes each need 8 bytes; one fewer must fail.
         f = TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatB5G6R5Unorm);
         f.texels.pop_back();
         b = f.bytes();
       },
       "outside"},
      {"width beyond 32-bit rows, 16-bit texels (78 bytes)",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f = TextureFile::laidOut(hxTextureKind2D, 1, 1, 1, 1, hxGpuFormatB5G6R5Unorm);
         // 0x80000001 texels of 2 bytes come to 0x100000002 bytes per row, which a 32-bit size
         // would wrap to 2. The width itself must be rejected.
         f.width = 0x80000001u;
         b = f.bytes();
         ASSERT_EQ(b.size(), 78u);
       },
       "width or height"},
      {"height beyond the device's limit",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.height = hxGpuMaxTextureSize + 1;
         b = f.bytes();
       },
       "width or height"},
      {"zero width",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.width = 0;
         b = f.bytes();
       },
       "width or height"},
      {"sample count the device refuses",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         // The last three cases pass every check in the reader and fail only when the device
         // refuses to create the texture or view.
         f.sampleCount = 4;
         b = f.bytes();
       },
       "refused the texture"},
      {"cube that is not square",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f = TextureFile::laidOut(hxTextureKindCube, 4, 2, 1, 6, hxGpuFormatR8G8B8A8Unorm);
         b = f.bytes();
       },
       "refused the texture"},
      {"view format the texture cannot take",
       [](TextureFile& f, std::vector<uint8_t>& b) {
         f.viewFormat = hxGpuFormatR32G32B32A32Float;
         b = f.bytes();
       },
       "refused the view"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // Rebuilt for each case because the mutations change the file in place.
    TextureFile file = TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm);
    std::vector<uint8_t> bytes = file.bytes();
    c.mutate(file, bytes);
    hxTexture record{};
    EXPECT_FALSE(hxReadTextureFile(device, heap, bytes.data(), bytes.size(), &record, c.name));
    EXPECT_EQ(record.resource, nullptr);
    EXPECT_EQ(record.view, nullptr);
    EXPECT_TRUE(log.contains(c.message)) << (log.count() ? log.messages()[0] : "nothing logged");
    // Even after a device refusal, only the device and its context remain alive.
    EXPECT_EQ(hxGpuLiveObjectTotal(), 2u);  // the device and its context
  }
}

using TextureCache = ContentTest;

// Two gets of one name share a record with count 2. The first release keeps the texture; the
// second destroys texture and view and removes the entry.
TEST_F(TextureCache, SharesOneRecordPerDecoratedNameAndReloadsAfterTheLastRelease) {
  hxTextureCache cache;
  cache.init(&files, heap, device);
  TextureFile file = TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm);
  file.word2 = 1;
  write("engine/texture/a.tex_win_d3d", file.bytes());

  hxTexture* first = cache.get("engine/texture/a.tex");
  hxTexture* second = cache.get("engine/texture/a.tex");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  const uint32_t key = hxHashFnv1a("engine/texture/a.tex_win_d3d");
  EXPECT_EQ(first->key, key);
  ASSERT_NE(cache.textures.find(key), nullptr);
  EXPECT_EQ(cache.textures.find(key)->referenceCount, 2u);
  EXPECT_EQ(cache.textures.map.count, 1u);
  ASSERT_NE(first->view, nullptr);
  EXPECT_EQ(first->headerWord2, 1u);

  cache.release(first);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 1u);
  cache.release(second);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 0u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindShaderResourceView), 0u);
  EXPECT_EQ(cache.textures.map.count, 0u);

  // With the entry gone, get reads the file again, so the rewritten word2 of 2 appears.
  file.word2 = 2;
  write("engine/texture/a.tex_win_d3d", file.bytes());
  hxTexture* third = cache.get("engine/texture/a.tex");
  EXPECT_EQ(third->headerWord2, 2u);  // read again
  cache.release(third);
}

// A look-up for whoever watches the cache: it neither loads a texture nor keeps one alive.
TEST_F(TextureCache, FindGivesTheRecordWhileItIsHeldWithoutLoadingOrHoldingIt) {
  hxTextureCache cache;
  cache.init(&files, heap, device);
  const TextureFile file = TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm);
  write("engine/texture/a.tex_win_d3d", file.bytes());

  // find on a name no one has fetched returns null and creates no entry or GPU object.
  EXPECT_EQ(cache.find("engine/texture/a.tex"), nullptr) << "nothing holds it";
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 0u) << "find loads nothing";
  EXPECT_EQ(cache.textures.map.count, 0u);

  hxTexture* held = cache.get("engine/texture/a.tex");
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(cache.find("engine/texture/a.tex"), held);
  EXPECT_EQ(cache.find("engine/texture/b.tex"), nullptr);
  EXPECT_EQ(cache.textures.find(held->key)->referenceCount, 1u) << "find takes no reference";

  cache.release(held);
  EXPECT_EQ(cache.find("engine/texture/a.tex"), nullptr) << "the last release ends it";
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 0u);
}

// A record is cached even with no texture, keyed like any other. A second get shares it without
// logging again, and two releases match the two gets.
TEST_F(TextureCache, AMissingOrRejectedFileGivesACachedRecordWithoutTexture) {
  hxTextureCache cache;
  cache.init(&files, heap, device);
  // 30 bytes are fewer than the 40 that are already too short for a version-1 header.
  write("engine/bad.tex_win_d3d", std::vector<uint8_t>(30, 0));
  for (const char* name : {"engine/missing.tex", "engine/bad.tex", "nowhere/missing.tex"}) {
    SCOPED_TRACE(name);
    log.clear();
    hxTexture* record = cache.get(name);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resource, nullptr);
    EXPECT_EQ(record->view, nullptr);
    EXPECT_EQ(record->key, hxHashFnv1a((std::string(name) + "_win_d3d").c_str()));
    EXPECT_EQ(log.count(), 1u);
    // Cached like any record: the next get shares it without touching the file again.
    EXPECT_EQ(cache.get(name), record);
    EXPECT_EQ(log.count(), 1u);
    cache.release(record);
    cache.release(record);
  }
  EXPECT_EQ(cache.textures.map.count, 0u);
}

TEST_F(TextureCache, OverLongNamesAreCutAt247Characters) {
  hxTextureCache cache;
  cache.init(&files, heap, device);
  const std::string kept = "engine/" + std::string(240, 'x');
  ASSERT_EQ(kept.size(), 247u);
  // kept is 247 characters, so "a.tex" and "b.tex" fall past the cut and both names become kept.
  // The suffix is added after the cut, so the key hashes kept + "_win_d3d".
  hxTexture* a = cache.get((kept + "a.tex").c_str());
  hxTexture* b = cache.get((kept + "b.tex").c_str());
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->key, hxHashFnv1a((kept + "_win_d3d").c_str()));
  EXPECT_TRUE(log.contains("longer than 247"));
  cache.release(a);
  cache.release(b);
}

TEST_F(TextureCache, ClearFreesTheEntriesOnly) {
  hxTextureCache cache;
  cache.init(&files, heap, device);
  write("engine/a.tex_win_d3d", TextureFile::laidOut(hxTextureKind2D, 2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes());
  hxTexture* record = cache.get("engine/a.tex");
  // clear empties the map but releases no GPU object and frees no record. A holder must release
  // view and resource and free the record from the cache's heap itself, as the last lines do.
  cache.clear();
  EXPECT_EQ(cache.textures.map.count, 0u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 1u);  // owners release theirs before clearing
  record->view->release();
  record->resource->release();
  hxFree(heap, record);
}
