/*
 * Reads M3U, PLS and XSPF playlists into queue songs and writes the queue back as M3U8 or XSPF.
 * Each format reader turns raw text into Entry records; ReadPlaylist then sorts each entry into a
 * catalogue song, a web address or a local path, resolving relative paths against the playlist's
 * folder and passing every local one through a single PlayableCheck, whose folder cache keeps long
 * playlists in a few folders cheap. Refused entries are collected with a reason instead of
 * stopping the read. Writing builds the whole text in memory and hands it to QSaveFile.
 */
#include "queue/playlist_files.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "playback/file_tags.h"
#include "playback/local_files.h"
#include "state/local_paths.h"

namespace fs = std::filesystem;

namespace {

// 16 MiB: a larger file is refused before it is opened, and reading stops at this many bytes even
// if the file has grown since.
constexpr qint64 kMaxPlaylistBytes = 16 << 20;
constexpr size_t kMaxEntries = 100000;
constexpr char kXspfNamespace[] = "http://xspf.org/ns/0/";
// The rel values of the XSPF meta elements carrying a catalogue song's id and origin, written by
// Xspf and read back by ReadXspf.
constexpr char kIdRel[] = "tamboro:id";
constexpr char kOriginRel[] = "tamboro:origin";

// What a playlist says of an entry beside where it is.
struct Entry {
    std::string location;
    std::string title, singer;  // singer empty: the title may be "singer - title"
    // -1 means unknown; the M3U and PLS readers turn any non-positive length into it.
    double length = -1;
    std::string id, origin;  // a catalogue's song (XSPF)
};

bool IsWebAddress(const std::string& text) {
    const QString lower = QString::fromStdString(text.substr(0, 8)).toLower();
    return lower.startsWith("http://") || lower.startsWith("https://");
}

bool HasScheme(const std::string& text) {
    const size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isalpha(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// Matches the tree itself or anything below it, but not a sibling such as /devices; the test is on
// the text alone, so WhyNot applies it to the resolved path as well.
bool UnderSystemTree(const std::string& path) {
    for (const char* tree : {"/proc", "/sys", "/dev"}) {
        const std::string prefix = tree;
        if (path == prefix || path.rfind(prefix + "/", 0) == 0) return true;
    }
    return false;
}

// The local path an entry names, relative ones from the playlist's folder; empty for an entry
// that names no local file.
std::string LocalPath(std::string location, const fs::path& folder) {
    if (location.rfind("file:", 0) == 0) {
        // The common "file:///path" read directly: QUrl is slow for ten thousand of them.
        if (location.rfind("file:///", 0) == 0 && location.find_first_of("?#") == std::string::npos)
            return QByteArray::fromPercentEncoding(QByteArray::fromStdString(location.substr(7)))
                .toStdString();
        return LocalPathOfUrl(QUrl::fromEncoded(location.c_str()));
    }
    // Written on another system: "Music\a.mp3".
    if (location.find('\\') != std::string::npos && location.find('/') == std::string::npos)
        std::replace(location.begin(), location.end(), '\\', '/');
    fs::path path(location);
    if (path.is_relative()) path = folder / path;
    return path.lexically_normal().native();
}

// Splits at the first " - ": "A - B - C" gives singer A and title "B - C". Without it the whole
// text is the title and the singer is left as it was.
void SplitDisplay(Entry& entry, const std::string& shown) {
    const size_t dash = shown.find(" - ");
    if (dash == std::string::npos) {
        entry.title = shown;
        return;
    }
    entry.singer = shown.substr(0, dash);
    entry.title = shown.substr(dash + 3);
}

// Trimming also removes the \r of CRLF lines, since the readers split on \n alone.
std::string Trimmed(const QByteArray& line) {
    return line.trimmed().toStdString();
}

std::vector<Entry> ReadM3u(const QByteArray& text) {
    std::vector<Entry> entries;
    Entry pending;
    for (const QByteArray& raw : text.split('\n')) {
        const std::string line = Trimmed(raw);
        if (line.empty()) continue;
        // An #EXTINF line describes the next location line; a later #EXTINF replaces one that no
        // location followed.
        if (line.rfind("#EXTINF:", 0) == 0) {
            pending = {};
            const std::string info = line.substr(8);
            const size_t comma = info.find(',');
            // "#EXTINF:215,Singer - Song" gives length 215, singer Singer, title Song; with no
            // comma the whole rest is read as the length, and 0 or a negative value becomes
            // unknown.
            pending.length = std::atof(info.substr(0, comma).c_str());
            if (pending.length <= 0) pending.length = -1;
            if (comma != std::string::npos)
                SplitDisplay(pending, Trimmed(QByteArray::fromStdString(info.substr(comma + 1))));
            continue;
        }
        if (line[0] == '#') continue;
        pending.location = line;
        // Taking the pending info also resets it, so a location with no #EXTINF before it gets no
        // title or length.
        entries.push_back(std::exchange(pending, {}));
        if (entries.size() >= kMaxEntries) break;
    }
    return entries;
}

std::vector<Entry> ReadPls(const QByteArray& text) {
    std::map<int, Entry> byNumber;
    for (const QByteArray& raw : text.split('\n')) {
        const std::string line = Trimmed(raw);
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // Keys are case-insensitive: File3, Title3 and Length3 fill entry 3, whatever order their
        // lines come in.
        const QString key = QString::fromStdString(line.substr(0, equals)).trimmed().toLower();
        const std::string value = Trimmed(QByteArray::fromStdString(line.substr(equals + 1)));
        for (const char* field : {"file", "title", "length"}) {
            if (!key.startsWith(field)) continue;
            bool number = false;
            const int n = key.mid(static_cast<int>(std::strlen(field))).toInt(&number);
            // A key whose rest is not a number is ignored; once the cap is reached, new numbers
            // are ignored while existing entries still take fields.
            if (!number || (!byNumber.count(n) && byNumber.size() >= kMaxEntries)) break;
            Entry& entry = byNumber[n];
            if (key.startsWith("file"))
                entry.location = value;
            else if (key.startsWith("title"))
                SplitDisplay(entry, value);
            else
                entry.length = std::atof(value.c_str()) > 0 ? std::atof(value.c_str()) : -1;
            break;
        }
    }
    std::vector<Entry> entries;
    // The map yields entries in numeric order; numbers with a title or length but no file are
    // dropped.
    for (auto& [number, entry] : byNumber)
        if (!entry.location.empty()) entries.push_back(std::move(entry));
    return entries;
}

std::vector<Entry> ReadXspf(const QByteArray& text, std::string& failure) {
    std::vector<Entry> entries;
    QXmlStreamReader xml(text);
    Entry entry;
    bool inTrack = false;
    // Elements are matched by local name only, and reading stops at the entry cap.
    while (!xml.atEnd() && entries.size() < kMaxEntries) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"track" && inTrack) {
            inTrack = false;
            // A track needs a location or a title to be kept.
            if (!entry.location.empty() || !entry.title.empty())
                entries.push_back(std::move(entry));
            entry = {};
            continue;
        }
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == u"track") {
            inTrack = true;
            entry = {};
            continue;
        }
        if (!inTrack) continue;
        // Only a track's first location is used; readElementText moves the reader past the
        // element's end.
        if (name == u"location" && entry.location.empty()) {
            entry.location = xml.readElementText().trimmed().toStdString();
            // A relative address, percent-encoded as any address is.
            if (!HasScheme(entry.location))
                entry.location =
                    QByteArray::fromPercentEncoding(QByteArray::fromStdString(entry.location))
                        .toStdString();
        } else if (name == u"title")
            entry.title = xml.readElementText().trimmed().toStdString();
        else if (name == u"creator")
            entry.singer = xml.readElementText().trimmed().toStdString();
        else if (name == u"duration")
            entry.length = xml.readElementText().toDouble() / 1000;
        else if (name == u"meta") {
            // Only meta elements with the two rel values above are kept, their text taken as is.
            const QString rel = xml.attributes().value("rel").toString();
            const std::string value = xml.readElementText().toStdString();
            if (rel == kIdRel) entry.id = value;
            if (rel == kOriginRel) entry.origin = value;
        }
    }
    // A parse error is reported only when nothing was read; a damaged file still yields the tracks
    // before the error.
    if (xml.hasError() && entries.empty())
        failure = "不是有效的 XSPF 文件:" + xml.errorString().toStdString();
    return entries;
}

