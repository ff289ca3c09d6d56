// Textures in GL: immutable storage made at first use from the device's bytes (in the form the
// format table gives), uploads of what the CPU changed, colour clears with the device's own
// texel (a clear of a view not bound waits for the view's next draw or the texture's next use), read-backs into the bytes, and the views draws and framebuffers bind. Staging textures
// never get storage: their bytes are the truth.
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/internal.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

hxGlTexture* hxGlExecutor::held(const hxGpuResource* resource) {
  if (resource->kind() != hxGpuKindTexture2D) return nullptr;
  return static_cast<hxGlTexture*>(backend(resource));
}

namespace {

// DXGI's D24_UNORM_S8 word (depth in bits 0-23, stencil 24-31) as GL's 24_8 one (depth 8-31,
// stencil 0-7), and back.
inline uint32_t toGl24(uint32_t word) { return (word << 8) | (word >> 24); }
inline uint32_t fromGl24(uint32_t word) { return (word >> 8) | (word << 24); }

bool identitySwizzle(const uint32_t swizzle[4]) {
  return swizzle[0] == GL_RED && swizzle[1] == GL_GREEN && swizzle[2] == GL_BLUE && swizzle[3] == GL_ALPHA;
}

void setSwizzle(const hxGlFunctions& gl, GLuint name, const uint32_t swizzle[4]) {
  const GLint values[4] = {GLint(swizzle[0]), GLint(swizzle[1]), GLint(swizzle[2]), GLint(swizzle[3])};
  gl.TextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, values);
}

// A format whose texels a shader reads as integers.
bool isInteger(const hxGlFormat* row) {
  return row->format == GL_RED_INTEGER || row->format == GL_RG_INTEGER || row->format == GL_RGB_INTEGER ||
         row->format == GL_RGBA_INTEGER;
}

}  // namespace

hxGlTexture* hxGlExecutor::take(hxGpuTexture2D* texture, uint32_t overwritten) {
  if (hxGlTexture* record = held(texture)) return record;
  const hxGpuTexture2DDesc& d = texture->desc();
  if (d.usage == hxGpuUsageStaging) return nullptr;
  const hxGlFormat* row = hxGlFormatLookup(hxGlStorageFormat(d.format, d.bindFlags));
  if (!row) {
    refuse(texture, "format %u has no GL form", d.format);
    return nullptr;
  }
  const bool layered = d.arraySize > 1 || (d.miscFlags & hxGpuMiscTextureCube);
  const GLenum target = layered ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
  takeError();
  GLuint name = 0;
  gl_.CreateTextures(target, 1, &name);
  if (layered) {
    gl_.TextureStorage3D(name, GLsizei(d.mipLevels), row->internalFormat, GLsizei(d.width), GLsizei(d.height),
                         GLsizei(d.arraySize));
  } else {
    gl_.TextureStorage2D(name, GLsizei(d.mipLevels), row->internalFormat, GLsizei(d.width), GLsizei(d.height));
  }
  if (!identitySwizzle(row->swizzle)) setSwizzle(gl_, name, row->swizzle);
  const GLenum error = takeError();
  if (name == 0 || error != GL_NO_ERROR) {
    if (name != 0) gl_.DeleteTextures(1, &name);
    refuse(texture, "the driver refused its storage, error 0x%04x", error);
    return nullptr;
  }
  if (row->flags & hxGlFormatApproximate) {
    hxGpuLog("graphics: %s: format %u has no exact GL form; its bits are sampled as RGB10_A2, without the bias\n",
             texture->name(), d.format);
  }
  hxGlTexture* record = new hxGlTexture();
  record->name = name;
  record->target = target;
  record->format = row;
  adopt(texture, record);
  for (uint32_t s = 0; s < texture->subresourceCount() && overwritten != kNoSubresources; ++s) {
    if (s == overwritten) continue;
    // A texture made without data: zeros in the driver's storage, without first writing them
    // into the device's bytes and copying those (tens of MB when a layer's targets are remade).
    if (!(row->flags & hxGlFormatCompressed) && zeroedUnwritten(texture, s)) {
      const uint32_t mip = s % d.mipLevels;
      gl_.ClearTexSubImage(name, GLint(mip), 0, 0, GLint(s / d.mipLevels), GLsizei(texture->mipWidth(mip)),
                           GLsizei(texture->mipHeight(mip)), 1, row->format, row->type, nullptr);
    } else {
      upload(record, texture, s, nullptr);
    }
  }
  return record;
}

