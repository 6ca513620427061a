/*
 * Finds the audio files of a library folder and reads their tags. ListFolder walks folders with an
 * explicit stack and keeps each audio file, with its stat stamp and a matching lyrics file. It
 * reports files whose links lead out of the root. ReadTags then fills titles, singers and lengths
 * on several threads, after checking that each file begins as its extension's format, and
 * SortByPath orders the result. ScanLibrary runs these steps in that order for a whole tree, while
 * WriteTags is the one function here that changes a file.
 */
#include "scan.h"

#include "common/audio_types.h"

#include <dirent.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace catalogue {
namespace {

constexpr std::array<std::string_view, 3> kLyricsExtensions = {".lrc", ".LRC", ".Lrc"};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    }
    return out;
}

// The extension of a file name, dot included; empty for none or a leading dot only.
std::string_view Extension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot);
}

bool IsAudio(std::string_view name) {
    // The types the service serves; the extension without its dot.
    const auto ext = Lower(Extension(name));
    // The dot is stripped before the lookup. A type known to AudioTypeOf counts as audio only when
    // its servedAs is not empty.
    const AudioType* type = ext.empty() ? nullptr : AudioTypeOf(std::string_view(ext).substr(1));
    return type != nullptr && !type->servedAs.empty();
}

bool IsLyrics(std::string_view name) {
    return Lower(Extension(name)) == ".lrc";
}

std::string Utf8(const TagLib::String& s) {
    return s.to8Bit(true);
}

