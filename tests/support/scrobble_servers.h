#pragma once

// Stand-ins on 127.0.0.1 for the listening services, answering as their documented APIs do:
// ListenBrainz's submit-listens (token header, JSON, a 400 for any invalid listen in a request,
// X-RateLimit-* headers and 429) and Last.fm's 2.0 API (signed form POSTs checked against the
// shared secret, auth.getToken/auth.getSession, track.updateNowPlaying, track.scrobble with its
// 50-scrobble cap and ignored scrobbles, error codes such as 29 for the rate limit). Each can be
// stopped and started again on the same port, as a service that goes down and comes back.

#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A restartable loopback server; `Serve` sets the routes of each new httplib server.
class RestartableServer {
  public:
    virtual ~RestartableServer() { stop(); }
    void start() {
        server_ = std::make_unique<httplib::Server>();
        // A connection kept open would hold stop() for the keep-alive time.
        server_->set_keep_alive_max_count(1);
        Serve(*server_);
        if (port_ == 0)
            port_ = server_->bind_to_any_port("127.0.0.1");
        else
            server_->bind_to_port("127.0.0.1", port_);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() does nothing before the accept loop has begun: wait for it, bounded.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    void stop() {
        if (!server_) return;
        server_->stop();
        if (thread_.joinable()) thread_.join();
        server_.reset();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  protected:
    virtual void Serve(httplib::Server& server) = 0;
    mutable std::mutex mutex_;

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

struct Heard {
    std::string artist, title;
    long long at = 0;
    bool operator==(const Heard&) const = default;
};

// What a listening service's stand-in records of the requests it is sent, for the tests to read
// from their own thread.
class ListeningServer : public RestartableServer {
  public:
    // The listens the service took, in order.
    std::vector<Heard> listens() const {
        std::lock_guard lock(mutex_);
        return listens_;
    }
    std::vector<Heard> playingNow() const {
        std::lock_guard lock(mutex_);
        return playingNow_;
    }
    // The listen count of each request the service took, in order.
    std::vector<size_t> batches() const {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    // Every request, refused or not.
    int requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  protected:
    // A request of `count` listens taken, `taken` of them kept; called with mutex_ held.
    void Took(const std::vector<Heard>& taken, size_t count) {
        listens_.insert(listens_.end(), taken.begin(), taken.end());
        batches_.push_back(count);
    }
    static void Json(httplib::Response& res, int status, const QJsonObject& body) {
        res.status = status;
        res.set_content(QJsonDocument(body).toJson().toStdString(), "application/json");
    }

    std::vector<Heard> playingNow_;
    int requests_ = 0;

  private:
    std::vector<Heard> listens_;
    std::vector<size_t> batches_;
};

class ListenBrainzServer : public ListeningServer {
  public:
    std::string token = "good-token";
    // Requests answered before the window's allowance is spent; then 429 until reset.
    int allowance = 1000;
    int resetIn = 7;

    void resetWindow(int newAllowance) {
        std::lock_guard lock(mutex_);
        allowance = newAllowance;
    }

  protected:
    void Serve(httplib::Server& server) override {
        server.Post(
            "/1/submit-listens", [this](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                ++requests_;
                if (allowance <= 0) {
                    Limits(res);
                    res.status = 429;
                    return;
                }
                --allowance;
                Limits(res);
                if (req.get_header_value("Authorization") != "Token " + token) {
                    res.status = 401;
                    return;
                }
                const QJsonObject body =
                    QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
                const QString type = body["listen_type"].toString();
                const QJsonArray payload = body["payload"].toArray();
                const bool now = type == "playing_now";
                const bool sized = type == "import" ? payload.size() >= 1 && payload.size() <= 1000
                                                    : payload.size() == 1;
                std::vector<Heard> heard;
                for (const QJsonValue listen : payload) {
                    const QJsonObject track = listen["track_metadata"].toObject();
                    Heard h{track["artist_name"].toString().toStdString(),
                            track["track_name"].toString().toStdString(),
                            listen["listened_at"].toInteger()};
                    if (h.artist.empty() || h.title.empty() || (!now && h.at <= 0) ||
                        (now && listen.toObject().contains("listened_at")))
                        return Refuse(res);
                    heard.push_back(h);
                }
                if (!sized || (type != "single" && type != "import" && !now)) return Refuse(res);
                if (now)
                    playingNow_.insert(playingNow_.end(), heard.begin(), heard.end());
                else
                    Took(heard, heard.size());
                Json(res, 200, {{"status", "ok"}});
            });
    }

  private:
    void Limits(httplib::Response& res) {
        res.set_header("X-RateLimit-Limit", "1000");
        res.set_header("X-RateLimit-Remaining", std::to_string(std::max(allowance, 0)));
        res.set_header("X-RateLimit-Reset-In", std::to_string(resetIn));
    }
    static void Refuse(httplib::Response& res) {
        Json(res, 400, {{"code", 400}, {"error", "invalid listen"}});
    }
};

class LastFmServer : public ListeningServer {
  public:
    std::string apiKey = "key-of-tamboro", secret = "secret-of-tamboro";
    std::string user = "听众", sessionKey = "session-of-listener";
    std::string token = "token-1";
    bool approved = false;  // the user has let the program in on the page
    int allowance = 1000;   // requests before error 29
    // Titles the service ignores (code 1) and the one it puts off for the daily limit (code 5).
    std::string ignoredTitle = "被忽略", dailyLimitTitle;

    int badSignatures() const {
        std::lock_guard lock(mutex_);
        return badSignatures_;
    }

  protected:
    void Serve(httplib::Server& server) override {
        server.Post("/2.0/", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            ++requests_;
            std::map<std::string, std::string> fields;
            for (const auto& [name, value] : req.params) fields[name] = value;
            Answer(fields, res);
        });
    }

  private:
    static void Error(httplib::Response& res, int status, int code, const char* message) {
        Json(res, status, {{"error", code}, {"message", message}});
    }
    static void Ok(httplib::Response& res, const QJsonObject& body) { Json(res, 200, body); }
    std::string Signature(const std::map<std::string, std::string>& fields) const {
        std::string text;
        for (const auto& [name, value] : fields)
            if (name != "format" && name != "callback" && name != "api_sig") text += name + value;
        return QCryptographicHash::hash(QByteArray::fromStdString(text + secret),
                                        QCryptographicHash::Md5)
            .toHex()
            .toStdString();
    }
    void Answer(std::map<std::string, std::string>& f, httplib::Response& res) {
        if (allowance-- <= 0) return Error(res, 429, 29, "Rate Limit Exceeded");
        if (f["api_key"] != apiKey) return Error(res, 403, 10, "Invalid API key");
        if (f["api_sig"] != Signature(f)) {
            ++badSignatures_;
            return Error(res, 403, 13, "Invalid method signature supplied");
        }
        const std::string method = f["method"];
        if (method == "auth.getToken") return Ok(res, {{"token", QString::fromStdString(token)}});
        if (method == "auth.getSession") {
            if (f["token"] != token || !approved)
                return Error(res, 403, 14, "Unauthorized Token - This token has not been issued");
            return Ok(res, {{"session", QJsonObject{{"name", QString::fromStdString(user)},
                                                    {"key", QString::fromStdString(sessionKey)},
                                                    {"subscriber", 0}}}});
        }
        if (f["sk"] != sessionKey) return Error(res, 403, 9, "Invalid session key");
        if (method == "track.updateNowPlaying") {
            if (f["artist"].empty() || f["track"].empty())
                return Error(res, 400, 6, "Invalid parameters");
            playingNow_.push_back({f["artist"], f["track"], 0});
            return Ok(res, {{"nowplaying", QJsonObject{}}});
        }
        if (method != "track.scrobble") return Error(res, 400, 3, "Invalid Method");
        QJsonArray each;
        size_t count = 0;
        for (;; ++count) {
            const std::string i = "[" + std::to_string(count) + "]";
            if (!f.count("artist" + i) && !f.count("track" + i)) break;
            if (f["artist" + i].empty() || f["track" + i].empty() || f["timestamp" + i].empty())
                return Error(res, 400, 6, "Invalid parameters");
        }
        if (count == 0 || count > 50) return Error(res, 400, 6, "Invalid parameters");
        std::vector<Heard> accepted;
        int ignored = 0;
        for (size_t n = 0; n < count; ++n) {
            const std::string i = "[" + std::to_string(n) + "]";
            const std::string& title = f["track" + i];
            const char* code = title == ignoredTitle ? "1" : title == dailyLimitTitle ? "5" : "0";
            if (std::string(code) == "0")
                accepted.push_back({f["artist" + i], title, std::stoll(f["timestamp" + i])});
            else
                ++ignored;
            each.append(
                QJsonObject{{"track", QJsonObject{{"#text", QString::fromStdString(title)}}},
                            {"ignoredMessage", QJsonObject{{"code", code}, {"#text", ""}}}});
        }
        Took(accepted, count);
        const QJsonObject attr{{"accepted", int(accepted.size())}, {"ignored", ignored}};
        // One scrobble comes as an object, several as an array.
        Ok(res, {{"scrobbles",
                  QJsonObject{{"scrobble", count == 1 ? QJsonValue(each[0]) : QJsonValue(each)},
                              {"@attr", attr}}}});
    }

    int badSignatures_ = 0;
};
