#include "platform/web/web_control.h"

#include <utility>

namespace tw {

WebControl::WebControl(PageLink& page, std::function<void(int)> end)
    : page_(page), end_(std::move(end)) {}

void WebControl::exitProcess(int status) {
  end_(status);
  __builtin_unreachable();
}

void WebControl::pause(int milliseconds) {
  // A page that is being left has no time to wait.
  if (milliseconds > 0 && !stopping_) page_.sleep(milliseconds);
}

void WebControl::setStopRequests(std::function<void()> terminate, std::function<void()> interrupt) {
  terminate_ = std::move(terminate);
  interrupt_ = std::move(interrupt);
}

void WebControl::serviceStopRequests() {
  int requests = page_.takeRequests();
  if (requests & pageRequest::stop) {
    stopping_ = true;
    if (!terminate_) exitProcess(0);
    terminate_();
  }
  if (requests & pageRequest::breakIn) {
    if (!interrupt_) exitProcess(0);
    interrupt_();
  }
}

}  // namespace tw
