// Tallywise: a checkbook balancer on a PC-style colour text screen.
#include "app/checkbook_state.h"
#include "platform/linux/linux_platform.h"

int main() {
  tw::LinuxHost host;
  tw::Program program(host.platform());
  program.platform.control.setStopRequests([&program] { program.errors.endProgram(); },
                                           [&program] { program.errors.breakStop(); });
  tw::runProgram(program);
  return 0;
}
