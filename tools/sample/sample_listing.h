// The listing of every file of the package, made from the manifest's rows: the files grouped by
// the folder they lie in, each group saying what its files are, and each file (files sharing a
// loader, writer and content rule on one line) with its content, what loads it and what writes
// it. tools/sample/README.md holds it between its two marker lines; `hxsample --list` prints it
// and tools/sample-readme.sh writes it there.
#pragma once
#include <string>
#include <vector>

#include "tools/sample/generator.h"

// The marker lines around the listing in the README.
constexpr const char* hxSampleListingBegin = "<!-- hxsample --list: begin -->";
constexpr const char* hxSampleListingEnd = "<!-- hxsample --list: end -->";

// The listing of rows (Markdown, lines of at most 100 characters but for a path longer than
// that). False with *fault when hxSampleCheckRows refuses the rows (with its reason) or a row lies
// in no folder the listing describes (naming the row).
bool hxSampleListing(const std::vector<hxSampleRow>& rows, std::string* listing, std::string* fault);
