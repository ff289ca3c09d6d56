// hxsample <package folder>: writes the sample package (engine/ and action/) into the folder, or
// keeps the package there when this build of hxsample made it and it is whole, saying which in one
// line (an empty folder there holds nothing to keep: the package is written). Exit code 0 when
// written or kept, 2 when the folder holds content not made by hxsample (kept as it is: a user's
// package), 1 on any other failure, a file where the folder goes included. hxsample --list: prints
// the listing of every file of the package that tools/sample/README.md holds
// (tools/sample-readme.sh writes it there), or refuses the manifest as a write would. hxsample
// --help: prints the usage. Any other argument starting with '-' is an option hxsample does not
// know: refused with the usage and exit code 1, never taken for a folder (the set-up scripts start
// the game on a user's package when they see 2, so a mistyped option must not answer 2).
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/folders.h"
#include "tools/sample/generator.h"
#include "tools/sample/sample_listing.h"

namespace {
constexpr const char kUsage[] =
    "usage: hxsample <package folder>\n"
    "       hxsample --list\n"
    "       hxsample --help\n";
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return hxSampleExitOk;
  }
  if (argc != 2 || (argv[1][0] == '-' && std::strcmp(argv[1], "--list") != 0)) {
    if (argc == 2) std::fprintf(stderr, "hxsample: unknown option %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return hxSampleExitFailed;
  }
  std::string message;
  if (std::strcmp(argv[1], "--list") == 0) {
    std::string listing;
    if (!hxSampleListing(hxSampleManifest(), &listing, &message)) {
      std::fprintf(stderr, "%s", message.c_str());
      return hxSampleExitFailed;
    }
    std::fputs(listing.c_str(), stdout);
    return hxSampleExitOk;
  }
  char program[4096];
  const uint32_t length = hxOsGetExecutablePath(program, sizeof(program));
  const std::string generator = hxSampleGeneratorIdentity(std::string(program, length), hxSampleManifest());
  const int code = hxSampleRefresh(argv[1], hxSampleManifest(), generator, &message);
  if (!message.empty()) std::fprintf(code == hxSampleExitOk ? stdout : stderr, "%s", message.c_str());
  return code;
}
