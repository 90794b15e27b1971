#pragma once
#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/program_runner.h"

// Standard input fed from a text for the lifetime of the object, so the real
// console source can be read in a unit test.  The previous standard input and
// an empty stdin buffer are restored afterwards.
class ConsoleInput {
  public:
    explicit ConsoleInput(const std::string& text) {
        std::string path = writeTempFile("console_input.txt", text);
        saved = dup(STDIN_FILENO);
        int fd = open(path.c_str(), O_RDONLY);
        if (fd >= 0) {
            dup2(fd, STDIN_FILENO);
            close(fd);
        }
        clearerr(stdin);
    }
    ~ConsoleInput() {
        __fpurge(stdin);
        if (saved >= 0) {
            dup2(saved, STDIN_FILENO);
            close(saved);
        }
        clearerr(stdin);
    }
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

  private:
    int saved = -1;
};
