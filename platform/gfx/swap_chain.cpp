// The display chain (display device -> adapter -> factory), swap chains and presenting through
// the registered presenter.
#include "platform/os/clock.h"
#include "platform/gfx/internal.h"

namespace {

hxGpuPresenter gPresenter;
hxGpuFullscreenSwitch gFullscreenSwitch;

constexpr uint32_t kMaxBufferCount = 16;
constexpr uint32_t kMaxSize = 16384;

bool bufferFormatAllowed(uint32_t format) {
  hxGpuFormatClass cls = hxGpuFormatClassOf(format);
  return hxGpuFormatBytes(format) > 0 && cls != hxGpuFormatClass::Typeless && cls != hxGpuFormatClass::Depth &&
         cls != hxGpuFormatClass::Block;
}

// 8-bit RGBA and BGRA: what a window can show.
bool showable(uint32_t format) {
  switch (format) {
    case hxGpuFormatR8G8B8A8Unorm:
    case hxGpuFormatR8G8B8A8UnormSrgb:
    case hxGpuFormatB8G8R8A8Unorm:
    case hxGpuFormatB8G8R8X8Unorm:
    case hxGpuFormatB8G8R8A8UnormSrgb:
      return true;
    default:
      return false;
  }
}

// The back buffer takes the back end of its maker (the device, or the chain on a resize).
hxGpuTexture2D* makeBackBuffer(const hxGpuSwapChainDesc& desc, const hxGpuObject* maker) {
  hxGpuTexture2DDesc t = {};
  t.width = desc.bufferDesc.width;
  t.height = desc.bufferDesc.height;
  t.mipLevels = 1;
  t.arraySize = 1;
  t.format = desc.bufferDesc.format;
  t.sample = {1, 0};
  t.usage = hxGpuUsageDefault;
  t.bindFlags = hxGpuBindRenderTarget;
  if (desc.bufferUsage & hxGpuDisplayUsageShaderInput) t.bindFlags |= hxGpuBindShaderResource;
  return hxGpuBuilder::adopt(hxGpuBuilder::texture(t), maker);
}

}  // namespace

void hxGpuSetPresenter(hxGpuPresenter presenter) { __atomic_store_n(&gPresenter, presenter, __ATOMIC_RELEASE); }
void hxGpuSetFullscreenSwitch(hxGpuFullscreenSwitch function) {
  __atomic_store_n(&gFullscreenSwitch, function, __ATOMIC_RELEASE);
}

hxGpuResult hxGpuDevice::queryDisplayDevice(hxGpuDisplayDevice** out) {
  if (!out) return hxGpuErrorInvalidArg;
  *out = hxGpuBuilder::displayDevice(this);
  return hxGpuOk;
}

hxGpuDisplayDevice::hxGpuDisplayDevice(hxGpuDevice* device) : hxGpuObject(hxGpuKindDisplayDevice), device_(device) {
  device_->addRef();
}

hxGpuDisplayDevice::~hxGpuDisplayDevice() { device_->release(); }

hxGpuResult hxGpuDisplayDevice::getParent(hxGpuAdapter** out) {
  if (!out) return hxGpuErrorInvalidArg;
  *out = hxGpuBuilder::adapter();
  return hxGpuOk;
}

hxGpuAdapter::hxGpuAdapter() : hxGpuObject(hxGpuKindAdapter) {}

hxGpuResult hxGpuAdapter::getParent(hxGpuFactory** out) {
  if (!out) return hxGpuErrorInvalidArg;
  *out = hxGpuBuilder::factory();
  return hxGpuOk;
}

hxGpuFactory::hxGpuFactory() : hxGpuObject(hxGpuKindFactory) {}

hxGpuResult hxGpuFactory::createSwapChain(hxGpuDevice* device, const hxGpuSwapChainDesc* desc, hxGpuSwapChain** out) {
  hxGpuResult refused;
  if (hxGpuCreationRefused(out, device && desc, hxGpuFaultCreateSwapChain, &refused)) return refused;
  const hxGpuSwapChainDesc& d = *desc;
  bool ok = d.bufferDesc.width >= 1 && d.bufferDesc.width <= kMaxSize && d.bufferDesc.height >= 1 &&
            d.bufferDesc.height <= kMaxSize && bufferFormatAllowed(d.bufferDesc.format) && d.bufferCount >= 1 &&
            d.bufferCount <= kMaxBufferCount && d.sampleDesc.count == 1 && d.sampleDesc.quality == 0 &&
            d.swapEffect <= hxGpuSwapEffectSequential;
  if (!ok) return hxGpuRefuse(out, hxGpuErrorInvalidArg);
  hxGpuTexture2D* buffer = makeBackBuffer(d, device);
  if (!buffer) return hxGpuRefuse(out, hxGpuErrorOutOfMemory);
  *out = hxGpuBuilder::adopt(hxGpuBuilder::swapChain(d, buffer), device);
  return hxGpuOk;
}

