// FontManager: text batches drawn with the engine's bitmap font. A batch handle reaches scripts
// as a number whose 64 bits are the handle (count << 32 | start) and comes back unconverted, so
// tiny subnormal handles survive; render's own range check refuses one past the buffer. A text
// that is neither a string nor a number draws and measures nothing (0, 0, logged). A null font
// manager, or a null render layer, gives the fallbacks, logged.
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "engine/ui/font_manager.h"

namespace {

constexpr const char* kClass = "FontManager";

hxFontManager* fontsOf(hxScriptUserData self, const char* function) {
  return hxScriptNativeObject<hxFontManager>(self, kClass, function, "a font manager");
}

void beginAdd(hxScriptUserData self) {
  if (hxFontManager* fonts = fontsOf(self, "beginAdd")) hxFontManager::beginAdd(fonts);
}

hxScriptHandle64 endAdd(hxScriptUserData self) {
  hxFontManager* fonts = fontsOf(self, "endAdd");
  return {fonts ? hxFontManager::endAdd(fonts) : 0};
}

int pushSize(lua_State* L, hxUIPoint size) {
  lua_pushnumber(L, size.x);
  lua_pushnumber(L, size.y);
  return 2;
}

int addText(lua_State* L, hxScriptUserData self, const char* text, const Vector3* position, float scale, int32_t red,
            int32_t green, int32_t blue, int32_t alpha, int32_t alignment) {
  hxFontManager* fonts = fontsOf(self, "addText");
  hxUIPoint size = {0.0f, 0.0f};
  if (fonts && !text) hxLogStub("script: FontManager.addText without a text\n");
  if (fonts && text) {
    constexpr float kByte = 0.003921569f;
    const float colour[4] = {float(red) * kByte, float(green) * kByte, float(blue) * kByte, float(alpha) * kByte};
    hxFontManager::addText(fonts, text, position->x, position->y, position->z, scale, colour, alignment, &size);
  }
  return pushSize(L, size);
}

void render(hxScriptUserData self, hxGfxRenderLayer* layer, hxScriptHandle64 handle, bool flag) {
  hxFontManager* fonts = fontsOf(self, "render");
  if (!fonts) return;
  if (!layer) {
    hxLogStub("script: FontManager.render without a render layer\n");
    return;
  }
  hxFontManager::render(fonts, layer, handle.bits, flag ? 1u : 0u);
}

int queryTextDrawSize(lua_State* L, hxScriptUserData self, const char* text, float scale) {
  const hxFontManager* fonts = fontsOf(self, "queryTextDrawSize");
  hxUIPoint size = {0.0f, 0.0f};
  if (fonts && !text) hxLogStub("script: FontManager.queryTextDrawSize without a text\n");
  if (fonts && text) hxFontManager::queryTextDrawSize(fonts, &size, text, scale);
  return pushSize(L, size);
}

const hxScriptConstant kConstants[] = {
    hxScriptConstantInt("AlignmentLeft", AlignmentLeft),
    hxScriptConstantInt("AlignmentRight", AlignmentRight),
    hxScriptConstantInt("AlignmentCenter", AlignmentCenter),
};
const hxScriptFunction kFunctions[] = {
    {"beginAdd", hxScriptFn<beginAdd>},
    {"endAdd", hxScriptFn<endAdd>},
    {"addText", hxScriptFn<addText>},
    {"render", hxScriptFn<render>},
    {"queryTextDrawSize", hxScriptFn<queryTextDrawSize>},
};
const hxScriptClassDesc kFonts = hxScriptClassOf(kClass, kFunctions, kConstants, hxScriptClassDesc::ConstantsFirst);

const hxScriptFallback kFallbacks[] = {
    {"beginAdd", "none"}, {"endAdd", "0"}, {"addText", "0,0"}, {"render", "none"}, {"queryTextDrawSize", "0,0"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptFontManagerFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindFontManagerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kFonts);
}
