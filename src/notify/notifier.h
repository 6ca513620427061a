#pragma once

#include <string>

// One piece of news for the desktop: a short summary and a body, both UTF-8.
struct Notice {
    std::string summary, body;
    // Notices of the same non-empty group replace each other on the desktop instead of piling up.
    std::string group;
    // Of passing interest: the desktop need not keep it once shown.
    bool transient = false;
    // A picture file shown with it; empty for none.
    std::string imagePath;
};

// Tells the user something beside the window, the way the desktop shows a program's news.
// Returns at once; the telling may happen later.
class Notifier {
  public:
    virtual ~Notifier() = default;
    virtual void Notify(const Notice& notice) = 0;
    void Notify(const std::string& summary, const std::string& body) {
        Notify(Notice{summary, body, {}, false, {}});
    }
};