// realpath allocates its result, freed here; when the path cannot be resolved the input is
// returned unchanged.
std::string RealPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    const std::string real = resolved ? resolved : path;
    std::free(resolved);
    return real;
}

}  // namespace

bool IsPlaylistPath(const std::string& path) {
    const std::string extension = ExtensionOf(path);
    return extension == "m3u" || extension == "m3u8" || extension == "pls" || extension == "xspf";
}

// The order matters: the given path is checked against the system trees first, lstat then tells
// links apart without following them, and the resolved path is checked again so that a link into
// /proc is refused too.
std::string PlayableCheck::WhyNot(const std::string& path) {
    if (UnderSystemTree(path)) return "不允许的位置";
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return "找不到文件";
    const size_t slash = path.rfind('/');
    std::string real;
    // Links and bare names are resolved one by one, and stat then follows the link for the
    // target's type, so a dangling link reads as not found.
    if (S_ISLNK(info.st_mode) || slash == std::string::npos) {
        real = RealPath(path);
        if (stat(path.c_str(), &info) != 0) return "找不到文件";
    } else {
        // A folder's place is resolved once for all the songs in it.
        const std::string folder = path.substr(0, slash);
        // folder is empty for a file in /, as /a.mp3, giving "" + "/a.mp3"; a folder that resolves
        // to / is cleared so the join gives /a.mp3, not //a.mp3.
        auto [known, added] = realFolders_.try_emplace(folder);
        if (added) known->second = folder.empty() ? "" : RealPath(folder);
        if (known->second == "/") known->second.clear();
        real = known->second + path.substr(slash);
    }
    if (UnderSystemTree(real)) return "不允许的位置";
    if (!S_ISREG(info.st_mode)) return "不是普通文件";
    // The owner's read bit answers for the owner, whatever else the file allows: no need to ask.
    const bool ownerMayRead = info.st_uid == user_ && (info.st_mode & S_IRUSR);
    // Another owner's file, or one without the owner read bit, is decided by access().
    if (!ownerMayRead && access(path.c_str(), R_OK) != 0) return "无法读取";
    return {};
}

