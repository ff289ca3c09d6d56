// A script host that binds the value classes, for the binding tests.
#pragma once
#include "engine/scriptbind/scriptbind_module.h"
#include "tests/script/script_host.h"

class BindingHostTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    hxScriptBindModule.registerScriptBinders(&host);
    ScriptHostTest::SetUp();
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    hxScriptEngine::valueClassInstaller = nullptr;
    hxScriptEngine::engineClassInstaller = nullptr;
  }
};
