#include "playback/mpv_failure.h"

#include <mpv/client.h>

#include <cctype>

namespace {

// A runaway medium could log without end; the first lines tell why it failed.
constexpr size_t kMaxLines = 32;

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

const std::string* FindLine(const PlayLog& log, const char* part) {
    for (const std::string& line : log.lines)
        if (Contains(line, part)) return &line;
    return nullptr;
}

// "HTTP error 404 Not Found" gives "404".
std::string HttpStatusIn(const std::string& line) {
    size_t at = line.find("HTTP error ") + 11;
    std::string status;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        status += line[at++];
    return status;
}

}  // namespace

void PlayLog::Add(const std::string& prefix, const std::string& text) {
    if (lines.size() >= kMaxLines) return;
    std::string line = prefix + ": " + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    lines.push_back(std::move(line));
}

bool PlayLog::StreamBroke() const {
    return FindLine(*this, "Stream ends prematurely") != nullptr;
}

std::string DescribePlayFailure(const PlayLog& log, int mpvError) {
    // The sound output first: its own errors name missing files (the ALSA devices) too.
    if (mpvError == MPV_ERROR_AO_INIT_FAILED || FindLine(log, "audio device") ||
        FindLine(log, "Failed to initialize audio driver"))
        return "没有可用的声音输出,声音服务器(PulseAudio/PipeWire)可能没有运行";
    if (const std::string* line = FindLine(log, "HTTP error "))
        return "服务器回答 HTTP " + HttpStatusIn(*line);
    if (log.StreamBroke()) return "连接中断,只收到了一部分";
    // libavformat's TLS: "Peer certificate failed verification", "The certificate's owner does
    // not match hostname".
    for (const std::string& line : log.lines)
        if (Contains(line, "tls: ") && Contains(line, "certificate")) return "服务器的证书不受信任";
    if (FindLine(log, "No such file or directory")) return "文件不存在";
    if (FindLine(log, "Permission denied")) return "没有读取权限";
    if (FindLine(log, "Failed to resolve hostname")) return "找不到服务器 (域名无法解析)";
    if (FindLine(log, "Connection refused")) return "无法连接 (Connection refused)";
    if (FindLine(log, "timed out") || FindLine(log, "Timeout")) return "等待应答超时";
    if (mpvError == MPV_ERROR_UNKNOWN_FORMAT) return "无法识别的文件格式";
    // libmpv's own lines name the address as given, credentials included: they are never told.
    return std::string("无法打开 (") + mpv_error_string(mpvError) + ")";
}
