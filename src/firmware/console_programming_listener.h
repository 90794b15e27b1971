#pragma once

#include "firmware/programming_listener.h"

// Shows a programming run on the console: a dot per stored page (unless
// traffic is being traced, which would tear the dots apart) and "- fail".
class ConsoleProgrammingListener : public ProgrammingListener {
  public:
    // tracing: the run's trace bits are on.
    explicit ConsoleProgrammingListener(bool tracing) : tracing(tracing) {}
    void onStart(int) override {}
    void onFailure(int code) override;
    void onPageCount(int) override {}
    void onPageStored(int count) override;

  private:
    bool tracing;
};
