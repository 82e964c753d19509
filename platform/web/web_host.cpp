/*
 * Supplies the browser's WebHost through makeHost, owned by the caller.
 */
#include "platform/web/web_host.h"

namespace tw {

std::unique_ptr<Host> makeHost() {
  return std::make_unique<WebHost>();
}

}  // namespace tw
