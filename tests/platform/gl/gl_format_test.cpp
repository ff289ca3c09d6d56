// The GL format table against the device's, every stored format's round trip through GL storage,
// and the views draws bind: retyping within a family, sRGB, depth families, swizzles, cubes.
#include "tests/platform/gl/gl_fixture.h"

#include "platform/gfx/format.h"
#include "platform/gfx/internal.h"

namespace {

// Bytes one texel takes when moved as (format, type), by GL's pixel-transfer rules: a packed
// type holds the whole texel, any other gives each component its size.
uint32_t transferBytes(uint32_t format, uint32_t type) {
  switch (type) {
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
      return 2;
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
    case GL_UNSIGNED_INT_5_9_9_9_REV:
    case GL_UNSIGNED_INT_24_8:
      return 4;
    case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
      return 8;
    default:
      break;
  }
  uint32_t components = 0;
  switch (format) {
    case GL_RED: case GL_RED_INTEGER: case GL_DEPTH_COMPONENT: components = 1; break;
    case GL_RG: case GL_RG_INTEGER: components = 2; break;
    case GL_RGB: case GL_RGB_INTEGER: components = 3; break;
    case GL_RGBA: case GL_RGBA_INTEGER: case GL_BGRA: components = 4; break;
    default: return 0;
  }
  switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE: return components;
    case GL_UNSIGNED_SHORT: case GL_SHORT: case GL_HALF_FLOAT: return components * 2;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return components * 4;
    default: return 0;
  }
}

// Bytes of a 4x4 block of a compressed internal format: DXT1 and RGTC1 halve the others.
uint32_t blockBytes(uint32_t internalFormat) {
  switch (internalFormat) {
    case hxGlCompressedRgbaDxt1: case hxGlCompressedSrgbAlphaDxt1:
    case GL_COMPRESSED_RED_RGTC1: case GL_COMPRESSED_SIGNED_RED_RGTC1:
      return 8;
    case hxGlCompressedRgbaDxt3: case hxGlCompressedSrgbAlphaDxt3:
    case hxGlCompressedRgbaDxt5: case hxGlCompressedSrgbAlphaDxt5:
    case GL_COMPRESSED_RG_RGTC2: case GL_COMPRESSED_SIGNED_RG_RGTC2:
    case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT: case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT:
    case GL_COMPRESSED_RGBA_BPTC_UNORM: case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM:
      return 16;
    default:
      return 0;
  }
}

bool isTypelessFamily(uint32_t format) {
  const hxGpuFormatInfo& info = hxGpuFormatLookup(format);
  return info.bytes > 0 && hxGpuFormatClass(info.cls) == hxGpuFormatClass::Typeless && info.group == format;
}

std::vector<uint32_t> membersOf(uint32_t family) {
  std::vector<uint32_t> members;
  for (uint32_t f = 0; f < 256; ++f) {
    if (f != family && hxGpuFormatBytes(f) > 0 && hxGpuFormatLookup(f).group == family) members.push_back(f);
  }
  return members;
}

// Without GL: the walk over both tables.
TEST(GlFormatTable, EveryStoredFormatHasARowMovingItsBytes) {
  for (uint32_t f = 0; f < 256; ++f) {
    SCOPED_TRACE(::testing::Message() << "format " << f);
    const hxGlFormat* row = hxGlFormatLookup(f);
    if (hxGpuFormatBytes(f) == 0) {
      EXPECT_EQ(row, nullptr);
      continue;
    }
    ASSERT_NE(row, nullptr);
    const hxGlFormat* storage = hxGlFormatLookup(row->storage);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(hxGpuFormatBytes(row->storage), hxGpuFormatBytes(f));
    EXPECT_EQ(hxGpuFormatLookup(row->storage).group, hxGpuFormatLookup(f).group) << "storage outside the family";
    if (hxGpuFormatIsBlockCompressed(f)) {
      EXPECT_TRUE(row->flags & hxGlFormatCompressed);
      EXPECT_EQ(blockBytes(row->internalFormat), hxGpuFormatBytes(f));
    } else {
      EXPECT_FALSE(row->flags & hxGlFormatCompressed);
      EXPECT_EQ(transferBytes(row->format, row->type), hxGpuFormatBytes(f));
    }
  }
}

