// The browser host: the page's terminal and keys, drive C: in memory, the page's printers.
#pragma once

#include "platform/host.h"
#include "platform/web/browser_page.h"
#include "platform/web/page_services.h"

namespace tw {

class WebHost : public Host {
 public:
  WebHost() = default;
  // The program's last screen goes to the page as it ends.
  ~WebHost() override { services_.terminal.flush(); }
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  Platform& platform() override { return services_.platform; }

 private:
  BrowserPage page_;
  PageServices services_{page_};
};

}  // namespace tw
