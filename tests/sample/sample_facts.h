// A manifest row whose scene facts one case of a refusal table breaks: a row's facts are a plain
// function, so the changed facts are the row's own facts with the case's change applied, held
// here until the next case sets its own. One changed row at a time.
#pragma once
#include "tools/sample/generator.h"

namespace sampleFactsDetail {
inline hxSampleFacts (*original)() = nullptr;
inline void (*change)(hxSampleFacts*) = nullptr;
inline hxSampleFacts changed() {
  hxSampleFacts facts = original();
  change(&facts);
  return facts;
}
}  // namespace sampleFactsDetail

// Makes row's facts its own facts changed by change; false (leaving the row) when it has none.
inline bool sampleChangeFacts(hxSampleRow* row, void (*change)(hxSampleFacts*)) {
  if (!row->facts) return false;
  sampleFactsDetail::original = row->facts;
  sampleFactsDetail::change = change;
  row->facts = sampleFactsDetail::changed;
  return true;
}
