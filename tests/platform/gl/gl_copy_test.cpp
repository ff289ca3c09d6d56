// Copies in GL: a staging twin holds the GPU's results as soon as the copy returns (its map reads
// nothing back), a staging texture's bytes reach GL through a copy back, and a copy between a depth
// storage and a colour storage of one family goes through the bytes, logged once per pair.
#include <functional>
#include <string>
#include <vector>

#include "tests/platform/gl/gl_fixture.h"

namespace {

// Counts every read-back that goes through the three wrapped get entries, so a test can take a
// snapshot of it around a map and show the map read nothing from GL.
uint32_t gReads = 0;  // read-backs from GL of any kind
uint32_t gGpuCopies = 0;
// The loader's own entries, saved by start() and called by the counting wrappers, so GL still does
// the work.
PFNGLGETTEXTURESUBIMAGEPROC gGetTexture;
PFNGLGETCOMPRESSEDTEXTURESUBIMAGEPROC gGetCompressed;
PFNGLGETNAMEDBUFFERSUBDATAPROC gGetBuffer;
PFNGLCOPYIMAGESUBDATAPROC gCopyImage;

// Each wrapper bumps its counter before forwarding its arguments unchanged.
void APIENTRY countGetTexture(GLuint t, GLint l, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLenum f,
                              GLenum type, GLsizei size, void* p) {
  ++gReads;
  gGetTexture(t, l, x, y, z, w, h, d, f, type, size, p);
}
void APIENTRY countGetCompressed(GLuint t, GLint l, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                                 GLsizei size, void* p) {
  ++gReads;
  gGetCompressed(t, l, x, y, z, w, h, d, size, p);
}
void APIENTRY countGetBuffer(GLuint b, GLintptr offset, GLsizeiptr size, void* p) {
  ++gReads;
  gGetBuffer(b, offset, size, p);
}
// Only GPU image copies count here; the texture test compares this to 1 to show that the
// depth-to-colour copies took another path.
void APIENTRY countCopyImage(GLuint a, GLenum at, GLint al, GLint ax, GLint ay, GLint az, GLuint b, GLenum bt, GLint bl,
                             GLint bx, GLint by, GLint bz, GLsizei w, GLsizei h, GLsizei d) {
  ++gGpuCopies;
  gCopyImage(a, at, al, ax, ay, az, b, bt, bl, bx, by, bz, w, h, d);
}

class GlCopyTest : public GlTest {
 protected:
  // Each test calls this right after HX_GL_DEVICE(), so gl() has its table; every read or image
  // copy made afterwards is counted. Resetting both counters keeps a test from seeing another
  // test's counts.
  void start() {
    hxGlFunctions& f = gl()->functions();
    gGetTexture = f.GetTextureSubImage;
    gGetCompressed = f.GetCompressedTextureSubImage;
    gGetBuffer = f.GetNamedBufferSubData;
    gCopyImage = f.CopyImageSubData;
    f.GetTextureSubImage = countGetTexture;
    f.GetCompressedTextureSubImage = countGetCompressed;
    f.GetNamedBufferSubData = countGetBuffer;
    f.CopyImageSubData = countCopyImage;
    gReads = gGpuCopies = 0;
  }

