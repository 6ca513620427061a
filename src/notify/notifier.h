#pragma once

#include <string>

// Tells the user something beside the window, the way the desktop shows a program's news: a
// short summary and a body, both UTF-8. Returns at once; the telling may happen later.
class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual void Notify(const std::string& summary, const std::string& body) = 0;
};