// A fresh check per call: its folder cache serves this one path only.
std::string WhyNotPlayable(const std::string& path) {
    return PlayableCheck().WhyNot(path);
}

PlaylistRead ReadPlaylist(const std::string& path) {
    PlaylistRead read;
    const std::string why = WhyNotPlayable(path);
    if (!why.empty()) {
        read.failure = why;
        return read;
    }
    QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (file.size() > kMaxPlaylistBytes) {
        read.failure = "文件过大,不像是播放列表";
        return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        read.failure = "无法读取";
        return read;
    }
    QByteArray text = file.read(kMaxPlaylistBytes);
    // A leading byte-order mark is removed so that the first line or element is read cleanly.
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    const std::string extension = ExtensionOf(path);
    // Any extension but xspf and pls, m3u8 and m3u included, is read as M3U; only the XSPF reader
    // can set a failure.
    const std::vector<Entry> entries = extension == "xspf"  ? ReadXspf(text, read.failure)
                                       : extension == "pls" ? ReadPls(text)
                                                            : ReadM3u(text);
    const fs::path folder = fs::path(path).parent_path();
    PlayableCheck check;
    for (const Entry& entry : entries) {
        SongRef song{entry.id, entry.title, entry.singer, {}, -1, entry.length, {}};
        std::string origin = entry.origin;
        // An entry without a location is taken as a catalogue song; it keeps the origin its meta
        // named, else the catalogue label.
        if (entry.location.empty()) {
            // A catalogue's song, found again by its id, title and singer.
            if (origin.empty()) origin = "曲库";
        } else if (IsWebAddress(entry.location)) {
            song.path = entry.location;
        } else if (HasScheme(entry.location) && entry.location.rfind("file:", 0) != 0) {
            // A scheme other than http, https or file is refused under the location as written.
            read.refused.emplace_back(entry.location, "不支持的地址");
            continue;
        } else {
            // file: addresses and plain paths both end here; a refusal names the resolved path,
            // not the written one.
            song.path = LocalPath(entry.location, folder);
            if (const std::string refused = check.WhyNot(song.path); !refused.empty()) {
                read.refused.emplace_back(song.path, refused);
                continue;
            }
            song.suffix = ExtensionOf(song.path);
        }
        if (song.title.empty()) song.title = TitleFromPath(song.path);
        // A song with a path takes its origin from the path, replacing any origin a meta element
        // named.
        if (!song.path.empty()) origin = OriginOfPath(song.path);
        read.songs.push_back({std::move(song), std::move(origin)});
    }
    return read;
}

