// The back end's selection and fall-back, its loader, its debug log and its thread rules.
#include "tests/platform/gl/gl_fixture.h"

#include <thread>

namespace {

// Both texts are compared by prefix and suffix. sizeof counts the closing NUL, so every use below
// subtracts 1 to get the visible length.
const char kFallBackStart[] = "graphics: no OpenGL 4.5 core context (";
const char kFallBackEnd[] = "); the window shows no picture\n";

// One row of the selection table. The driver goes to createDevice, and expectGl chooses between
// the GL checks and the fall-back checks.
struct SelectionCase {
  const char* name;
  const char* driver;
  // When set, one back-end creation fault is armed before the device is made.
  bool injectFault;
  const char* backendVariable;  // HX_GFX_BACKEND, or null to leave it unset
  bool expectGl;
  const char* expectReason;  // in the fall-back line; null: any
};

// Cases print by name.
void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class GlSelection : public GlTest, public ::testing::WithParamInterface<SelectionCase> {
 protected:
  // The variable is process-wide, so it is cleared here and does not carry into later tests.
  void TearDown() override {
    unsetenv("HX_GFX_BACKEND");
    GlTest::TearDown();
  }
};

TEST_P(GlSelection, GivesTheBackEndOrOneFallBackLine) {
  const SelectionCase& c = GetParam();
  if (c.injectFault) hxGpuInjectFault(hxGpuFaultCreateBackend, 1);
  if (c.backendVariable) setenv("HX_GFX_BACKEND", c.backendVariable, 1);
  createDevice(c.driver);
  ASSERT_NE(device, nullptr);
  const std::string name = device->backendName();
  if (c.expectGl) {
    // A machine without a GL 4.5 context skips the test, unless HX_PIXELS_REQUIRED makes it a hard
    // failure.
    if (!gl()) {
      if (pixelsRequired()) FAIL() << "HX_PIXELS_REQUIRED=1 but the device has no GL: " << log();
      GTEST_SKIP() << "no OpenGL 4.5 core context on this machine: " << log();
    }
    EXPECT_EQ(name.rfind("OpenGL 4.", 0), 0u) << name;
    // "OpenGL 4.5 ()" has 13 characters, so a name of 14 or more puts something between the
    // parentheses.
    EXPECT_GT(name.size(), std::string("OpenGL 4.5 ()").size()) << "the renderer is named: " << name;
    EXPECT_EQ(name.back(), ')') << name;
    // Exactly one back-end line, matched with its newline, and no fall-back line in the same log.
    EXPECT_EQ(linesWith("graphics: back end " + name + "\n").size(), 1u) << log();
    EXPECT_TRUE(linesWith(kFallBackStart).empty()) << log();
    return;
  }
  EXPECT_EQ(name, "stand-in");
  EXPECT_EQ(gl(), nullptr);
  // When the user chooses the back end, the log holds one line naming the variable, and no
  // fall-back line.
  if (c.backendVariable) {
    EXPECT_EQ(lines().size(), 1u) << log();
    EXPECT_EQ(linesWith("HX_GFX_BACKEND=stand-in").size(), 1u) << log();
    return;
  }
  const std::vector<std::string> all = lines();
  ASSERT_EQ(all.size(), 1u) << log();
  const std::string& line = all[0];
  ASSERT_EQ(line.rfind(kFallBackStart, 0), 0u) << line;
  // The line must exceed both parts by two characters, counting the NULs. This keeps the
  // subtraction below from underflowing.
  ASSERT_GE(line.size(), sizeof(kFallBackStart) + sizeof(kFallBackEnd));
  EXPECT_EQ(line.substr(line.size() - (sizeof(kFallBackEnd) - 1)), kFallBackEnd) << line;
  // The text between the two parts. For example, "...context (failure injected); the window..."
  // yields "failure injected".
  const std::string reason =
      line.substr(sizeof(kFallBackStart) - 1, line.size() - (sizeof(kFallBackStart) - 1) - (sizeof(kFallBackEnd) - 1));
  EXPECT_FALSE(reason.empty()) << line;
  if (c.expectReason) {
    EXPECT_EQ(reason, c.expectReason);
  }
  // The stand-in still does the device's work.
  hxGpuSwapChain* chain = swapChain(2, 2, hxGpuFormatR8G8B8A8Unorm);
  const float red[4] = {1, 0, 0, 1};
  context->clearRenderTargetView(backBufferView(chain), red);
  EXPECT_EQ(chain->present(0, 0), hxGpuOk);
  EXPECT_EQ(presented.bytes, standInClear(hxGpuFormatR8G8B8A8Unorm, 2, 2, red));
}

// The lambda names each instance after its case, so filters and reports read, for example,
// "Drivers/GlSelection.InjectedFailure".
INSTANTIATE_TEST_SUITE_P(
    Drivers, GlSelection,
    ::testing::Values(SelectionCase{"OffscreenHasGl", "offscreen", false, nullptr, true, nullptr},
                      SelectionCase{"DummyHasNoGl", "dummy", false, nullptr, false, nullptr},
                      SelectionCase{"InjectedFailure", "offscreen", true, nullptr, false, "failure injected"},
                      SelectionCase{"TurnedOffByTheUser", "offscreen", false, "stand-in", false, nullptr}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

void APIENTRY noFunction() {}

// The one name that lookupAllBut refuses. Null means that every name resolves.
const char* gMissing;
void* lookupAllBut(const char* name) {
  // Any other name gets the address of the empty noFunction. The result is non-null, which is all
  // the loader can check.
  return gMissing && std::strcmp(name, gMissing) == 0 ? nullptr : reinterpret_cast<void*>(&noFunction);
}

TEST(GlFunctions, RefusesATableMissingAnyName) {
  // The first, a middle and the last name of the list, and none.
  for (const char* missing : {"glGetError", "glClearTexSubImage", "glGetTextureSubImage", (const char*)nullptr}) {
    SCOPED_TRACE(missing ? missing : "none missing");
    gMissing = missing;
    hxGlFunctions table;
    // Zeroing the table means an entry the loader did not fill stays null.
    std::memset(&table, 0, sizeof(table));
    // The value starts non-null, so the test proves the loader writes null on success and the
    // missing name on failure.
    const char* named = "not set";
    const bool loaded = hxGlLoadFunctions(&table, lookupAllBut, &named);
    EXPECT_EQ(loaded, missing == nullptr);
    if (missing) {
      ASSERT_NE(named, nullptr);
      EXPECT_STREQ(named, missing);
    } else {
      EXPECT_EQ(named, nullptr);
      // GetTextureSubImage is the last name of the list, so a non-null value shows the loader
      // reached the end.
      EXPECT_NE(table.GetTextureSubImage, nullptr);
    }
  }
  // The global is reset so that no later use sees a refused name.
  gMissing = nullptr;
}

// ---------------------------------------------------------------------------------------------

TEST_F(GlTest, DebugMessagesAreLoggedEightTimesEachThenCountedAtClose) {
  allowHighSeverity = true;
  HX_GL_DEVICE();
  // A bad enum through the loader's own table: an error of high severity each time.
  for (int i = 0; i < 12; ++i) gl()->functions().Enable(0xFFFF);
  // The count line is written only at close, so the device must be closed before the log is read.
  closeDevice();
  const std::vector<std::string> errors = linesWith("(high): ");
  // Twelve identical errors yield only eight logged lines, and all of them are the same text.
  ASSERT_EQ(errors.size(), 8u) << log();
  for (const std::string& e : errors) {
    EXPECT_EQ(e, errors[0]);
    EXPECT_EQ(e.rfind("graphics: GL error ", 0), 0u) << e;
  }
  // "graphics: GL error <id> (high): ..." and, at close, the same id with its count.
  const std::string id = errors[0].substr(0, errors[0].find(" (high)"));
  EXPECT_EQ(linesWith(id + " (high) came 12 times; the first 8 were logged\n").size(), 1u) << log();
}

TEST_F(GlTest, QuietDebugMessagesOnlyWhenAsked) {
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "HX_GFX_DEBUG=1" : "HX_GFX_DEBUG unset");
    // The variable is read when the device is made. It is cleared right afterwards, yet the
    // verbose results below still hold.
    if (verbose) setenv("HX_GFX_DEBUG", "1", 1);
    HX_GL_DEVICE();
    unsetenv("HX_GFX_DEBUG");
    // The function is taken from SDL directly, not from the back end's table, so the messages
    // enter the driver's debug stream as the driver's own.
    auto insert = reinterpret_cast<PFNGLDEBUGMESSAGEINSERTPROC>(SDL_GL_GetProcAddress("glDebugMessageInsert"));
    ASSERT_NE(insert, nullptr);
    insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 71, GL_DEBUG_SEVERITY_LOW, -1, "a low one");
    insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 72, GL_DEBUG_SEVERITY_NOTIFICATION, -1, "a note");
    insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 73, GL_DEBUG_SEVERITY_MEDIUM, -1, "a medium one");
    // Mesa's note on every draw that a pipeline breaks strict OpenGL ES rules: not a fault here.
    insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PORTABILITY, 74, GL_DEBUG_SEVERITY_MEDIUM, -1, "not ES");
    closeDevice();
    EXPECT_EQ(linesWith("graphics: GL message 71 (low): a low one\n").size(), verbose ? 1u : 0u) << log();
    EXPECT_EQ(linesWith("graphics: GL message 72 (notification): a note\n").size(), verbose ? 1u : 0u) << log();
    // Medium messages are logged in both runs. Low, notification and portability messages are
    // logged only with HX_GFX_DEBUG=1.
    EXPECT_EQ(linesWith("graphics: GL message 73 (medium): a medium one\n").size(), 1u) << log();
    EXPECT_EQ(linesWith("graphics: GL portability 74 (medium): not ES\n").size(), verbose ? 1u : 0u) << log();
    // Clearing the log keeps the second run from counting the first run's lines.
    clearLog();
  }
}

