/*
 * Turns libcurl results and HTTP statuses into the Chinese failure texts the client hands back
 * beside each body. Related libcurl codes share one phrase, and libcurl's own wording is added in
 * parentheses.
 */
#include "catalogue/http_failure.h"

namespace {

// Any code not listed gets the general network-error phrase.
const char* ChineseText(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return "无法连接";
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "找不到主机";
        case CURLE_OPERATION_TIMEDOUT:
            return "等待应答超时";
        case CURLE_GOT_NOTHING:
            return "服务器没有应答就关闭了连接";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
            return "连接中断";
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_WRITE_ERROR:
            return "应答太大";
        case CURLE_TOO_MANY_REDIRECTS:
            return "转向次数太多";
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "地址无效";
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
            return "安全连接失败";
        default:
            return "网络错误";
    }
}

}  // namespace

std::string CurlFailureText(CURLcode code) {
    return std::string(ChineseText(code)) + " (" + curl_easy_strerror(code) + ")";
}

std::string AnswerFailure(CURL* easy, CURLcode result) {
    if (result != CURLE_OK) return CurlFailureText(result);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A finished transfer with a status below 400 counts as answered and gives the empty text. For
    // example, 204 gives "" while 503 gives the server-answered text ending in "HTTP 503".
    if (status < 400) return {};
    return "服务器回答 HTTP " + std::to_string(status);
}

// `pinned` is true when the origin had a certificate pinned, so the text reports a change instead
// of distrust.
std::string CertificateRefusalText(bool pinned) {
    return pinned ? "服务器的证书自固定以来已更换" : "服务器的证书不受信任";
}
