// The tag module: TagLib behind the entry point the program looks up when it first reads a
// local file's tags.

#include <sys/stat.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <QtGlobal>
#include <cstring>

#include "playback/tag_module.h"

namespace {

// TagLib looks for a frame it cannot find byte by byte through the whole file: a large file that
// is not what its name says would be read to its end. No tag or cover needs more than this.
constexpr unsigned long kReadBudget = 16 << 20;

// The file as TagLib reads it, ending (as if at the end of the file) once the budget is spent or
// the reader is told to stop.
class BoundedStream : public TagLib::IOStream {
  public:
    BoundedStream(TagLib::IOStream& file, const std::atomic<bool>* stop)
        : file_(file), stop_(stop) {}

    TagLib::FileName name() const override { return file_.name(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        if (length > budget_ || (stop_ && stop_->load())) {
            budget_ = 0;
            return {};
        }
        budget_ -= length;
        return file_.readBlock(length);
    }
    // Only read, never written.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return file_.isOpen(); }
    void seek(long offset, Position from) override { file_.seek(offset, from); }
    void clear() override { file_.clear(); }
    long tell() const override { return file_.tell(); }
    long length() override { return file_.length(); }
    void truncate(long) override {}

  private:
    TagLib::IOStream& file_;
    const std::atomic<bool>* stop_;
    unsigned long budget_ = kReadBudget;
};

// How the audio containers and streams that TagLib or the player knows begin; the last two are
// Matroska (WebM) and ASF (WMA).
constexpr const char* kAudioMagic[] = {"ID3",
                                       "fLaC",
                                       "OggS",
                                       "RIFF",
                                       "FORM",
                                       "MThd",
                                       "MAC ",
                                       "wvpk",
                                       "TTA1",
                                       "MPCK",
                                       "MP+",
                                       ".snd",
                                       "DSD ",
                                       "#!AMR",
                                       "caff",
                                       "\x1a\x45\xdf\xa3",
                                       "\x30\x26\xb2\x75\x8e\x66\xcf\x11"};

bool StartsLikeAudio(const TagLib::ByteVector& head) {
    for (const char* magic : kAudioMagic)
        if (head.startsWith(TagLib::ByteVector(magic, static_cast<unsigned>(std::strlen(magic)))))
            return true;
    // An MPEG audio frame or an ADTS header, then MP4 (M4A).
    if (head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
        (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0)
        return true;
    return head.size() >= 8 && head.mid(4, 4) == "ftyp";
}

void SetCover(FileTags& tags, const TagLib::ByteVector& data, const TagLib::String& type) {
    tags.cover.assign(data.data(), data.size());
    tags.coverType = type.to8Bit(true);
}

void ReadId3Cover(FileTags& tags, TagLib::ID3v2::Tag* id3) {
    if (!id3) return;
    for (const TagLib::ID3v2::Frame* frame : id3->frameList("APIC")) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture || picture->picture().isEmpty()) continue;
        SetCover(tags, picture->picture(), picture->mimeType());
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) return;
    }
}

template <typename Pictures>
void ReadPictureListCover(FileTags& tags, const Pictures& pictures) {
    for (const TagLib::FLAC::Picture* picture : pictures) {
        if (picture->data().isEmpty()) continue;
        SetCover(tags, picture->data(), picture->mimeType());
        if (picture->type() == TagLib::FLAC::Picture::FrontCover) return;
    }
}

void ReadMp4Cover(FileTags& tags, TagLib::MP4::Tag* mp4) {
    if (!mp4 || !mp4->contains("covr")) return;
    for (const TagLib::MP4::CoverArt& art : mp4->item("covr").toCoverArtList()) {
        if (art.data().isEmpty()) continue;
        SetCover(tags, art.data(),
                 art.format() == TagLib::MP4::CoverArt::PNG ? "image/png" : "image/jpeg");
        return;
    }
}

void ReadCover(FileTags& tags, TagLib::File* file) {
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file))
        ReadId3Cover(tags, mpeg->ID3v2Tag());
    else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file))
        ReadPictureListCover(tags, flac->pictureList());
    else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file))
        ReadMp4Cover(tags, mp4->tag());
    else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        ReadPictureListCover(tags, vorbis->tag()->pictureList());
    else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file))
        ReadPictureListCover(tags, opus->tag()->pictureList());
}

FileTags ReadTags(const std::string& path, const std::atomic<bool>* stop) {
    FileTags tags;
    // Opening a pipe or a device would wait for a writer or never end.
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return tags;
    TagLib::FileStream stream(path.c_str(), true);
    if (!stream.isOpen() || !StartsLikeAudio(stream.readBlock(16))) return tags;
    stream.seek(0);
    BoundedStream bounded(stream, stop);
    const TagLib::FileRef file(&bounded);
    if (file.isNull()) return tags;
    if (const TagLib::Tag* tag = file.tag()) {
        tags.title = tag->title().to8Bit(true);
        tags.artist = tag->artist().to8Bit(true);
        tags.album = tag->album().to8Bit(true);
        tags.track = static_cast<int>(tag->track());
        // "1/2": the disc, of two.
        const TagLib::StringList disc = file.file()->properties()["DISCNUMBER"];
        if (!disc.isEmpty()) tags.disc = disc.front().split("/").front().toInt();
    }
    if (const TagLib::AudioProperties* audio = file.audioProperties())
        tags.lengthSeconds = audio->lengthInMilliseconds() / 1000.0;
    ReadCover(tags, file.file());
    return tags;
}

}  // namespace

extern "C" Q_DECL_EXPORT void TamboroReadFileTags(const std::string& path,
                                                  const std::atomic<bool>* stop, FileTags& tags) {
    tags = ReadTags(path, stop);
}

static_assert(std::is_same_v<decltype(&TamboroReadFileTags), ReadFileTagsFunction>);
