// Program end, the pause, and the requests of the page's controls (leaving the page, Break).
#pragma once

#include <functional>

#include "platform/platform.h"
#include "platform/web/page_link.h"

namespace tw {

class WebControl : public ProgramControl {
 public:
  // `end` ends the program with a status and does not return (the host gives the runtime's exit;
  // tests throw).
  WebControl(PageLink& page, std::function<void(int)> end);

  [[noreturn]] void exitProcess(int status) override;
  void pause(int milliseconds) override;
  void setStopRequests(std::function<void()> terminate, std::function<void()> interrupt) override;

  // Runs the requests the page made since the last call: leaving the page ends the program,
  // Break breaks it. Called from every wait for a key.
  void serviceStopRequests();
  // Whether the page was left: what is left to do is the way out, without waiting.
  bool stopping() const { return stopping_; }

 private:
  PageLink& page_;
  std::function<void(int)> end_;     // ends the program
  std::function<void()> terminate_;  // what a stop request runs
  std::function<void()> interrupt_;  // what Break runs
  bool stopping_ = false;            // the page has been left
};

}  // namespace tw
