// Tallywise: a checkbook balancer on a PC-style colour text screen.
#include <cstdio>
#include <memory>
#include <new>

#include "app/checkbook_state.h"
#include "app/command_line.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  if (std::optional<int> status = tw::answerCommandLine(argc, argv)) return *status;
  std::unique_ptr<tw::Host> host;
  std::unique_ptr<tw::Program> program;
  try {
    host = tw::makeHost();
    if (!host) return tw::hostRefusedStatus;
    program = std::make_unique<tw::Program>(host->platform());
  } catch (const std::bad_alloc&) {
    // Without its working storage the program cannot start; it says so and ends.
    program.reset();
    host.reset();
    std::fputs("\r\nOut of memory\r\n", stdout);
    return 0;
  }
  return host->endStatus(tw::runProgram(*program));
}