TEST(GlFormatTable, EveryTypelessFamilyViewsWithinOneClassOrItsDepthStorage) {
  uint32_t families = 0;
  for (uint32_t family = 0; family < 256; ++family) {
    if (!isTypelessFamily(family)) continue;
    ++families;
    SCOPED_TRACE(::testing::Message() << "family " << family);
    const hxGlFormat* row = hxGlFormatLookup(family);
    ASSERT_NE(row, nullptr);
    EXPECT_NE(hxGpuFormatClassOf(row->storage), hxGpuFormatClass::Typeless);
    const uint32_t depthStored = hxGlStorageFormat(family, hxGpuBindDepthStencil);
    EXPECT_EQ(hxGpuFormatClassOf(depthStored) == hxGpuFormatClass::Depth, family == 19 || family == 39 ||
                                                                                family == 44 || family == 53);
    for (uint32_t member : membersOf(family)) {
      SCOPED_TRACE(::testing::Message() << "member " << member);
      const hxGlFormat* view = hxGlFormatLookup(member);
      ASSERT_NE(view, nullptr);
      const hxGlFormat* depth = hxGlFormatLookup(depthStored);
      if (depth->sample != hxGlSample::Color) {
        // A depth storage is viewed as itself: members are depth, colour read as depth, or stencil.
        EXPECT_TRUE(view->sample != hxGlSample::Color || hxGpuFormatClassOf(member) != hxGpuFormatClass::Depth);
        continue;
      }
      EXPECT_NE(view->viewClass, 0u);
      EXPECT_EQ(view->viewClass, row->viewClass);
    }
  }
  EXPECT_EQ(families, 22u);  // the typeless formats listed in the device's table
  // The two families GL has only as depth-stencil, and the R16 family both ways.
  EXPECT_EQ(hxGlStorageFormat(19, 0), 20u);
  EXPECT_EQ(hxGlStorageFormat(44, 0), 45u);
  EXPECT_EQ(hxGlStorageFormat(53, hxGpuBindShaderResource), 56u);
  EXPECT_EQ(hxGlStorageFormat(53, hxGpuBindShaderResource | hxGpuBindDepthStencil), 55u);
  EXPECT_EQ(hxGlStorageFormat(39, hxGpuBindDepthStencil), 40u);
  EXPECT_EQ(hxGlStorageFormat(27, hxGpuBindDepthStencil), 28u);
}

