// The browser host: the page's terminal and keys, drive C: in memory, the page's printers.
#pragma once

#include "platform/host.h"
#include "platform/kit/console_handles.h"
#include "platform/kit/decoding_keyboard.h"
#include "platform/kit/frame_terminal.h"
#include "platform/kit/memory_drive.h"
#include "platform/kit/no_child_processes.h"
#include "platform/kit/request_control.h"
#include "platform/web/browser_page.h"
#include "platform/web/web_printers.h"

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
  FrameTerminal terminal_{page_, pageTerminalGeometry()};
  RequestControl control_{page_, terminal_};
  DecodingKeyboard keyboard_{page_, terminal_, control_};
  ConsoleHandles handles_;
  WebPrinters printers_{page_};
  MemoryDrive drive_{printers_};
  NoChildProcesses process_;
  Platform platform_{terminal_, keyboard_, handles_, control_, drive_, process_};
};

}  // namespace tw