hxGpuSwapChain::hxGpuSwapChain(const hxGpuSwapChainDesc& desc) : hxGpuObject(hxGpuKindSwapChain), desc_(desc) {}

hxGpuSwapChain::~hxGpuSwapChain() {
  if (buffer_) buffer_->release();
}

hxGpuResult hxGpuSwapChain::getBuffer(uint32_t index, hxGpuTexture2D** out) {
  if (!out) return hxGpuErrorInvalidArg;
  if (index != 0) return hxGpuRefuse(out, hxGpuErrorInvalidCall);
  buffer_->addRef();
  *out = buffer_;
  return hxGpuOk;
}

hxGpuResult hxGpuSwapChain::resizeBuffers(uint32_t bufferCount, uint32_t width, uint32_t height, uint32_t format,
                                          uint32_t flags) {
  hxGpuSwapChainDesc d = desc_;
  if (bufferCount) d.bufferCount = bufferCount;
  if (width) d.bufferDesc.width = width;
  if (height) d.bufferDesc.height = height;
  if (format) d.bufferDesc.format = format;
  d.flags = flags;
  if (d.bufferCount > kMaxBufferCount || d.bufferDesc.width > kMaxSize || d.bufferDesc.height > kMaxSize ||
      !bufferFormatAllowed(d.bufferDesc.format)) {
    return hxGpuErrorInvalidArg;
  }
  hxGpuTexture2D* buffer = makeBackBuffer(d, this);
  if (!buffer) return hxGpuErrorOutOfMemory;
  // Whoever still holds the old buffer (a bound view) keeps it alive.
  buffer_->release();
  buffer_ = buffer;
  desc_ = d;
  if (hxGpuExecutor* executor = hxGpuEnter(this)) executor->resized(this);
  return hxGpuOk;
}

hxGpuResult hxGpuSwapChain::setFullscreenState(bool fullscreen, void* output) {
  (void)output;
  hxGpuFullscreenSwitch change = __atomic_load_n(&gFullscreenSwitch, __ATOMIC_ACQUIRE);
  const bool changed = !change || !desc_.outputWindow || change(desc_.outputWindow, fullscreen);
  if (fullscreen && !changed) return hxGpuErrorNotCurrentlyAvailable;
  fullscreen_ = fullscreen;
  return hxGpuOk;
}

// With a sync interval the frame waits for the next vertical blank of a 60 Hz display, counted
// from the previous present, so a window never spins faster than the display refreshes. The
// thread sleeps through the wait rather than polling the clock.
void hxGpuSwapChain::waitForVerticalBlank(uint32_t syncInterval) {
  const uint64_t period = hxOsQueryFrequency() / 60u * syncInterval;
  const uint64_t now = hxOsQueryCounter();
  if (lastPresent_ != 0 && now - lastPresent_ < period) {
    const uint64_t due = lastPresent_ + period;
    hxOsSleepUntil(due);
    lastPresent_ = due;
  } else {
    lastPresent_ = now;
  }
}

hxGpuResult hxGpuSwapChain::present(uint32_t syncInterval, uint32_t flags) {
  (void)flags;
  ++presentCount_;
  hxGpuResult injected;
  if (hxGpuShouldFail(hxGpuFaultPresent, &injected)) return injected;
  hxGpuPresenter presenter = __atomic_load_n(&gPresenter, __ATOMIC_ACQUIRE);
  const hxGpuTexture2DDesc& b = buffer_->desc();
  hxGpuExecutor* executor = hxGpuEnter(this);
  // A back buffer that nothing has drawn, cleared or written since it was made (the frame after
  // a resize replays no commands into the new one) would show as a black frame: the window
  // keeps the picture it has. Only a back end tells a buffer cleared to zeros from an untouched
  // one (it holds every texture it has written).
  const bool untouched =
      executor && !hxGpuExecutor::backend(buffer_) && hxGpuExecutor::zeroedUnwritten(buffer_, 0);
  bool shown = true;
  if (presenter && desc_.outputWindow && showable(b.format)) {
    if (syncInterval > 0) waitForVerticalBlank(syncInterval > 4 ? 4 : syncInterval);
    if (!untouched && (!executor || !executor->shownInWindow(this))) {
      if (executor && buffer_->bytesStale(0)) executor->readBack(buffer_, 0);
      // Read only, and only during the call: the record of its last clear stays, and the next
      // frame's clears wait for the next present.
      const uint8_t* bytes = hxGpuBuilder::bytesForRead(buffer_);
      shown = presenter(desc_.outputWindow, bytes, b.width, b.height, buffer_->subresourceRowPitch(0), b.format,
                        hxGpuBuilder::contentStamp(buffer_));
    }
  }
  if (executor) executor->presented(this);
  return shown ? hxGpuOk : hxGpuStatusOccluded;
}