template <class F>
F lookUp(const char* name) {
  return reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

// The driver agrees with the row's view class, and every typed member of every family makes a
// view of the family's storage (with the depth bind too where the family has a depth member).
TEST_F(GlTest, TheDriverTakesEveryRowAndEveryFamilyView) {
  HX_GL_DEVICE();
  auto getInternalformativ = lookUp<PFNGLGETINTERNALFORMATIVPROC>("glGetInternalformativ");
  ASSERT_NE(getInternalformativ, nullptr);
  for (uint32_t f = 0; f < 256; ++f) {
    const hxGlFormat* row = hxGlFormatLookup(f);
    if (!row) continue;
    GLint viewClass = -1;
    getInternalformativ(GL_TEXTURE_2D, row->internalFormat, GL_VIEW_COMPATIBILITY_CLASS, 1, &viewClass);
    EXPECT_EQ(uint32_t(viewClass), row->viewClass) << "format " << f;
  }
  for (uint32_t family = 0; family < 256; ++family) {
    if (!isTypelessFamily(family)) continue;
    for (uint32_t bind : {0u, uint32_t(hxGpuBindDepthStencil)}) {
      if (bind && hxGlStorageFormat(family, bind) == hxGlStorageFormat(family, 0)) continue;
      hxGpuTexture2D* t = texture(8, 8, family, 2, hxGpuUsageDefault, hxGpuBindShaderResource | bind);
      for (uint32_t member : membersOf(family)) {
        const hxGpuShaderResourceViewDesc desc = {member, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
        hxGpuShaderResourceView* srv = nullptr;
        if (device->createShaderResourceView(t, &desc, &srv) != hxGpuOk) continue;  // a depth member
        keep(srv);
        EXPECT_NE(gl()->shaderView(srv), 0u) << "family " << family << " bind " << bind << " view " << member;
      }
    }
  }
  EXPECT_TRUE(linesWith("is not held").empty()) << log();
}

// Every non-depth row: a 20 x 12 texture of 3 mips (20 x 12, 10 x 6, 5 x 3: odd sizes, a last
// block row and column cut short) reads back from GL in its upload form as the bytes it was
// made from. Block-compressed ones are made of two fixed blocks.
TEST_F(GlTest, EveryColourFormatRoundTripsThroughItsStorage) {
  HX_GL_DEVICE();
  auto getCompressed = gl()->functions().GetCompressedTextureSubImage;
  auto get = gl()->functions().GetTextureSubImage;
  // A BC1 block in punch-through mode (colour 0 <= colour 1) and one of four colours; for the
  // 16-byte forms the two are repeated.
  const uint8_t blocks[2][8] = {{0x1F, 0x00, 0x00, 0xF8, 0x1B, 0xE4, 0x4E, 0xB1},
                                {0x00, 0xF8, 0xE0, 0x07, 0x55, 0xAA, 0x0F, 0xF0}};
  uint32_t tried = 0;
  for (uint32_t f = 0; f < 256; ++f) {
    const hxGlFormat* row = hxGlFormatLookup(f);
    if (!row || row->sample != hxGlSample::Color) continue;
    SCOPED_TRACE(::testing::Message() << "format " << f);
    ++tried;
    hxGpuTexture2DDesc desc = {20, 12, 3, 1, f, {1, 0}, hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0};
    std::vector<std::vector<uint8_t>> mips(3);
    hxGpuSubresourceData data[3];
    for (uint32_t m = 0; m < 3; ++m) {
      const uint32_t w = hxGpuMipSize(20, m), h = hxGpuMipSize(12, m);
      mips[m].resize(hxGpuFormatSubresourceSize(f, w, h));
      for (size_t i = 0; i < mips[m].size(); ++i) {
        mips[m][i] = hxGpuFormatIsBlockCompressed(f) ? blocks[(i / 8 + m) % 2][i % 8] : uint8_t(i * 29 + m * 7 + 3);
      }
      data[m] = {mips[m].data(), uint32_t(mips[m].size()), uint32_t(hxGpuFormatRowPitch(f, w)), 0};
    }
    hxGpuTexture2D* t = nullptr;
    ASSERT_EQ(device->createTexture2D(&desc, data, &t), hxGpuOk);
    keep(t);
    const hxGpuShaderResourceViewDesc viewDesc = {row->storage, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
    hxGpuShaderResourceView* srv = nullptr;
    ASSERT_EQ(device->createShaderResourceView(t, &viewDesc, &srv), hxGpuOk);
    ASSERT_NE(gl()->shaderView(keep(srv)), 0u);
    const GLuint name = gl()->textureName(t);
    for (uint32_t m = 0; m < 3; ++m) {
      std::vector<uint8_t> held(mips[m].size() + 16, 0xEE);  // past the end: must stay untouched
      const GLsizei w = GLsizei(hxGpuMipSize(20, m)), h = GLsizei(hxGpuMipSize(12, m));
      if (row->flags & hxGlFormatCompressed) {
        getCompressed(name, GLint(m), 0, 0, 0, w, h, 1, GLsizei(held.size()), held.data());
      } else {
        get(name, GLint(m), 0, 0, 0, w, h, 1, row->format, row->type, GLsizei(held.size()), held.data());
      }
      EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.begin() + mips[m].size()), mips[m]) << "mip " << m;
      EXPECT_EQ(std::vector<uint8_t>(held.end() - 16, held.end()), std::vector<uint8_t>(16, 0xEE));
    }
    drop(srv);
    drop(t);
  }
  // The device stores 97 formats (1-65, 67, 70-99, 115); all but the ten depth-stencil ones
  // (19-22, 40, 44-47, 55) are tried.
  EXPECT_EQ(tried, 87u);
}

// The round trip keeps bytes whatever GL makes of them; these texels, decoded by GL into float
// RGBA, show that it reads each layout's channels where the device puts them (expected values
// worked out by hand from the layouts).
TEST_F(GlTest, GlDecodesEachLayoutsChannelsWhereTheDeviceKeepsThem) {
  HX_GL_DEVICE();
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<uint8_t> texel;  // one texel, or one 4x4 block filling a 4 x 4 texture
    float rgba[4];               // texel (0, 0)
  };
  const Case cases[] = {
      {"565: red in the high bits", 85, {0x00, 0xF8}, {1, 0, 0, 1}},
      {"565: blue in the low bits", 85, {0x1F, 0x00}, {0, 0, 1, 1}},
      {"5551: red, alpha 0", 86, {0x00, 0x7C}, {1, 0, 0, 0}},
      {"5551: blue, alpha 1", 86, {0x1F, 0x80}, {0, 0, 1, 1}},
      {"4444: red, alpha 0", 115, {0x00, 0x0F}, {1, 0, 0, 0}},
      {"4444: blue, alpha 1", 115, {0x0F, 0xF0}, {0, 0, 1, 1}},
      {"10-10-10-2: red lowest", 24, {0xFF, 0x03, 0x00, 0xC0}, {1, 0, 0, 1}},
      {"11-11-10 float: red 1.0", 26, {0xC0, 0x03, 0x00, 0x00}, {1, 0, 0, 1}},
      {"9-9-9-5 shared exponent: red 1.0", 67, {0x00, 0x01, 0x00, 0x80}, {1, 0, 0, 1}},
      {"BGRA8", 87, {0xFF, 0x00, 0x00, 0x80}, {0, 0, 1, 128.0f / 255.0f}},
      {"BC1 punch-through: transparent black", 71, {0x00, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}},
      {"BC1 three-colour mode: colour 1", 71, {0x00, 0x00, 0x00, 0xF8, 0x55, 0x55, 0x55, 0x55}, {1, 0, 0, 1}},
      {"BC4 signed: endpoint 1 is -1", 81, {0x7F, 0x81, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}, {-1, 0, 0, 1}},
      {"BC4 signed: endpoint 0 is 1", 81, {0x7F, 0x81, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool block = hxGpuFormatIsBlockCompressed(c.format);
    const uint32_t size = block ? 4 : 1;
    const hxGpuSubresourceData data = {c.texel.data(), uint32_t(c.texel.size()), uint32_t(c.texel.size()), 0};
    hxGpuTexture2DDesc desc = {size, size, 1, 1, c.format, {1, 0}, hxGpuUsageImmutable, hxGpuBindShaderResource, 0, 0};
    hxGpuTexture2D* t = nullptr;
    ASSERT_EQ(device->createTexture2D(&desc, &data, &t), hxGpuOk);
    keep(t);
    const hxGpuShaderResourceViewDesc viewDesc = {c.format, hxGpuSrvDimensionTexture2D, 0, 1};
    hxGpuShaderResourceView* srv = nullptr;
    ASSERT_EQ(device->createShaderResourceView(t, &viewDesc, &srv), hxGpuOk);
    ASSERT_NE(gl()->shaderView(keep(srv)), 0u);
    std::vector<float> rgba(size * size * 4);
    gl()->functions().GetTextureSubImage(gl()->textureName(t), 0, 0, 0, 0, GLsizei(size), GLsizei(size), 1, GL_RGBA,
                                         GL_FLOAT, GLsizei(rgba.size() * sizeof(float)), rgba.data());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(rgba[i], c.rgba[i], 1e-3f) << "channel " << i;
  }
}

// Boxes updated into held textures land where the device put them: a narrow block-compressed
// box goes a block row at a time, one reaching the mip's cut-short edge takes its partial blocks,
// a texel box of a layer goes into that layer only.
TEST_F(GlTest, UpdatedBoxesReachTheHeldStorage) {
  HX_GL_DEVICE();
  struct Case {
    const char* name;
    uint32_t format, arraySize, mip;
    hxGpuBox box;
    uint32_t layer;
  };
  const Case cases[] = {
      {"BC3, narrow box of two block rows", hxGpuFormatBc3Unorm, 1, 0, {4, 0, 0, 8, 8, 1}, 0},
      {"BC1, box to the cut-short edge", hxGpuFormatBc1Unorm, 1, 0, {16, 8, 0, 18, 10, 1}, 0},
      {"BC7, whole-width box", hxGpuFormatBc7Unorm, 1, 1, {0, 0, 0, 9, 4, 1}, 0},
      {"RGBA8 texel box in layer 2", hxGpuFormatR8G8B8A8Unorm, 3, 0, {3, 1, 0, 7, 9, 1}, 2},
      {"RG16F texel box", 34, 1, 1, {1, 1, 0, 8, 5, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxGpuTexture2D* t = texture(18, 10, c.format, 2, hxGpuUsageDefault, hxGpuBindShaderResource);
    if (c.arraySize > 1) {
      drop(t);
      hxGpuTexture2DDesc desc = {18, 10, 2, c.arraySize, c.format, {1, 0}, hxGpuUsageDefault, hxGpuBindShaderResource,
                                 0, 0};
      ASSERT_EQ(device->createTexture2D(&desc, nullptr, &t), hxGpuOk);
      keep(t);
    }
    hxGpuShaderResourceViewDesc viewDesc = {c.format, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
    hxGpuShaderResourceView* srv = nullptr;
    ASSERT_EQ(device->createShaderResourceView(t, &viewDesc, &srv), hxGpuOk);
    ASSERT_NE(gl()->shaderView(keep(srv)), 0u);
    const uint32_t w = c.box.right - c.box.left, h = c.box.bottom - c.box.top;
    std::vector<uint8_t> src(hxGpuFormatSubresourceSize(c.format, w, h));
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 13 + 1);
    const uint32_t subresource = c.mip + c.layer * 2;
    context->updateSubresource(t, subresource, &c.box, src.data(), uint32_t(hxGpuFormatRowPitch(c.format, w)), 0);
    // The device's bytes are what GL must hold now: every subresource (the others stay zero).
    for (uint32_t s = 0; s < t->subresourceCount(); ++s) {
      const uint32_t m = s % 2, layer = s / 2;
      const GLsizei mw = GLsizei(t->mipWidth(m)), mh = GLsizei(t->mipHeight(m));
      std::vector<uint8_t> held(t->subresourceSize(s));
      const hxGlFormat* row = hxGlFormatLookup(c.format);
      if (row->flags & hxGlFormatCompressed) {
        gl()->functions().GetCompressedTextureSubImage(gl()->textureName(t), GLint(m), 0, 0, GLint(layer), mw, mh, 1,
                                                       GLsizei(held.size()), held.data());
      } else {
        gl()->functions().GetTextureSubImage(gl()->textureName(t), GLint(m), 0, 0, GLint(layer), mw, mh, 1,
                                             row->format, row->type, GLsizei(held.size()), held.data());
      }
      EXPECT_EQ(held, bytesOf(t, s)) << "subresource " << s;
    }
    // And the update did change the bytes (the source is not all zeros).
    EXPECT_NE(bytesOf(t, subresource), std::vector<uint8_t>(t->subresourceSize(subresource), 0));
  }
}

// D24_UNORM_S8 words differ between the two layouts: uploads and read-backs rotate them.
TEST_F(GlTest, DepthStencilWordsAreRotatedBothWays) {
  HX_GL_DEVICE();
  // Stencil 0x80, depth 0x123456; stencil 0x01, depth 0xFFFFFF.
  const uint32_t words[2] = {0x80123456u, 0x01FFFFFFu};
  hxGpuTexture2DDesc desc = {2, 1, 1, 1, hxGpuFormatD24UnormS8Uint, {1, 0}, hxGpuUsageDefault, hxGpuBindDepthStencil,
                             0, 0};
  const hxGpuSubresourceData data = {words, 8, 8, 0};
  hxGpuTexture2D* t = nullptr;
  ASSERT_EQ(device->createTexture2D(&desc, &data, &t), hxGpuOk);
  keep(t);
  const hxGpuDepthStencilViewDesc dsvDesc = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D,
                                             hxGpuDsvReadOnlyStencil, 0};
  hxGpuDepthStencilView* dsv = nullptr;
  ASSERT_EQ(device->createDepthStencilView(t, &dsvDesc, &dsv), hxGpuOk);
  const hxGlAttachment at = gl()->depthStencil(keep(dsv));
  ASSERT_NE(at.name, 0u);
  EXPECT_EQ(at.name, gl()->textureName(t)) << "a depth view of the whole storage is the storage";
  EXPECT_EQ(at.readOnly, uint32_t(hxGpuDsvReadOnlyStencil));
  uint32_t held[2] = {};
  gl()->functions().GetTextureSubImage(at.name, 0, 0, 0, 0, 2, 1, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                                       sizeof(held), held);
  EXPECT_EQ(held[0], 0x12345680u);
  EXPECT_EQ(held[1], 0xFFFFFF01u);
  // GL writes depth 0xABCDEF, stencil 0x42: the read-back gives the device's word.
  const uint32_t written[2] = {0xABCDEF42u, 0x00000100u};
  gl()->functions().TextureSubImage2D(at.name, 0, 0, 0, 2, 1, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, written);
  hxGpuExecutor::setBytesStale(t, 0, true);
  context->readBack(t, 0);
  uint32_t bytes[2];
  std::memcpy(bytes, bytesOf(t).data(), 8);
  EXPECT_EQ(bytes[0], 0x42ABCDEFu);
  EXPECT_EQ(bytes[1], 0x00000001u);
}

struct ViewCase {
  const char* name;
  uint32_t format, bind, mips;
  uint32_t viewFormat, dimension, firstMip, viewMips;
  GLenum internalFormat;     // of the GL texture the view samples
  bool storageItself;        // the view is the storage, not a texture view
  GLint swizzle[4];
  GLint depthMode;           // GL_DEPTH_STENCIL_TEXTURE_MODE; 0 for colour
  GLint target;
};

// Shader-resource views: each case's GL texture checked by hand against what the view asks.
TEST_F(GlTest, ShaderViewsRetypeSampleDepthAndSwizzleAsTheirFormatsSay) {
  HX_GL_DEVICE();
  auto getLevel = lookUp<PFNGLGETTEXTURELEVELPARAMETERIVPROC>("glGetTextureLevelParameteriv");
  auto getParameter = lookUp<PFNGLGETTEXTUREPARAMETERIVPROC>("glGetTextureParameteriv");
  const uint32_t sr = hxGpuBindShaderResource, ds = hxGpuBindDepthStencil;
  const uint32_t d2 = hxGpuSrvDimensionTexture2D, cube = hxGpuSrvDimensionTextureCube;
  const GLint rgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
  const ViewCase cases[] = {
      {"sRGB view of typeless RGBA8", 27, sr, 2, 29, d2, 0, 2, GL_SRGB8_ALPHA8, false, {}, 0, GL_TEXTURE_2D},
      {"UNORM view of typeless RGBA8: the storage", 27, sr, 2, 28, d2, 0, 2, GL_RGBA8, true, {}, 0, GL_TEXTURE_2D},
      {"one mip of RGBA8", 28, sr, 3, 28, d2, 1, 1, GL_RGBA8, false, {}, 0, GL_TEXTURE_2D},
      {"UINT view of typeless R16", 53, sr, 1, 57, d2, 0, 1, GL_R16UI, false, {}, 0, GL_TEXTURE_2D},
      {"R16 without the depth bind", 53, sr, 1, 56, d2, 0, 1, GL_R16, true, {}, 0, GL_TEXTURE_2D},
      {"R16_UNORM of the D16 family", 53, sr | ds, 1, 56, d2, 0, 1, GL_DEPTH_COMPONENT16, true, {}, GL_DEPTH_COMPONENT,
       GL_TEXTURE_2D},
      {"R32_FLOAT of the D32 family", 39, sr | ds, 1, 41, d2, 0, 1, GL_DEPTH_COMPONENT32F, true, {},
       GL_DEPTH_COMPONENT, GL_TEXTURE_2D},
      {"R24_UNORM_X8 of D24S8", 44, sr | ds, 1, 46, d2, 0, 1, GL_DEPTH24_STENCIL8, true, {}, GL_DEPTH_COMPONENT,
       GL_TEXTURE_2D},
      {"X24_G8 of D24S8: stencil", 44, sr | ds, 1, 47, d2, 0, 1, GL_DEPTH24_STENCIL8, false, {}, GL_STENCIL_INDEX,
       GL_TEXTURE_2D},
      {"X32_G8X24 of D32S8: stencil", 19, sr | ds, 1, 22, d2, 0, 1, GL_DEPTH32F_STENCIL8, false, {}, GL_STENCIL_INDEX,
       GL_TEXTURE_2D},
      {"A8 samples alpha", 65, sr, 1, 65, d2, 0, 1, GL_R8, true, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, 0,
       GL_TEXTURE_2D},
      {"BGRX samples alpha 1", 88, sr, 1, 88, d2, 0, 1, GL_RGBA8, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 0,
       GL_TEXTURE_2D},
      {"sRGB BGRX view of typeless BGRX", 92, sr, 1, 93, d2, 0, 1, GL_SRGB8_ALPHA8, false,
       {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 0, GL_TEXTURE_2D},
      {"sRGB BC1 view of typeless BC1", 70, sr, 1, 72, d2, 0, 1, hxGlCompressedSrgbAlphaDxt1, false, {}, 0,
       GL_TEXTURE_2D},
      {"sRGB BC7 view of typeless BC7", 97, sr, 1, 99, d2, 0, 1, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, false, {}, 0,
       GL_TEXTURE_2D},
      {"cube", 28, sr, 2, 28, cube, 0, 2, GL_RGBA8, false, {}, 0, GL_TEXTURE_CUBE_MAP},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isCube = c.dimension == cube;
    hxGpuTexture2DDesc desc = {8, 8, c.mips, isCube ? 6u : 1u, c.format, {1, 0}, hxGpuUsageDefault, c.bind, 0,
                               isCube ? uint32_t(hxGpuMiscTextureCube) : 0u};
    hxGpuTexture2D* t = nullptr;
    ASSERT_EQ(device->createTexture2D(&desc, nullptr, &t), hxGpuOk);
    keep(t);
    const hxGpuShaderResourceViewDesc viewDesc = {c.viewFormat, c.dimension, c.firstMip, c.viewMips};
    hxGpuShaderResourceView* srv = nullptr;
    ASSERT_EQ(device->createShaderResourceView(t, &viewDesc, &srv), hxGpuOk);
    const GLuint name = gl()->shaderView(keep(srv));
    ASSERT_NE(name, 0u);
    EXPECT_EQ(gl()->shaderView(srv), name) << "made once";
    EXPECT_EQ(name == gl()->textureName(t), c.storageItself);
    GLint internalFormat = 0, target = 0, mode = 0, swizzle[4] = {}, levels = 0, layers = 0, minLevel = 0;
    getLevel(name, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    getParameter(name, GL_TEXTURE_TARGET, &target);
    getParameter(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    EXPECT_EQ(GLenum(internalFormat), c.internalFormat);
    EXPECT_EQ(target, c.target);
    const GLint* expectedSwizzle = c.swizzle[3] ? c.swizzle : rgba;
    EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4), std::vector<GLint>(expectedSwizzle, expectedSwizzle + 4));
    if (c.depthMode) {
      getParameter(name, GL_DEPTH_STENCIL_TEXTURE_MODE, &mode);
      EXPECT_EQ(mode, c.depthMode);
    }
    if (!c.storageItself) {
      getParameter(name, GL_TEXTURE_VIEW_MIN_LEVEL, &minLevel);
      getParameter(name, GL_TEXTURE_VIEW_NUM_LEVELS, &levels);
      getParameter(name, GL_TEXTURE_VIEW_NUM_LAYERS, &layers);
      EXPECT_EQ(minLevel, GLint(c.firstMip));
      EXPECT_EQ(levels, GLint(c.viewMips));
      EXPECT_EQ(layers, isCube ? 6 : 1);
    }
  }
  EXPECT_TRUE(linesWith("is not held").empty()) << log();
}

// Direct3D's faces (+X, -X, +Y, -Y, +Z, -Z) are the storage's layers in order, which is GL's
// face order: face k of the cube view holds the bytes of array slice k.
TEST_F(GlTest, CubeFacesAreTheSlicesInOrder) {
  HX_GL_DEVICE();
  std::vector<std::vector<uint8_t>> faces(6);
  hxGpuSubresourceData data[6];
  for (uint32_t k = 0; k < 6; ++k) {
    faces[k].resize(64);
    for (uint32_t i = 0; i < 64; ++i) faces[k][i] = uint8_t(40 * k + i);
    data[k] = {faces[k].data(), 64, 16, 0};
  }
  hxGpuTexture2DDesc desc = {4, 4, 1, 6, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageImmutable,
                             hxGpuBindShaderResource, 0, hxGpuMiscTextureCube};
  hxGpuTexture2D* t = nullptr;
  ASSERT_EQ(device->createTexture2D(&desc, data, &t), hxGpuOk);
  keep(t);
  const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTextureCube, 0, 1};
  hxGpuShaderResourceView* srv = nullptr;
  ASSERT_EQ(device->createShaderResourceView(t, &viewDesc, &srv), hxGpuOk);
  const GLuint name = gl()->shaderView(keep(srv));
  ASSERT_NE(name, 0u);
  for (uint32_t k = 0; k < 6; ++k) {
    std::vector<uint8_t> held(64);
    gl()->functions().GetTextureSubImage(name, 0, 0, 0, GLint(k), 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                                         GLsizei(held.size()), held.data());
    EXPECT_EQ(held, faces[k]) << "face " << k;
  }
}

// Render-target and depth-stencil views: the storage at the mip where it matches, a view of the
// mip where the format retypes or the storage is layered.
TEST_F(GlTest, TargetViewsAttachTheirMipOfLayerZero) {
  HX_GL_DEVICE();
  auto getLevel = lookUp<PFNGLGETTEXTURELEVELPARAMETERIVPROC>("glGetTextureLevelParameteriv");
  auto getParameter = lookUp<PFNGLGETTEXTUREPARAMETERIVPROC>("glGetTextureParameteriv");
  struct Case {
    const char* name;
    uint32_t format, arraySize, viewFormat, mip;
    bool storageItself;
    GLenum internalFormat;
  };
  const Case cases[] = {
      {"RGBA8 mip 1", 28, 1, 28, 1, true, GL_RGBA8},
      {"sRGB target of typeless RGBA8", 27, 1, 29, 1, false, GL_SRGB8_ALPHA8},
      {"slice 0 of an array", 28, 2, 28, 0, false, GL_RGBA8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxGpuTexture2DDesc desc = {8, 8, 2, c.arraySize, c.format, {1, 0}, hxGpuUsageDefault, hxGpuBindRenderTarget, 0, 0};
    hxGpuTexture2D* t = nullptr;
    ASSERT_EQ(device->createTexture2D(&desc, nullptr, &t), hxGpuOk);
    keep(t);
    const hxGlAttachment at = gl()->renderTarget(targetView(t, c.viewFormat, c.mip));
    ASSERT_NE(at.name, 0u);
    EXPECT_EQ(at.name == gl()->textureName(t), c.storageItself);
    EXPECT_EQ(at.level, c.storageItself ? GLint(c.mip) : 0);
    GLint internalFormat = 0, target = 0, minLevel = -1;
    getLevel(at.name, at.level, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    getParameter(at.name, GL_TEXTURE_TARGET, &target);
    EXPECT_EQ(GLenum(internalFormat), c.internalFormat);
    EXPECT_EQ(target, GL_TEXTURE_2D);
    if (!c.storageItself) {
      getParameter(at.name, GL_TEXTURE_VIEW_MIN_LEVEL, &minLevel);
      EXPECT_EQ(minLevel, GLint(c.mip));
    }
  }
  // A depth view of the shadow filter's R16 family attaches its D16 storage.
  hxGpuTexture2D* shadow = texture(8, 8, 53, 1, hxGpuUsageDefault, hxGpuBindShaderResource | hxGpuBindDepthStencil);
  const hxGpuDepthStencilViewDesc dsvDesc = {hxGpuFormatD16Unorm, hxGpuDsvDimensionTexture2D, 0, 0};
  hxGpuDepthStencilView* dsv = nullptr;
  ASSERT_EQ(device->createDepthStencilView(shadow, &dsvDesc, &dsv), hxGpuOk);
  const hxGlAttachment at = gl()->depthStencil(keep(dsv));
  EXPECT_EQ(at.name, gl()->textureName(shadow));
  GLint internalFormat = 0;
  getLevel(at.name, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
  EXPECT_EQ(GLenum(internalFormat), GLenum(GL_DEPTH_COMPONENT16));
}

PFNGLTEXTUREVIEWPROC gRealView;
// Asks for a view of no format: the driver refuses with an error.
void APIENTRY refusedView(GLuint texture, GLenum target, GLuint original, GLenum, GLuint minLevel, GLuint levels,
                          GLuint minLayer, GLuint layers) {
  gRealView(texture, target, original, 0, minLevel, levels, minLayer, layers);
}

TEST_F(GlTest, AViewTheDriverRefusesSamplesNothingAndIsLoggedOnce) {
  HX_GL_DEVICE();
  allowHighSeverity = true;
  hxGlFunctions& functions = gl()->functions();
  gRealView = functions.TextureView;
  functions.TextureView = refusedView;
  hxGpuTexture2D* t = texture(4, 4, 27, 1, hxGpuUsageDefault, hxGpuBindShaderResource);
  const hxGpuShaderResourceViewDesc viewDesc = {29, hxGpuSrvDimensionTexture2D, 0, 1};
  hxGpuShaderResourceView* srv = nullptr;
  ASSERT_EQ(device->createShaderResourceView(t, &viewDesc, &srv), hxGpuOk);
  EXPECT_EQ(gl()->shaderView(keep(srv)), 0u);
  EXPECT_EQ(gl()->shaderView(srv), 0u);
  functions.TextureView = gRealView;
  EXPECT_NE(gl()->textureName(t), 0u) << "the texture keeps its storage";
  EXPECT_EQ(gl()->recordCount(), 1u) << "the refused view has no record";
  EXPECT_EQ(linesWith(std::string("graphics: ") + srv->name() + " is not held by the OpenGL back end").size(), 1u)
      << log();
}

// The biased 10-bit format is stored approximately, said once for the texture.
TEST_F(GlTest, TheBiasedFormatIsStoredApproximatelyAndSaysSoOnce) {
  HX_GL_DEVICE();
  hxGpuTexture2D* t = texture(4, 4, 89, 1, hxGpuUsageDefault, hxGpuBindShaderResource);
  const hxGpuShaderResourceViewDesc viewDesc = {89, hxGpuSrvDimensionTexture2D, 0, 1};
  for (int i = 0; i < 2; ++i) {
    hxGpuShaderResourceView* srv = nullptr;
    ASSERT_EQ(device->createShaderResourceView(t, &viewDesc, &srv), hxGpuOk);
    EXPECT_NE(gl()->shaderView(keep(srv)), 0u);
  }
  EXPECT_EQ(linesWith(std::string(t->name()) + ": format 89 has no exact GL form").size(), 1u) << log();
}

}  // namespace