// Resolves every link in file and checks that the result lies strictly under the root, so the root
// itself or a sibling such as /music2 beside /music fails. A file that cannot be resolved counts
// as outside.
bool Inside(const std::string& realRoot, const std::string& file) {
    char* real = realpath(file.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string_view path(real);
    const bool inside = path.size() > realRoot.size() + 1 && path.starts_with(realRoot) &&
                        path[realRoot.size()] == '/';
    free(real);
    return inside;
}

// Whether `head` starts with an MPEG audio frame header whose fields are all allowed values.
bool MpegFrameAt(std::string_view head) {
    if (head.size() < 4) return false;
    const auto b1 = static_cast<unsigned char>(head[1]), b2 = static_cast<unsigned char>(head[2]);
    const bool sync = static_cast<unsigned char>(head[0]) == 0xFF && (b1 & 0xE0) == 0xE0;
    const unsigned version = (b1 >> 3) & 3, layer = (b1 >> 1) & 3, bitrate = b2 >> 4,
                   rate = (b2 >> 2) & 3;
    // Beyond the sync bits, each of the four fields must avoid the one value its check excludes,
    // so bytes that merely begin with 0xFF seldom pass.
    return sync && version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// The size of an ID3v2 tag at the start of `head`, header and footer included; 0 for none.
size_t Id3v2Size(std::string_view head) {
    if (head.size() < 10 || !head.starts_with("ID3")) return 0;
    size_t size = 0;
    // The size is synchsafe, seven bits per byte. Bytes 00 00 02 01 give 2<<7|1 = 257, so with the
    // 10-byte header the tag takes 267 bytes, or 277 when flag bit 0x10 announces a footer.
    for (size_t i = 6; i < 10; ++i) size = size << 7 | (static_cast<unsigned char>(head[i]) & 0x7F);
    const bool footer = (static_cast<unsigned char>(head[5]) & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

// Whether the file begins the way its extension's format begins. TagLib searches a file whose
// start it does not know for its format's marks, byte by byte to the end (about 0.2 s a
// megabyte): a large file of something else named ".mp3" would hold the scan for many minutes.
bool StartsAsItsFormat(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string head(16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    const std::string ext = Lower(file.extension().string());
    const std::string_view h = head;
    const size_t tag = Id3v2Size(h);
    // An MP3 may begin with an ID3v2 tag or directly with a frame, and the presence of the tag
    // alone is enough here.
    if (ext == ".mp3") return tag > 0 || MpegFrameAt(h);
    if (ext == ".flac") {
        if (tag == 0) return h.starts_with("fLaC");
        // A tag before the stream: the stream must follow it at once.
        std::string mark(4, '\0');
        in.clear();
        in.seekg(static_cast<std::streamoff>(tag));
        // The stream mark is looked for at the byte just past the tag. A read that falls short of
        // 4 bytes fails the test.
        return in.read(mark.data(), 4) && mark == "fLaC";
    }
    if (ext == ".ogg") return h.starts_with("OggS");
    if (ext == ".wav") {
        return h.size() >= 12 && (h.starts_with("RIFF") || h.starts_with("RIFX")) &&
               h.substr(8, 4) == "WAVE";
    }
    if (ext == ".m4a") return h.size() >= 8 && h.substr(4, 4) == "ftyp";
    if (ext == ".wma") return h.starts_with("\x30\x26\xB2\x75\x8E\x66\xCF\x11");
    // Any other extension returns false, so ReadTags reads no tags for the file and its title
    // falls back to the file name.
    return false;
}

struct Entry {
    std::string name;
    bool link = false;
};

// Reads one folder: its audio files, its lyrics files by name, and its subfolders.
void ReadFolder(const std::string& folder, std::vector<Entry>& audio,
                std::unordered_map<std::string, bool>& lyrics,
                std::vector<std::string>& subfolders) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        // Some filesystems leave d_type unknown. lstat, not stat, keeps a link reported as a link
        // rather than as what it points to.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (lstat((folder + "/" + e->d_name).c_str(), &st) != 0) continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        // Links to folders are never descended into, because only real folders join subfolders, so
        // a walk cannot loop through links.
        if (type == DT_DIR) {
            subfolders.emplace_back(folder + "/" + e->d_name);
        } else if (type == DT_REG || type == DT_LNK) {
            if (IsAudio(name)) audio.push_back({std::string(name), type == DT_LNK});
            // Lyrics are keyed by their exact name, so ListFolder has to try each spelling of the
            // extension.
            if (IsLyrics(name)) lyrics.emplace(name, type == DT_LNK);
        }
    }
    closedir(dir);
}

}  // namespace

bool IsUnder(const std::string& path, const std::string& folder) {
    // Checks by string only, without resolving links. The byte after the prefix must be a
    // separator, so /music/a is under /music but /music2/a is not.
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool StampOf(const std::string& file, FileStamp& stamp) {
    struct stat st {};
    // stat follows links, so a linked file gets the stamp of its target. Anything but a regular
    // file, including a dangling link, is refused.
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<uint64_t>(st.st_size);
    // The modification time is kept in nanoseconds, so two writes within one second still differ.
    stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.links = st.st_nlink;
    return true;
}

void ListFolder(const std::string& realRoot, const std::string& folder, bool deep, Listing& listing,
                const std::atomic<bool>* stop, const std::function<void(size_t)>& found) {
    std::vector<std::string> pending{folder};
    // A stop request is honoured between folders, and the listing then holds what was read so far.
    while (!pending.empty() && (stop == nullptr || !*stop)) {
        const std::string current = std::move(pending.back());
        pending.pop_back();
        std::vector<Entry> audio;
        std::unordered_map<std::string, bool> lyrics;
        std::vector<std::string> subfolders;
        ReadFolder(current, audio, lyrics, subfolders);
        listing.folders.push_back(current);
        // With deep false only the given folder is read, and its subfolders are neither visited
        // nor listed.
        if (deep) pending.insert(pending.end(), subfolders.begin(), subfolders.end());
        for (const auto& [name, link] : audio) {
            SongRecord r;
            const std::string file = current + "/" + name;
            if (!StampOf(file, r.stamp)) continue;
            // Only links are resolved here; a plain file reached by walking down from the root is
            // inside by construction.
            if (link && !Inside(realRoot, file)) {
                listing.outside.push_back(file);
                continue;
            }
            const auto stem =
                std::string_view(name).substr(0, name.size() - Extension(name).size());
            // Spellings are tried in the order of kLyricsExtensions, and the first usable one
            // wins. A linked lyrics file that leads outside is reported, and the next spelling is
            // tried.
            for (const auto ext : kLyricsExtensions) {
                const std::string candidate = std::string(stem).append(ext);
                const auto found = lyrics.find(candidate);
                FileStamp lyricsStamp;
                if (found == lyrics.end() || !StampOf(current + "/" + candidate, lyricsStamp)) {
                    continue;
                }
                if (!found->second || Inside(realRoot, current + "/" + candidate)) {
                    r.lyrics = current + "/" + candidate;
                    break;
                }
                listing.outside.push_back(current + "/" + candidate);
            }
            r.file = file;
            listing.songs.push_back(std::move(r));
        }
        if (found) found(listing.songs.size());
    }
}

void ReadTags(std::vector<SongRecord*> records, const std::function<void(size_t)>& progress,
              const std::atomic<bool>* stop) {
    std::atomic<size_t> next{0}, done{0};
    auto work = [&] {
        // The shared counter hands each index to exactly one thread, so records are filled without
        // locks; each record is written only by the thread that took its index.
        for (size_t i = next++; i < records.size() && (stop == nullptr || !*stop); i = next++) {
            SongRecord& r = *records[i];
            // TagLib never opens a file that does not start as its format. Such a file keeps empty
            // tags and a zero length, and takes its title from the file name.
            if (StartsAsItsFormat(r.file)) {
                // The length from the stream's headers only: the fast reading, no decoding.
                TagLib::FileRef ref(r.file.c_str(), true, TagLib::AudioProperties::Fast);
                if (!ref.isNull() && ref.tag() != nullptr) {
                    const TagLib::Tag* tag = ref.tag();
                    r.title = Utf8(tag->title());
                    r.singer = Utf8(tag->artist());
                    r.genre = Utf8(tag->genre());
                    r.album = Utf8(tag->album());
                    r.year = static_cast<int>(tag->year());
                    r.track = static_cast<int>(std::min(tag->track(), 99999u));
                }
                if (!ref.isNull() && ref.audioProperties() != nullptr)
                    r.length = ref.audioProperties()->lengthInSeconds();
            }
            if (r.title.empty()) r.title = r.file.stem().string();
            ++done;
        }
    };
    // With progress to report, the calling thread only reports; otherwise it reads as well.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Fewer than 64 records start no helper, and the calling thread reads them all. With 8 cores
    // and 1000 records, 1000/64 = 15, so 8 helpers start when there is progress to report and 7
    // when there is none.
    const size_t helpers = std::min(progress ? cores : cores - 1, records.size() / 64);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    if (progress) {
        // The calling thread reports while the others read.
        while (done < records.size() && !threads.empty() && (stop == nullptr || !*stop)) {
            progress(done);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    work();
    for (auto& t : threads) t.join();
    if (progress) progress(done);
}

void SortByPath(std::vector<SongRecord>& records) {
    // '/' sorts before every other byte, which orders paths component by component.
    auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(c) + 1; };
    auto before = [&](const SongRecord& a, const SongRecord& b) {
        const auto& x = a.file.native();
        const auto& y = b.file.native();
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                            [&](char p, char q) { return key(p) < key(q); });
    };
    // A kept index comes back in id order, which a first scan gave in path order.
    if (!std::is_sorted(records.begin(), records.end(), before)) {
        std::sort(records.begin(), records.end(), before);
    }
}

std::vector<SongRecord> ScanLibrary(const std::filesystem::path& root,
                                    std::vector<std::filesystem::path>* outside) {
    std::error_code ec;
    const auto realRoot = std::filesystem::canonical(root, ec).string();
    // A root that cannot be resolved yields no songs rather than an error.
    if (ec) return {};
    Listing listing;
    ListFolder(realRoot, realRoot, true, listing);
    std::vector<SongRecord*> records;
    for (auto& r : listing.songs) records.push_back(&r);
    // No progress callback is given, so the calling thread reads tags alongside its helpers.
    ReadTags(std::move(records));
    SortByPath(listing.songs);
    if (outside != nullptr) outside->assign(listing.outside.begin(), listing.outside.end());
    return std::move(listing.songs);
}

std::filesystem::path RealPathInside(const std::filesystem::path& realRoot,
                                     const std::filesystem::path& file) {
    std::error_code ec;
    if (realRoot.empty() || file.empty()) return {};
    auto real = std::filesystem::canonical(file, ec);
    if (ec || !std::filesystem::is_regular_file(real, ec)) return {};
    // std::mismatch over path elements compares whole components, so the root must match the
    // file's leading components exactly. A file equal to the root itself is refused.
    const auto [rootEnd, fileAt] =
        std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
    if (rootEnd != realRoot.end() || fileAt == real.end()) return {};
    return real;
}

bool WriteTags(const std::filesystem::path& file, const std::string& title,
               const std::string& artist, const std::string& genre, unsigned year,
               const std::string& album, unsigned track) {
    TagLib::FileRef ref(file.c_str(), false);
    if (ref.isNull() || ref.tag() == nullptr) return false;
    TagLib::Tag* tag = ref.tag();
    tag->setTitle(TagLib::String(title, TagLib::String::UTF8));
    tag->setArtist(TagLib::String(artist, TagLib::String::UTF8));
    tag->setGenre(TagLib::String(genre, TagLib::String::UTF8));
    tag->setYear(year);
    tag->setAlbum(TagLib::String(album, TagLib::String::UTF8));
    tag->setTrack(track);
    return ref.save();
}

}  // namespace catalogue