namespace {

// A song without a path uses the user's own file found for a catalogue song; with neither it is
// counted in leftOut and omitted.
QByteArray M3u8(const fs::path& folder, const std::vector<QueuedSong>& songs, int& leftOut) {
    QByteArray text = "#EXTM3U\n";
    for (const QueuedSong& queued : songs) {
        const SongRef& song = queued.song;
        std::string location = song.path.empty() ? queued.file : song.path;
        if (location.empty()) {
            ++leftOut;
            continue;
        }
        if (!IsWebAddress(location)) {
            // Beside the playlist or below it: relative, so that the folder can move as one.
            const fs::path relative = fs::path(location).lexically_relative(folder);
            // Folder /m with /m/pop/a.mp3 gives pop/a.mp3; /x/a.mp3 gives ../x/a.mp3, which starts
            // with .. and so stays absolute, as does a path with no relative form.
            if (!relative.empty() && *relative.begin() != "..") location = relative.native();
        }
        // Rounded to whole seconds, 215.4 to 215; unknown lengths are written as -1, which ReadM3u
        // reads back as unknown.
        const long length = song.length > 0 ? static_cast<long>(song.length + 0.5) : -1;
        text += "#EXTINF:" + QByteArray::number(static_cast<qlonglong>(length)) + "," +
                QByteArray::fromStdString(ShownTitle(song)) + "\n" +
                QByteArray::fromStdString(location) + "\n";
    }
    return text;
}

// Every song gets a track, so XSPF leaves none out; songs without a path carry their id and origin
// in meta elements, which ReadPlaylist's catalogue branch reads back. The user's own file found
// for a catalogue song is not written.
QByteArray Xspf(const std::vector<QueuedSong>& songs) {
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("playlist");
    xml.writeAttribute("version", "1");
    xml.writeAttribute("xmlns", kXspfNamespace);
    xml.writeStartElement("trackList");
    for (const QueuedSong& queued : songs) {
        const SongRef& song = queued.song;
        xml.writeStartElement("track");
        if (!song.path.empty())
            xml.writeTextElement("location", IsWebAddress(song.path)
                                                 ? QString::fromStdString(song.path)
                                                 : UrlOfLocalPath(song.path));
        xml.writeTextElement("title", QString::fromStdString(song.title));
        if (!song.singer.empty())
            xml.writeTextElement("creator", QString::fromStdString(song.singer));
        // Written in milliseconds and truncated: 215.4 seconds gives 215400.
        if (song.length > 0)
            xml.writeTextElement("duration",
                                 QString::number(static_cast<qlonglong>(song.length * 1000)));
        if (song.path.empty()) {
            const auto meta = [&xml](const char* rel, const std::string& value) {
                xml.writeStartElement("meta");
                xml.writeAttribute("rel", rel);
                xml.writeCharacters(QString::fromStdString(value));
                xml.writeEndElement();
            };
            if (!song.id.empty()) meta(kIdRel, song.id);
            meta(kOriginRel, queued.origin);
        }
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return text;
}

}  // namespace

// leftOut stays 0 for XSPF. An open, short write or commit failure each leaves the old file in
// place and reports QSaveFile's error text.
PlaylistWritten WritePlaylist(const std::string& path, const std::vector<QueuedSong>& songs) {
    PlaylistWritten written;
    const fs::path folder = fs::path(path).parent_path();
    const QByteArray text =
        ExtensionOf(path) == "xspf" ? Xspf(songs) : M3u8(folder, songs, written.leftOut);
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        written.failure = file.errorString().toStdString();
    return written;
}