void hxGlExecutor::upload(const hxGlTexture* record, const hxGpuTexture2D* texture, uint32_t subresource,
                          const hxGpuBox* box) {
  settleClear(record);
  const hxGpuTexture2DDesc& d = texture->desc();
  const hxGlFormat& row = *record->format;
  const uint32_t mip = subresource % d.mipLevels, layer = subresource / d.mipLevels;
  const uint32_t width = texture->mipWidth(mip), height = texture->mipHeight(mip);
  const hxGpuBox b = box ? *box : hxGpuBox{0, 0, 0, width, height, 1};
  const uint32_t pitch = texture->subresourceRowPitch(subresource);
  const GLsizei w = GLsizei(b.right - b.left), h = GLsizei(b.bottom - b.top);
  const bool layered = record->target == GL_TEXTURE_2D_ARRAY;
  if (row.flags & hxGlFormatCompressed) {
    // Whole 4x4 blocks, as the device stores them (a box starts on a block and ends on one or at
    // the mip's edge; mips below 4 x 4 are one block). Block rows are a pitch apart: a box of the
    // full width goes at once, a narrower one a block row at a time.
    const uint32_t rowBytes = uint32_t(hxGpuFormatRowPitch(d.format, uint32_t(w)));
    const uint8_t* bytes = texture->subresourceData(subresource) + uint64_t(b.top / 4) * pitch +
                           hxGpuFormatRowPitch(d.format, b.left);
    const bool whole = uint32_t(w) == width;
    for (uint32_t y = b.top; y < b.bottom; y = whole ? b.bottom : y + 4, bytes += pitch) {
      const GLsizei rows = GLsizei(whole ? b.bottom - y : (b.bottom - y < 4 ? b.bottom - y : 4));
      const GLsizei size = GLsizei(rowBytes * hxGpuFormatRowCount(d.format, uint32_t(rows)));
      if (layered) {
        gl_.CompressedTextureSubImage3D(record->name, GLint(mip), GLint(b.left), GLint(y), GLint(layer), w, rows, 1,
                                        row.internalFormat, size, bytes);
      } else {
        gl_.CompressedTextureSubImage2D(record->name, GLint(mip), GLint(b.left), GLint(y), w, rows,
                                        row.internalFormat, size, bytes);
      }
    }
    return;
  }
  const uint32_t texelBytes = hxGpuFormatBytes(d.format);
  const uint8_t* bytes =
      texture->subresourceData(subresource) + uint64_t(b.top) * pitch + uint64_t(b.left) * texelBytes;
  // The device's rows are the mip's full width apart, whatever part of them the box takes (0:
  // as wide as the box, which keeps the driver on its plain copy).
  GLint rowLength = GLint(width) == w ? 0 : GLint(width);
  std::vector<uint32_t> rotated;
  if (row.flags & hxGlFormatRotate24) {
    rotated.resize(size_t(w) * size_t(h));
    for (GLsizei y = 0; y < h; ++y) {
      const uint8_t* from = bytes + uint64_t(y) * pitch;
      for (GLsizei x = 0; x < w; ++x) {
        uint32_t word;
        std::memcpy(&word, from + size_t(x) * 4, 4);
        rotated[size_t(y) * size_t(w) + size_t(x)] = toGl24(word);
      }
    }
    bytes = reinterpret_cast<const uint8_t*>(rotated.data());
    rowLength = 0;
  }
  if (rowLength) gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  if (layered) {
    gl_.TextureSubImage3D(record->name, GLint(mip), GLint(b.left), GLint(b.top), GLint(layer), w, h, 1, row.format,
                          row.type, bytes);
  } else {
    gl_.TextureSubImage2D(record->name, GLint(mip), GLint(b.left), GLint(b.top), w, h, row.format, row.type, bytes);
  }
  if (rowLength) gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void hxGlExecutor::download(const hxGlTexture* record, hxGpuTexture2D* texture, uint32_t subresource, uint8_t* into) {
  settleClear(record);
  const hxGpuTexture2DDesc& d = texture->desc();
  const hxGlFormat& row = *record->format;
  const uint32_t mip = subresource % d.mipLevels, layer = subresource / d.mipLevels;
  const GLsizei width = GLsizei(texture->mipWidth(mip)), height = GLsizei(texture->mipHeight(mip));
  const uint64_t size = texture->subresourceSize(subresource);
  uint8_t* bytes = into ? into : texture->subresourceData(subresource);
  if (row.flags & hxGlFormatCompressed) {
    gl_.GetCompressedTextureSubImage(record->name, GLint(mip), 0, 0, GLint(layer), width, height, 1, GLsizei(size),
                                     bytes);
  } else {
    gl_.GetTextureSubImage(record->name, GLint(mip), 0, 0, GLint(layer), width, height, 1, row.format, row.type,
                           GLsizei(size), bytes);
  }
  if (row.flags & hxGlFormatRotate24) {
    for (uint64_t at = 0; at + 4 <= size; at += 4) {
      uint32_t word;
      std::memcpy(&word, bytes + at, 4);
      word = fromGl24(word);
      std::memcpy(bytes + at, &word, 4);
    }
  }
  if (!into) setBytesStale(texture, subresource, false);
}

hxGlView* hxGlExecutor::view(hxGpuView* view, uint32_t viewFormat, GLenum target, uint32_t firstMip, uint32_t mips,
                             uint32_t layers) {
  if (hxGlView* record = static_cast<hxGlView*>(backend(view))) return record;
  hxGpuTexture2D* texture = view->texture();
  const hxGlTexture* storage = take(texture, kAllSubresources);
  const hxGlFormat* row = hxGlFormatLookup(viewFormat);
  if (!storage || !row) return nullptr;
  // Views retype within the storage's view class. Depth storage views only as itself: a view of
  // a colour-typed member samples its depth, a stencil member its stencil index.
  GLenum internalFormat = row->internalFormat;
  const uint32_t* swizzle = row->swizzle;
  hxGlSample sample = hxGlSample::Color;
  if (storage->format->sample != hxGlSample::Color) {
    internalFormat = storage->format->internalFormat;
    swizzle = storage->format->swizzle;
    sample = row->sample == hxGlSample::Stencil ? hxGlSample::Stencil : hxGlSample::Depth;
    // Direct3D reads an integer member's view of depth as the stored bits; GL views never cross
    // depth and colour, so such a view samples the depth value instead.
    if (row->sample == hxGlSample::Color && isInteger(row)) {
      once("integer depth view " + std::to_string(viewFormat),
           "graphics: OpenGL back end: an integer view (format %u) of a texture bound for depth samples its depth "
           "value, not its bits, which OpenGL cannot reinterpret; logged once per view format\n",
           viewFormat);
    }
  }
  hxGlView* record = new hxGlView();
  const bool itself = internalFormat == storage->format->internalFormat && target == storage->target &&
                      firstMip == 0 && mips == texture->desc().mipLevels &&
                      std::memcmp(swizzle, storage->format->swizzle, sizeof(uint32_t) * 4) == 0 &&
                      sample != hxGlSample::Stencil;
  if (itself) {
    record->name = storage->name;
  } else {
    takeError();
    // A view's name must be new: made, never bound.
    gl_.GenTextures(1, &record->name);
    gl_.TextureView(record->name, target, storage->name, internalFormat, firstMip, mips, 0, layers);
    setSwizzle(gl_, record->name, swizzle);
    if (sample != hxGlSample::Color) {
      gl_.TextureParameteri(record->name, GL_DEPTH_STENCIL_TEXTURE_MODE,
                            sample == hxGlSample::Stencil ? GL_STENCIL_INDEX : GL_DEPTH_COMPONENT);
    }
    const GLenum error = takeError();
    if (record->name == 0 || error != GL_NO_ERROR) {
      if (record->name != 0) gl_.DeleteTextures(1, &record->name);
      delete record;
      refuse(view, "the driver refused a view of format %u, error 0x%04x", viewFormat, error);
      return nullptr;
    }
    record->owned = true;
  }
  record->target = target;
  record->internalFormat = internalFormat;
  record->levels = mips;
  record->layers = layers;
  adopt(view, record);
  return record;
}

GLuint hxGlExecutor::srgbName(hxGlView* record, const hxGpuView* view, uint32_t viewFormat) {
  if (record->internalFormat == GL_SRGB8_ALPHA8) return record->name;
  if (record->internalFormat != GL_RGBA8) {
    once("srgb " + std::to_string(viewFormat),
         "graphics: OpenGL back end: a program asks for sRGB texels through a view of format %u, which has no sRGB "
         "form; they go as stored (logged once per view format)\n",
         viewFormat);
    return record->name;
  }
  if (record->srgb) return record->srgb;
  takeError();
  // Same storage, same view class: GL decodes and encodes on the way, the bytes stay as they are.
  gl_.GenTextures(1, &record->srgb);
  gl_.TextureView(record->srgb, record->target, record->name, GL_SRGB8_ALPHA8, 0, record->levels, 0, record->layers);
  if (const hxGlFormat* row = hxGlFormatLookup(viewFormat)) setSwizzle(gl_, record->srgb, row->swizzle);
  const GLenum error = takeError();
  if (error != GL_NO_ERROR) {
    if (record->srgb) gl_.DeleteTextures(1, &record->srgb);
    record->srgb = 0;
    once("srgb refused " + std::to_string(viewFormat),
         "graphics: %s: the driver refused an sRGB view of format %u, error 0x%04x; its texels go as stored (logged "
         "once per view format)\n",
         view->name(), viewFormat, error);
    return record->name;
  }
  return record->srgb;
}

GLuint hxGlExecutor::shaderView(hxGpuShaderResourceView* srv, bool decoded) {
  const hxGpuShaderResourceViewDesc& d = srv->desc();
  const bool cube = d.dimension == hxGpuSrvDimensionTextureCube;
  hxGlView* record =
      view(srv, d.format, cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, d.mostDetailedMip, d.mipLevels, cube ? 6 : 1);
  if (!record) return 0;
  return decoded ? srgbName(record, srv, d.format) : record->name;
}

hxGlAttachment hxGlExecutor::attachment(hxGpuView* target, uint32_t viewFormat, uint32_t mipSlice, uint32_t readOnly) {
  hxGlView* record = static_cast<hxGlView*>(backend(target));
  if (!record) {
    // The storage itself at the mip when it is a 2D texture of the view's form, else a view of
    // the one mip of layer 0.
    const hxGlTexture* storage = take(target->texture(), kAllSubresources);
    if (!storage) return {0, 0, readOnly};
    const hxGlFormat* row = hxGlFormatLookup(viewFormat);
    const bool depth = storage->format->sample != hxGlSample::Color;
    if (storage->target == GL_TEXTURE_2D && row && (depth || row->internalFormat == storage->format->internalFormat)) {
      record = new hxGlView();
      record->name = storage->name;
      record->level = GLint(mipSlice);
      record->target = GL_TEXTURE_2D;
      record->internalFormat = storage->format->internalFormat;
      record->levels = target->texture()->desc().mipLevels;
      record->layers = 1;
      adopt(target, record);
    } else {
      record = view(target, viewFormat, GL_TEXTURE_2D, mipSlice, 1, 1);
    }
  }
  return record ? hxGlAttachment{record->name, record->level, readOnly} : hxGlAttachment{0, 0, readOnly};
}

hxGlAttachment hxGlExecutor::renderTarget(hxGpuRenderTargetView* rtv, bool encoded) {
  const hxGlAttachment plain = attachment(rtv, rtv->desc().format, rtv->desc().mipSlice, 0);
  if (!encoded || !plain.name) return plain;
  // The twin's levels are the record's: the same level attaches.
  return {srgbName(static_cast<hxGlView*>(backend(rtv)), rtv, rtv->desc().format), plain.level, 0};
}

hxGlAttachment hxGlExecutor::depthStencil(hxGpuDepthStencilView* dsv) {
  return attachment(dsv, dsv->desc().format, dsv->desc().mipSlice, dsv->desc().flags);
}

void hxGlExecutor::clearedTarget(hxGpuRenderTargetView* view, const float color[4]) {
  if (!ready()) return;
  hxGpuTexture2D* texture = view->texture();
  const uint32_t subresource = view->desc().mipSlice;
  // Not held before this call: the device has cleared the bytes, which then need no upload.
  const hxGlTexture* record = take(texture, subresource);
  if (!record) return;
  // The device's texel, moved in the view's layout into the storage (a retyped view's bytes are
  // the storage's bytes). Direct3D's clear ignores write masks and scissor, as glClearTexSubImage
  // does.
  uint8_t texel[16];
  if (!hxGpuEncodeColor(view->desc().format, color, texel)) return;
  const hxGlFormat* row = hxGlFormatLookup(view->desc().format);
  if (!row) row = record->format;
  // A clear of another subresource waits no longer; one of this subresource is replaced.
  if (record->clear.pending && record->clear.subresource != subresource) settleClear(record);
  record->clear.pending = false;
  if (!clearThroughFramebuffer(view, texel, row)) {
    // Not bound now: the clear waits for the view's next draw (the engine clears a target just
    // before it binds it), where it joins llvmpipe's queue; a clear of the storage now would stall
    // the calling thread until every queued draw that reads or writes the texture has finished.
    const uint32_t levels = texture->desc().mipLevels, mip = subresource % levels;
    record->clear = {true, view, view->desc().format, subresource, GLint(mip), GLint(subresource / levels),
                     GLsizei(texture->mipWidth(mip)), GLsizei(texture->mipHeight(mip)), row, {}};
    std::memcpy(record->clear.texel, texel, sizeof(texel));
  }
  setBytesStale(texture, subresource, true);
}

void hxGlExecutor::settleClear(const hxGlTexture* record) {
  if (!record || !record->clear.pending) return;
  hxGlTexture::PendingClear& c = record->clear;
  c.pending = false;
  gl_.ClearTexSubImage(record->name, c.mip, 0, 0, c.layer, c.width, c.height, 1, c.row->format, c.row->type, c.texel);
}

void hxGlExecutor::settleTargetClears(const hxGpuPipelineState& state) {
  for (uint32_t i = 0; i < hxGpuRenderTargetSlots; ++i) {
    hxGpuRenderTargetView* view = state.renderTargets[i];
    const hxGlTexture* record = view ? held(view->texture()) : nullptr;
    if (!record || !record->clear.pending) continue;
    hxGlTexture::PendingClear& c = record->clear;
    // Another mip of the texture is drawn: its own clear waits on.
    if (view->desc().mipSlice != c.subresource) continue;
    if (c.view == view && c.viewFormat == view->desc().format && clearThroughFramebuffer(view, c.texel, c.row)) {
      c.pending = false;
    } else {
      settleClear(record);
    }
  }
}

// llvmpipe clears a texture's storage on the calling thread once every queued draw into it has
// finished, so each such clear stalls the frame; a framebuffer clear joins the queue instead.
bool hxGlExecutor::clearThroughFramebuffer(hxGpuRenderTargetView* view, const uint8_t* texel, const hxGlFormat* row) {
  // 8-bit normalised rows only: each stored value is exact as the float GL's clear converts back.
  uint32_t channels = 0;
  switch (row->format) {
    case GL_RED: channels = 1; break;
    case GL_RG: channels = 2; break;
    case GL_RGBA:
    case GL_BGRA: channels = 4; break;
    default: return false;
  }
  if ((row->type != GL_UNSIGNED_BYTE && row->type != GL_BYTE) || row->flags != 0) return false;
  // Through an sRGB attachment GL encodes the clear colour while GL_FRAMEBUFFER_SRGB is on: it is
  // given the linear value that encodes to the stored byte.
  const bool srgb = row->internalFormat == GL_SRGB8_ALPHA8 || row->internalFormat == GL_SRGB8;
  const bool encodes = srgb && gl_.IsEnabled(GL_FRAMEBUFFER_SRGB);
  GLfloat value[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < channels; ++i) {
    const uint8_t stored = texel[row->format == GL_BGRA && i < 3 ? 2 - i : i];
    if (row->type == GL_BYTE) {
      // -128 has no float that GL's conversion gives back.
      if (stored == 0x80) return false;
      value[i] = float(int8_t(stored)) / 127.0f;
    } else if (encodes && i < 3) {
      const float v = float(stored) / 255.0f;
      value[i] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    } else {
      value[i] = float(stored) / 255.0f;
    }
  }
  const hxGlAttachment target = renderTarget(view);
  if (!target.name) return false;
  // Through the bound framebuffer when it holds the view as it is, so the targets stay as they
  // are; else through a framebuffer of the view alone.
  GLuint framebuffer = 0;
  GLint drawBuffer = 0;
  const Applied& a = applied_;
  if (a.valid && a.targetsKnown && a.framebuffer != 0 && a.framebuffer == a.targetFramebuffer) {
    for (uint32_t i = 0; i < hxGpuRenderTargetSlots && !framebuffer; ++i) {
      // A target drawn through its sRGB twin is not the storage this texel is given for.
      if (a.targetViews[i] == view && !((a.targetEncoded >> i) & 1)) {
        framebuffer = a.framebuffer;
        drawBuffer = GLint(i);
      }
    }
  }
  // A view that is not bound is not cleared here (its clear waits for the view's next draw, or
  // goes on its storage): cleared through a framebuffer of its own, later draws sampled stale
  // texels now and then under load (the cause is not pinned down).
  if (!framebuffer) return false;
  // Direct3D's clears ignore the write masks and the scissor; GL's obey them, so they are opened
  // and the draws' record learns it.
  gl_.ColorMaski(GLuint(drawBuffer), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.Disable(GL_SCISSOR_TEST);
  applied_.statesKnown = false;
  appliedStates_.blend.targets[drawBuffer].mask = 0xF;
  appliedStates_.rasterizer.scissor = false;
  gl_.ClearNamedFramebufferfv(framebuffer, GL_COLOR, drawBuffer, value);
  return true;
}

void hxGlExecutor::readBack(hxGpuResource* resource, uint32_t subresource) {
  if (!ready()) return;
  if (const hxGlTexture* record = held(resource)) {
    download(record, static_cast<hxGpuTexture2D*>(resource), subresource);
  }
}

void hxGlExecutor::updated(hxGpuResource* resource, uint32_t subresource, const hxGpuBox* box) {
  if (hxGlBuffer* buffer = heldBuffer(resource)) {
    // Only recorded: the upload waits for the buffer's next use.
    if (onDeviceThread()) markDirty(buffer, static_cast<hxGpuBuffer*>(resource), box ? box->left : 0, box ? box->right : ~0u);
    return;
  }
  if (!ready()) return;
  const hxGlTexture* record = held(resource);
  if (!record) return;
  upload(record, static_cast<hxGpuTexture2D*>(resource), subresource, box);
  // A whole new subresource: the bytes and GL agree again.
  if (!box) setBytesStale(resource, subresource, false);
}

void hxGlExecutor::unmapped(hxGpuResource* resource, uint32_t subresource, uint32_t mapType) {
  if (hxGlBuffer* buffer = heldBuffer(resource)) {
    if (!onDeviceThread() || mapType == hxGpuMapRead) return;
    // A map hands out the whole buffer: all of it may have been written. A discard's old contents
    // may go at once; no-overwrite promised not to touch what draws read, so it keeps them.
    markDirty(buffer, static_cast<hxGpuBuffer*>(resource), 0, ~0u);
    buffer->orphan = buffer->orphan || mapType == hxGpuMapWriteDiscard;
    return;
  }
  if (!ready()) return;
  const hxGlTexture* record = held(resource);
  if (!record || mapType == hxGpuMapRead) return;
  // What the CPU wrote through the map is the subresource now.
  upload(record, static_cast<hxGpuTexture2D*>(resource), subresource, nullptr);
  setBytesStale(resource, subresource, false);
}

void hxGlExecutor::copied(hxGpuResource* dst, hxGpuResource* src) {
  if (!ready()) return;
  if (dst->kind() == hxGpuKindBuffer) {
    copyBuffers(static_cast<hxGpuBuffer*>(dst), static_cast<hxGpuBuffer*>(src));
    return;
  }
  // Textures were copied by the device only when the back end holds neither.
  if (!held(dst) && !held(src)) return;
  copyTextures(static_cast<hxGpuTexture2D*>(dst), static_cast<hxGpuTexture2D*>(src));
}

void hxGlExecutor::copyTextures(hxGpuTexture2D* dst, hxGpuTexture2D* src) {
  const hxGlTexture* from = held(src);
  const hxGpuTexture2D* source = src;  // read only: its clear records stay
  if (dst->desc().usage == hxGpuUsageStaging) {
    // Staging bytes are never stale: what GL holds newer than the source's bytes is read straight
    // into them, the rest copied.
    for (uint32_t s = 0; s < src->subresourceCount(); ++s) {
      if (from && src->bytesStale(s)) {
        download(from, src, s, dst->subresourceData(s));
      } else {
        std::memcpy(dst->subresourceData(s), source->subresourceData(s), dst->subresourceSize(s));
      }
    }
    return;
  }
  const hxGlTexture* to = from ? take(dst, kNoSubresources) : held(dst);
  const bool oneClass = from && to &&
                        (from->format->internalFormat == to->format->internalFormat ||
                         (from->format->viewClass != 0 && from->format->viewClass == to->format->viewClass));
  if (oneClass) {
    settleClear(from);
    settleClear(to);
    const hxGpuTexture2DDesc& d = src->desc();
    for (uint32_t mip = 0; mip < d.mipLevels; ++mip) {
      gl_.CopyImageSubData(from->name, from->target, GLint(mip), 0, 0, 0, to->name, to->target, GLint(mip), 0, 0, 0,
                           GLsizei(src->mipWidth(mip)), GLsizei(src->mipHeight(mip)), GLsizei(d.arraySize));
    }
    for (uint32_t s = 0; s < dst->subresourceCount(); ++s) setBytesStale(dst, s, true);
    return;
  }
  // Through the bytes: the source's current bytes (read back where GL's are newer) into the
  // destination's, and into GL. GL copies between a depth storage and a colour one of a family
  // only this way.
  if (from && to && copiesThroughBytes_.insert({src, dst}).second) {
    hxGpuLog("graphics: %s into %s: a depth and a colour storage of one family are copied through a read-back "
             "(logged once)\n",
             src->name(), dst->name());
  }
  for (uint32_t s = 0; from && s < src->subresourceCount(); ++s) {
    if (src->bytesStale(s)) download(from, src, s);
  }
  std::memcpy(dst->data(), source->data(), dst->dataSize());
  if (!to) return;
  for (uint32_t s = 0; s < dst->subresourceCount(); ++s) {
    upload(to, dst, s, nullptr);
    setBytesStale(dst, s, false);
  }
}