// ---------------------------------------------------------------------------------------------

const float kFirst[4] = {0.25f, 0.5f, 0.75f, 1.0f};
const float kSecond[4] = {1.0f, 0.0f, 0.5f, 1.0f};
const float kThird[4] = {0.0f, 1.0f, 0.0f, 0.5f};

TEST_F(GlTest, ACallFromAnotherThreadIsCountedLoggedOnceAndNotExecuted) {
  HX_GL_DEVICE();
  hxGpuSwapChain* chain = swapChain(8, 4, hxGpuFormatR8G8B8A8Unorm);
  hxGpuRenderTargetView* view = backBufferView(chain);
  context->clearRenderTargetView(view, kFirst);
  // Both clears come from a thread that is not the device's thread.
  std::thread other([&] {
    context->clearRenderTargetView(view, kSecond);
    context->clearRenderTargetView(view, kThird);
  });
  other.join();
  // Both calls are counted, but only one log line is written for them.
  EXPECT_EQ(gl()->foreignCalls(), 2u);
  EXPECT_EQ(linesWith("not executed by the OpenGL back end").size(), 1u) << log();
  // The stand-in did its own work on the bytes; GL kept the first clear, which the present shows.
  EXPECT_EQ(bytesOf(chain->backBuffer()), standInClear(hxGpuFormatR8G8B8A8Unorm, 8, 4, kThird));
  EXPECT_EQ(chain->present(0, 0), hxGpuOk);
  EXPECT_EQ(presented.bytes, standInClear(hxGpuFormatR8G8B8A8Unorm, 8, 4, kFirst));
}

