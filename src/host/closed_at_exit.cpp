/*
 * Keeps one list of serial lines for the whole process; close_all() closes what is on it and
 * leaves the entries there.
 */
#include "host/closed_at_exit.h"

#include <algorithm>
#include <vector>

namespace host {

namespace {

std::vector<pc::SerialLine*>& listed() {
  // Built on first use, whichever caller comes first.
  static std::vector<pc::SerialLine*> lines;
  return lines;
}

}  // namespace

ClosedAtExit::ClosedAtExit(pc::SerialLine& line) : line_(line) { listed().push_back(&line_); }

ClosedAtExit::~ClosedAtExit() {
  auto& lines = listed();
  lines.erase(std::remove(lines.begin(), lines.end(), &line_), lines.end());
}

void ClosedAtExit::close_all() {
  for (pc::SerialLine* line : listed()) line->close();
}

}  // namespace host
