#pragma once

#include <string>

// Hands an address to the desktop's URL opener, as one argument and without waiting.
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual void Open(const std::string& url) = 0;
};

class DesktopUrlOpener : public UrlOpener {
  public:
    void Open(const std::string& url) override;
};
