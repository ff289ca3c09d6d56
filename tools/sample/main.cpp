// hxsample <package folder>: writes the sample package (engine/ and action/) into the folder.
// Exit code 0 when written, 2 when the folder holds content not made by hxsample (kept as it
// is), 1 on any other failure.
#include <cstdio>
#include <string>

#include "tools/sample/generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hxsample <package folder>\n");
    return hxSampleExitFailed;
  }
  std::string message;
  const int code = hxSampleGenerate(argv[1], hxSampleManifest(), &message);
  if (!message.empty()) std::fprintf(code == hxSampleExitOk ? stdout : stderr, "%s", message.c_str());
  return code;
}
