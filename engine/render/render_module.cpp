/*
 * Registers the renderer as the engine module named render. Start-up forwards device log messages
 * to the engine log, starts the graphics engine from three memory regions, installs the window's
 * presenter and fullscreen switch, and publishes the engine in the systems record. Shutdown
 * reverses these steps.
 */
#include "engine/render/render_module.h"

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/render/gfx_engine.h"
#include "platform/gfx/gpu.h"
#include "platform/window/window.h"

namespace {

void forwardDeviceMessage(void*, const char* message) { hxLogStub("%s", message); }

bool startup(const hxEngineModuleContext* context) {
  // From the device's creation on (a back end's choice is logged there) until shutdown.
  hxGpuSetLog(forwardDeviceMessage, nullptr);
  // The module context's system pointer is the graphics engine object that this module starts.
  auto* gfx = static_cast<hxGfxEngine*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  const hxMemoryRegion* regions = context->regions;
  if (!gfx->init(systems->jobSystem, systems->fileSystem, regions[0].base, regions[0].size, regions[1].base,
                 regions[1].size, regions[2].base, regions[2].size, context->rendererMode)) {
    // A failed init clears the log hook again, so no forwarder is left installed.
    hxGpuSetLog(nullptr, nullptr);
    return false;
  }
  hxGpuSetPresenter(hxWndPresentPixels);
  hxGpuSetFullscreenSwitch(hxWndSetFullscreen);
  systems->gfxEngine = gfx;
  return true;
}

void shutdown(const hxEngineModuleContext* context) {
  // The engine is shut down before the device hooks are cleared and the pointer is reset.
  context->systems->gfxEngine->shutdown();
  hxGpuSetLog(nullptr, nullptr);
  hxGpuSetPresenter(nullptr);
  hxGpuSetFullscreenSwitch(nullptr);
  context->systems->gfxEngine = nullptr;
}

}  // namespace

const hxEngineModule hxRenderModule = {"render", startup, shutdown, nullptr, nullptr, nullptr};
