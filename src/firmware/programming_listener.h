#pragma once

// Progress of an image programming run.
class ProgrammingListener {
  public:
    virtual ~ProgrammingListener() = default;
    virtual void onStart(int code) = 0;        // once, with kProgrammingStarted
    virtual void onFailure(int code) = 0;      // kPageNotVerified or kPageNotStored
    virtual void onPageCount(int pages) = 0;   // the number of pages to send
    virtual void onPageStored(int count) = 0;  // 1 after each stored page
};

constexpr int kProgrammingStarted = 5;
constexpr int kPageNotVerified = 6;  // the buffer CRC did not match three times
constexpr int kPageNotStored = 5;
