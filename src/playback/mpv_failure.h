#pragma once

#include <string>
#include <vector>

// libmpv's warnings and errors since a load began, each as "prefix: text", and how the load
// ended, turned into why it failed in Chinese.
struct PlayLog {
    std::vector<std::string> lines;

    void Add(const std::string& prefix, const std::string& text);
    // Whether the stream's connection ended before the announced length had arrived.
    bool StreamBroke() const;
};

// The reason for a load that ended with libmpv error `mpvError` (negative), read from `log`.
std::string DescribePlayFailure(const PlayLog& log, int mpvError);