TEST_F(GlTest, ItsContextIsCurrentAgainAfterThePresenterMadeAnotherOneCurrent) {
  HX_GL_DEVICE();
  // A hidden 1 by 1 window only to own a second GL context.
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  // The device's context is taken as current here, right after it is made.
  SDL_GLContext own = SDL_GL_GetCurrentContext();
  SDL_GLContext another = SDL_GL_CreateContext(window);
  ASSERT_NE(another, nullptr) << SDL_GetError();
  // This runs inside present and leaves the other context current.
  duringPresent = [&] { SDL_GL_MakeCurrent(window, another); };
  hxGpuSwapChain* chain = swapChain(5, 3, hxGpuFormatB8G8R8A8Unorm);
  hxGpuRenderTargetView* view = backBufferView(chain);
  context->clearRenderTargetView(view, kFirst);
  EXPECT_EQ(chain->present(0, 0), hxGpuOk);
  EXPECT_EQ(presented.bytes, standInClear(hxGpuFormatB8G8R8A8Unorm, 5, 3, kFirst));
  // After the present, the device's own context is current again, even though the hook switched
  // it.
  EXPECT_EQ(SDL_GL_GetCurrentContext(), own) << "made current again after the present";
  // A second clear and present show that the restored context still works.
  context->clearRenderTargetView(view, kSecond);
  EXPECT_EQ(chain->present(0, 0), hxGpuOk);
  EXPECT_EQ(presented.bytes, standInClear(hxGpuFormatB8G8R8A8Unorm, 5, 3, kSecond));
  EXPECT_EQ(presented.count, 2u);
  // The test made the context and the window, so it deletes them itself.
  SDL_GL_DeleteContext(another);
  SDL_DestroyWindow(window);
}

}  // namespace