  // The view format may differ from the texture's, as with an R16Typeless storage viewed as
  // D16Unorm.
  hxGpuDepthStencilView* depthView(hxGpuTexture2D* t, uint32_t format) {
    const hxGpuDepthStencilViewDesc desc = {format, hxGpuDsvDimensionTexture2D, 0, 0};
    hxGpuDepthStencilView* view = nullptr;
    EXPECT_EQ(device->createDepthStencilView(t, &desc, &view), hxGpuOk);
    return keep(view);
  }
  hxGpuShaderResourceView* shaderView(hxGpuTexture2D* t) {
    // hxGpuAllMips makes the view cover every mip, so GL holds the whole texture.
    const hxGpuShaderResourceViewDesc desc = {t->desc().format, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
    hxGpuShaderResourceView* view = nullptr;
    EXPECT_EQ(device->createShaderResourceView(t, &desc, &view), hxGpuOk);
    return keep(view);
  }
  // Fills each mip with seed + 29 × i (mod 256) and passes the format's row pitch. Calls with
  // different seeds (17 and 99) give different bytes, so a copy between them shows.
  hxGpuTexture2D* madeFrom(uint32_t width, uint32_t height, uint32_t format, uint32_t mips, uint8_t seed) {
    std::vector<std::vector<uint8_t>> bytes(mips);
    std::vector<hxGpuSubresourceData> data(mips);
    for (uint32_t m = 0; m < mips; ++m) {
      // Each mip is sized from its own width and height; block formats such as BC1 count rows of
      // blocks, which is why the row count comes from the format.
      const uint32_t w = hxGpuMipSize(width, m), h = hxGpuMipSize(height, m);
      bytes[m].resize(hxGpuFormatRowPitch(format, w) * hxGpuFormatRowCount(format, h));
      for (size_t i = 0; i < bytes[m].size(); ++i) bytes[m][i] = uint8_t(seed + i * 29);
      data[m] = {bytes[m].data(), uint32_t(bytes[m].size()), uint32_t(hxGpuFormatRowPitch(format, w)), 0};
    }
    const hxGpuTexture2DDesc desc = {width, height, mips, 1, format, {1, 0}, hxGpuUsageDefault,
                                     hxGpuBindShaderResource, 0, 0};
    hxGpuTexture2D* t = nullptr;
    EXPECT_EQ(device->createTexture2D(&desc, data.data(), &t), hxGpuOk);
    return keep(t);
  }

  // A buffer has one subresource holding all its bytes; a texture yields only subresource s.
  static std::vector<uint8_t> bytesAt(const hxGpuResource* r, uint32_t s) {
    if (r->kind() == hxGpuKindBuffer) return {r->data(), r->data() + r->dataSize()};
    return bytesOf(static_cast<const hxGpuTexture2D*>(r), s);
  }
  // What GL holds for a subresource of a resource it holds, in the device's layout.
  std::vector<uint8_t> readFromGl(hxGpuResource* r, uint32_t s) {
    // For a buffer, GetNamedBufferSubData here is the counting wrapper once start() has run, so
    // this read adds to gReads.
    if (r->kind() == hxGpuKindBuffer) {
      const GLuint name = gl()->buffer(static_cast<hxGpuBuffer*>(r));
      std::vector<uint8_t> bytes(r->dataSize());
      gl()->functions().GetNamedBufferSubData(name, 0, GLsizeiptr(bytes.size()), bytes.data());
      return bytes;
    }
    // The read-back refreshes the device's bytes from GL, and bytesAt then returns them.
    gl()->readBack(r, s);  // always reads GL's copy, stale or not
    return bytesAt(r, s);
  }
};

// Each row leaves a source whose content GL made, by a clear or a GPU copy. Copying into the
// staging twin must put the result in the twin's bytes at once; writing the twin and copying back
// must put the written bytes into GL.
TEST_F(GlCopyTest, AStagingTwinHoldsTheGpusBytesAndCarriesItsOwnBack) {
  HX_GL_DEVICE();
  start();
  const float kA[4] = {0.1f, 0.2f, 0.3f, 0.4f}, kB[4] = {0.9f, 0.8f, 0.7f, 0.6f}, kC[4] = {0, 1, 0, 1};
  const uint32_t staging = hxGpuCpuAccessRead | hxGpuCpuAccessWrite;
  struct Pair {
    hxGpuResource *source, *twin;
  };
  struct Row {
    const char* what;
    std::function<Pair()> make;  // the source with content the GPU made, and its staging twin
  };
  const Row rows[] = {
      {"buffer",
       [&] {
         std::vector<uint8_t> bytes(64, 0x42);
         hxGpuBuffer* b = buffer(64, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, bytes.data());
         const hxGpuBox box = {8, 0, 0, 24, 1, 1};
         // Rewrites bytes 8 to 24 so that GL holds the buffer before the twin is made.
         context->updateSubresource(b, 0, &box, bytes.data() + 40, 0, 0);
         EXPECT_NE(gl()->buffer(b), 0u);
         return Pair{b, buffer(64, hxGpuUsageStaging, 0, staging)};
       }},
      {"RGBA8 with mips",
       [&] {
         hxGpuTexture2D* t = texture(8, 4, hxGpuFormatR8G8B8A8Unorm, 3, hxGpuUsageDefault, hxGpuBindRenderTarget);
         context->clearRenderTargetView(targetView(t, hxGpuFormatR8G8B8A8Unorm, 0), kA);
         context->clearRenderTargetView(targetView(t, hxGpuFormatR8G8B8A8Unorm, 1), kB);
         context->clearRenderTargetView(targetView(t, hxGpuFormatR8G8B8A8Unorm, 2), kC);
         return Pair{t, texture(8, 4, hxGpuFormatR8G8B8A8Unorm, 3, hxGpuUsageStaging, 0, staging)};
       }},
      {"BC1 with mips, copied on the GPU",
       [&] {
         hxGpuTexture2D* seed = madeFrom(8, 8, hxGpuFormatBc1Unorm, 3, 17);
         // A shader view with a nonzero GL name means GL holds the seed, so the copy below runs on
         // the GPU and leaves t's device bytes stale.
         EXPECT_NE(gl()->shaderView(shaderView(seed)), 0u);
         hxGpuTexture2D* t = madeFrom(8, 8, hxGpuFormatBc1Unorm, 3, 99);
         context->copyResource(t, seed);
         EXPECT_TRUE(t->bytesStale(0));
         return Pair{t, texture(8, 8, hxGpuFormatBc1Unorm, 3, hxGpuUsageStaging, 0, staging)};
       }},
      {"D16 family through its R16 form",
       [&] {
         // The typeless R16 storage is cleared through a D16 view; its twin is R16Unorm, with the
         // same two bytes per texel.
         hxGpuTexture2D* t = texture(6, 4, hxGpuFormatR16Typeless, 1, hxGpuUsageDefault,
                                     hxGpuBindDepthStencil | hxGpuBindShaderResource);
         context->clearDepthStencilView(depthView(t, hxGpuFormatD16Unorm), hxGpuClearDepth, 0.3f, 0);
         return Pair{t, texture(6, 4, hxGpuFormatR16Unorm, 1, hxGpuUsageStaging, 0, staging)};
       }},
      {"D24S8",
       [&] {
         hxGpuTexture2D* t = texture(6, 4, hxGpuFormatD24UnormS8Uint, 1, hxGpuUsageDefault, hxGpuBindDepthStencil);
         context->clearDepthStencilView(depthView(t, hxGpuFormatD24UnormS8Uint), hxGpuClearDepth | hxGpuClearStencil,
                                        0.7f, 0x3C);
         return Pair{t, texture(6, 4, hxGpuFormatD24UnormS8Uint, 1, hxGpuUsageStaging, 0, staging)};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Pair p = row.make();
    ASSERT_TRUE(p.source && p.twin);
    const bool isBuffer = p.source->kind() == hxGpuKindBuffer;
    const uint32_t count = p.source->subresourceCount();
    // Buffers are skipped because the buffer row's update keeps their device bytes current; every
    // texture subresource must be stale here.
    for (uint32_t s = 0; s < count && !isBuffer; ++s) EXPECT_TRUE(p.source->bytesStale(s)) << "subresource " << s;
    // After this copy, every twin subresource must already hold the GPU's bytes, so the map below
    // has nothing to read back.
    context->copyResource(p.twin, p.source);
    for (uint32_t s = 0; s < count; ++s) {
      SCOPED_TRACE(::testing::Message() << "subresource " << s);
      EXPECT_FALSE(p.twin->bytesStale(s));
      const uint32_t reads = gReads;
      hxGpuMappedSubresource mapped;
      ASSERT_EQ(context->map(p.twin, s, hxGpuMapRead, 0, &mapped), hxGpuOk);
      const std::vector<uint8_t> seen(static_cast<uint8_t*>(mapped.data),
                                      static_cast<uint8_t*>(mapped.data) + bytesAt(p.twin, s).size());
      context->unmap(p.twin, s);
      EXPECT_EQ(gReads, reads) << "a map reads nothing back";
      // The GL read comes after the gReads check because readFromGl counts as a read itself.
      EXPECT_EQ(seen, readFromGl(p.source, s));
    }
    // Written through a map, copied back: GL holds the written bytes.
    std::vector<std::vector<uint8_t>> written(count);
    for (uint32_t s = 0; s < count; ++s) {
      hxGpuMappedSubresource mapped;
      ASSERT_EQ(context->map(p.twin, s, hxGpuMapWrite, 0, &mapped), hxGpuOk);
      written[s].resize(bytesAt(p.twin, s).size());
      // The pattern depends on s, so mixed-up subresources would show: i = 0 gives 5 for s = 0 and
      // 76 for s = 1.
      for (size_t i = 0; i < written[s].size(); ++i) written[s][i] = uint8_t(5 + 13 * i + 71 * s);
      std::memcpy(mapped.data, written[s].data(), written[s].size());
      context->unmap(p.twin, s);
    }
    // The twin's bytes come only from the CPU, so this copy is how they reach GL.
    context->copyResource(p.source, p.twin);
    for (uint32_t s = 0; s < count; ++s) EXPECT_EQ(readFromGl(p.source, s), written[s]) << "subresource " << s;
  }
  EXPECT_EQ(linesWith("error").size(), 0u) << log();
}

// Storages of one GL view class copy on the GPU; a depth storage and a colour storage of one
// family cannot, and go through the bytes, logged once for each pair.
TEST_F(GlCopyTest, CopiesBetweenTexturesGlHolds) {
  HX_GL_DEVICE();
  start();
  const float kA[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  hxGpuTexture2D* rgba = texture(6, 4, hxGpuFormatR8G8B8A8Unorm, 1, hxGpuUsageDefault, hxGpuBindRenderTarget);
  hxGpuTexture2D* srgb = texture(6, 4, hxGpuFormatR8G8B8A8UnormSrgb, 1, hxGpuUsageDefault, hxGpuBindRenderTarget);
  context->clearRenderTargetView(targetView(rgba, hxGpuFormatR8G8B8A8Unorm), kA);
  // Unorm and sRGB RGBA8 share a view class, so this takes one GPU copy and leaves srgb's device
  // bytes stale until a read-back.
  context->copyResource(srgb, rgba);
  EXPECT_EQ(gGpuCopies, 1u);
  EXPECT_TRUE(srgb->bytesStale(0));
  EXPECT_EQ(readFromGl(srgb, 0), readFromGl(rgba, 0));

  hxGpuTexture2D* depth =
      texture(6, 4, hxGpuFormatR16Typeless, 1, hxGpuUsageDefault, hxGpuBindDepthStencil | hxGpuBindShaderResource);
  hxGpuTexture2D* colour = texture(6, 4, hxGpuFormatR16Unorm, 1, hxGpuUsageDefault, hxGpuBindRenderTarget);
  hxGpuDepthStencilView* depthTarget = depthView(depth, hxGpuFormatD16Unorm);
  const float kColour[4] = {0.25f, 0, 0, 0};
  context->clearRenderTargetView(targetView(colour, hxGpuFormatR16Unorm), kColour);
  // 0.5 -> 32768 in every texel (hand value; the colour side holds 0.25 -> 16384 before the copy).
  const std::vector<uint8_t> half = [] {
    std::vector<uint8_t> v;
    for (int i = 0; i < 24; ++i) v.insert(v.end(), {0x00, 0x80});
    return v;
  }();
  // Two rounds of the same source and destination must both give the right bytes, but the log line
  // for the pair is checked for just one appearance.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    context->clearDepthStencilView(depthTarget, hxGpuClearDepth, 0.5f, 0);
    // Depth into colour in one family goes through the bytes, not CopyImageSubData.
    context->copyResource(colour, depth);
    EXPECT_EQ(readFromGl(colour, 0), half);
  }
  const float kQuarter[4] = {0.75f, 0, 0, 0};  // 0.75 x 65535 = 49151.25 -> 49151 = 0xBFFF
  context->clearRenderTargetView(targetView(colour, hxGpuFormatR16Unorm), kQuarter);
  context->copyResource(depth, colour);
  std::vector<uint8_t> threeQuarters;
  // 0xBFFF in little-endian order is FF BF in each texel.
  for (int i = 0; i < 24; ++i) threeQuarters.insert(threeQuarters.end(), {0xFF, 0xBF});
  EXPECT_EQ(readFromGl(depth, 0), threeQuarters);
  // The single copy is the RGBA8-to-sRGB one; neither direction between depth and colour adds to
  // it.
  EXPECT_EQ(gGpuCopies, 1u) << "no GPU copy between the family's depth and colour storages";
  // One line for each pair: depth into colour and colour into depth.
  EXPECT_EQ(linesWith("copied through a read-back").size(), 2u) << log();
  EXPECT_EQ(linesWith(std::string(depth->name()) + " into " + colour->name()).size(), 1u) << log();
  EXPECT_EQ(linesWith("error").size(), 0u) << log();
}

}  // namespace
