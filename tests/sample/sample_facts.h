// A manifest row whose scene facts one case of a refusal table breaks: the changed facts are the
// row's own facts with the case's change applied.
#pragma once
#include <vector>

#include "tools/sample/generator.h"

// Makes row's facts its own facts changed by change; false (leaving the row) when it has none.
inline bool sampleChangeFacts(hxSampleRow* row, void (*change)(hxSampleFacts*)) {
  if (!row->facts) return false;
  row->facts = [original = row->facts, change] {
    hxSampleFacts facts = original();
    change(&facts);
    return facts;
  };
  return true;
}

// The manifest's rows for a table of cases that each break or drop some of them and check the
// refusal, once the caller has seen the whole manifest pass the check. A row's own fault reads
// the records in use, never the other rows, so that check has seen every one of them empty and
// each case would find them so again: the copies go without them, as each would draw every
// screen atlas again (most of a check's work).
inline std::vector<hxSampleRow> sampleRowsOwnFaultsSeen() {
  std::vector<hxSampleRow> rows = hxSampleManifest();
  for (hxSampleRow& row : rows) row.fault = nullptr;
  return rows;
}
