// The browser host: the page's terminal and keys, drive C: in memory, the page's printers.
#pragma once

#include "platform/host.h"
#include "platform/web/browser_page.h"
#include "platform/web/memory_drive.h"
#include "platform/web/web_control.h"
#include "platform/web/web_handles.h"
#include "platform/web/web_keyboard.h"
#include "platform/web/web_process.h"
#include "platform/web/web_terminal.h"

namespace tw {

class WebHost : public Host {
 public:
  WebHost() = default;
  // The program's last screen goes to the page as it ends.
  ~WebHost() override { terminal_.flush(); }
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  Platform& platform() override { return platform_; }

 private:
  BrowserPage page_;
  WebTerminal terminal_{page_};
  WebControl control_{page_, terminal_};
  WebKeyboard keyboard_{page_, terminal_, control_};
  WebHandles handles_;
  MemoryDrive drive_{page_};
  WebProcess process_;
  Platform platform_{terminal_, keyboard_, handles_, control_, drive_, process_, page_};
};

}  // namespace tw
