/*
 * Keeps the session as JSON. ToJson and FromJson map one queued song to an object and back, Parse
 * checks the format and version before building a KeptSession, and Write goes through QSaveFile.
 * Save writes session.json whole and then removes position.json, while SavePosition writes only a
 * song and a position to position.json. Load reads the session and then takes the position from
 * position.json, but only when the song it names equals the session's song in every field. A
 * session file that cannot be read back is renamed aside with the UTC time in its name.
 */
#include "queue/session_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Both names and the version must match exactly when read; any other file counts as foreign.
constexpr char kFormat[] = "tamboro-session";
constexpr char kPositionFormat[] = "tamboro-position";
constexpr int kVersion = 1;
// 64 << 20 is 67,108,864 bytes; a larger file is not read at all.
constexpr qint64 kMaxSessionBytes = 64 << 20;

// Title and origin are always written, even empty; the other text fields only when not empty, and
// they read back as empty strings.
QJsonObject ToJson(const QueuedSong& queued) {
    const SongRef& song = queued.song;
    QJsonObject object{{"title", QString::fromStdString(song.title)},
                       {"origin", QString::fromStdString(queued.origin)}};
    const auto text = [&object](const char* key, const std::string& value) {
        if (!value.empty()) object[key] = QString::fromStdString(value);
    };
    text("id", song.id);
    text("singer", song.singer);
    text("suffix", song.suffix);
    // A path's bytes need not be UTF-8: kept percent-encoded.
    const auto path = [&object](const char* key, const std::string& value) {
        // Percent-encoding keeps '/' and ':' as they are, so paths stay readable, and gives ASCII
        // only, so fromLatin1 loses nothing: a space becomes "%20".
        if (!value.empty())
            object[key] =
                QString::fromLatin1(QByteArray::fromStdString(value).toPercentEncoding("/:"));
    };
    path("path", song.path);
    path("file", queued.file);
    // A negative size or length means unknown and is left out; FromJson gives -1 back for it. The
    // size goes through a double, exact up to 2^53.
    if (song.size >= 0) object["size"] = static_cast<double>(song.size);
    if (song.length >= 0) object["length"] = song.length;
    return object;
}

// Only a value that is not an object, or an object without a string title, is refused; every other
// missing field becomes empty or -1.
std::optional<QueuedSong> FromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    if (!object["title"].isString()) return std::nullopt;
    QueuedSong queued;
    SongRef& song = queued.song;
    song.title = object["title"].toString().toStdString();
    song.id = object["id"].toString().toStdString();
    song.singer = object["singer"].toString().toStdString();
    song.suffix = object["suffix"].toString().toStdString();
    const auto path = [&object](const char* key) {
        return QByteArray::fromPercentEncoding(object[key].toString().toLatin1()).toStdString();
    };
    song.path = path("path");
    queued.file = path("file");
    song.size = static_cast<int64_t>(object["size"].toDouble(-1));
    song.length = object["length"].toDouble(-1);
    queued.origin = object["origin"].toString().toStdString();
    return queued;
}

// One bad song refuses the whole session rather than being dropped, and so does a bad "song" entry
// when it is present.
std::optional<KeptSession> Parse(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A failed parse gives an empty object, so the error test decides before any field is trusted.
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || root["format"].toString() != kFormat ||
        root["version"].toInt() != kVersion || !root["queue"].isArray())
        return std::nullopt;
    KeptSession session;
    for (const QJsonValue& value : root["queue"].toArray()) {
        std::optional<QueuedSong> song = FromJson(value);
        if (!song) return std::nullopt;
        session.queue.push_back(std::move(*song));
    }
    if (root.contains("song")) {
        session.song = FromJson(root["song"]);
        if (!session.song) return std::nullopt;
    }
    // A missing or negative position becomes 0.
    session.position = std::max(0.0, root["position"].toDouble());
    return session;
}

// Returns empty on success, else QSaveFile's error text. The file is replaced only on commit, so a
// failed write leaves the old one as it was.
std::string Write(const QString& path, const QJsonObject& root) {
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return file.errorString().toStdString();
    return {};
}

// Any failure, a file too big included, gives an empty object, whose format check then fails.
QJsonObject ReadObject(const QString& path) {
    QFile file(path);
    if (file.size() > kMaxSessionBytes || !file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

}  // namespace

// A folder given is used as it is; otherwise the XDG state folder.
SessionStore::SessionStore(QString folder) : folder_(std::move(folder)) {
    if (!folder_.isEmpty()) return;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // XDG says a relative XDG_STATE_HOME is to be ignored.
    if (state.isEmpty() || QDir::isRelativePath(state)) state = QDir::homePath() + "/.local/state";
    folder_ = state + "/tamboro";
}

QString SessionStore::Location() const {
    return folder_ + "/session.json";
}

QString SessionStore::PositionLocation() const {
    return folder_ + "/position.json";
}

// No file gives none and leaves setAside untouched. A file too big or unreadable also ends in the
// set-aside branch, since the session stays empty.
std::optional<KeptSession> SessionStore::Load(QString* setAside) const {
    QFile file(Location());
    if (!file.exists()) return std::nullopt;
    std::optional<KeptSession> session;
    if (file.size() <= kMaxSessionBytes && file.open(QIODevice::ReadOnly))
        session = Parse(file.readAll());
    file.close();
    if (session) {
        // A later position of the same song; any other (damaged, of another song) is passed by.
        const QJsonObject later = ReadObject(PositionLocation());
        // The whole song object must match, so a position kept for a song differing in any field
        // (path, id, size) is not used.
        if (session->song && later["format"].toString() == kPositionFormat &&
            later["song"].toObject() == ToJson(*session->song))
            session->position = std::max(0.0, later["position"].toDouble());
        return session;
    }
    // The name carries the UTC time to the second; a file already of that name is removed first so
    // the rename can succeed.
    const QString aside =
        Location() + ".damaged-" + QDateTime::currentDateTimeUtc().toString("yyyyMMddThhmmss");
    QFile::remove(aside);
    // When the rename fails, the file stays where it is and setAside is not set.
    if (QFile::rename(Location(), aside) && setAside) *setAside = aside;
    return std::nullopt;
}

std::string SessionStore::Save(const KeptSession& session) const {
    if (!QDir().mkpath(folder_)) return "无法创建文件夹 " + folder_.toStdString();
    QJsonArray queue;
    for (const QueuedSong& song : session.queue) queue.append(ToJson(song));
    // The position is written only together with a song.
    QJsonObject root{{"format", kFormat}, {"version", kVersion}, {"queue", queue}};
    if (session.song) {
        root["song"] = ToJson(*session.song);
        root["position"] = session.position;
    }
    std::string failure = Write(Location(), root);
    // The whole session holds the newest position now.
    if (failure.empty()) QFile::remove(PositionLocation());
    return failure;
}

// Only a small object is written; Load uses it only while its song equals the session's song.
std::string SessionStore::SavePosition(const QueuedSong& song, double position) const {
    if (!QDir().mkpath(folder_)) return "无法创建文件夹 " + folder_.toStdString();
    return Write(PositionLocation(),
                 {{"format", kPositionFormat}, {"song", ToJson(song)}, {"position", position}});
}
