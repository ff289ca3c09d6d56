// hxsample <package folder>: writes the sample package (engine/ and action/) into the folder.
// Exit code 0 when written, 2 when the folder holds content not made by hxsample (kept as it
// is), 1 on any other failure. hxsample --list: prints the listing of every file of the package
// that tools/sample/README.md holds (tools/sample-readme.sh writes it there).
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/sample/generator.h"
#include "tools/sample/sample_listing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: hxsample <package folder>\n       hxsample --list\n");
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
  const int code = hxSampleGenerate(argv[1], hxSampleManifest(), &message);
  if (!message.empty()) std::fprintf(code == hxSampleExitOk ? stdout : stderr, "%s", message.c_str());
  return code;
}
