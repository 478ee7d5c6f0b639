#pragma once
// Kill tests run the test program again as a child that runs one test: the
// child reports how far it got by writing a byte to a pipe, and the parent
// kills it there with SIGKILL, as a crash would.
#include <string>
#include <vector>

namespace ravo::testing {

// What the child reported and how it ended.
struct ChildReport {
  char code = 0;   // the first byte the child wrote; 0 when it wrote none
  int status = 0;  // its wait status
};

// Runs this program as a child running only `test` (a gtest filter), with
// `environment` ("NAME=value" entries) added to its own, standard output
// sent to /dev/null and the write end of a pipe on `reportDescriptor`.
// Waits up to a minute for the child's first byte; when that byte is
// `killOn`, kills the child with SIGKILL. Always reaps the child. A child
// that cannot be started gives code 0 and a failed expectation.
ChildReport runChildUntilReport(const std::string& test, const std::vector<std::string>& environment,
                                int reportDescriptor, char killOn);

}  // namespace ravo::testing
