// The browser host's services on a page: the kit's pieces put together on the page link, with the
// page's printers on drive C:. The browser host makes them on the page it runs in; tests make
// them on a page they script.
#pragma once

#include "platform/kit/console_handles.h"
#include "platform/kit/decoding_keyboard.h"
#include "platform/kit/frame_terminal.h"
#include "platform/kit/memory_drive.h"
#include "platform/kit/no_child_processes.h"
#include "platform/kit/request_control.h"
#include "platform/platform.h"
#include "platform/web/page_link.h"
#include "platform/web/web_printers.h"

namespace tw {

struct PageServices {
  explicit PageServices(PageLink& page)
      : page(page),
        terminal(page, pageTerminalGeometry()),
        control(page, terminal),
        keyboard(page, terminal, control),
        printers(page),
        drive(printers) {}
  PageServices(const PageServices&) = delete;
  PageServices& operator=(const PageServices&) = delete;

  PageLink& page;
  FrameTerminal terminal;
  RequestControl control;
  DecodingKeyboard keyboard;
  ConsoleHandles handles;
  WebPrinters printers;
  MemoryDrive drive;
  NoChildProcesses process;
  Platform platform{terminal, keyboard, handles, control, drive, process, page};
};

}  // namespace tw
