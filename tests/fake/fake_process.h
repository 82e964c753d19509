// A child-program service for unit tests that records what it was asked to run.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tw::fake {

class FakeProcess : public ProcessService {
 public:
  std::vector<std::string> environment() override { return env; }
  Outcome runChild(const std::string& path, const std::vector<std::string>& arguments,
                   const std::function<void(const uint8_t*, size_t)>& output) override {
    runs.push_back({path, arguments});
    if (!childOutput.empty())
      output(reinterpret_cast<const uint8_t*>(childOutput.data()), childOutput.size());
    return outcome;
  }

  struct Run {
    std::string path;
    std::vector<std::string> arguments;
  };
  std::vector<std::string> env;    // what environment() answers
  std::vector<Run> runs;           // every child asked for
  std::string childOutput;         // what each child prints
  Outcome outcome = Outcome::ran;  // how each run ends
};

}  // namespace tw::fake
