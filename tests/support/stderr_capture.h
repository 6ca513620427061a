#pragma once

// Standard error sent to a file for the life of the object, so that a test can read what the
// program wrote there.

#include <unistd.h>

#include <QTemporaryFile>
#include <cstdio>
#include <string>

#include "support/files.h"

class StderrCapture {
  public:
    StderrCapture() {
        file_.open();
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    std::string text() {
        std::fflush(stderr);
        return ReadFile(file_.fileName());
    }

  private:
    QTemporaryFile file_;
    int saved_ = -1;
};
