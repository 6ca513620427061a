#include "playback/file_tags.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace {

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

}  // namespace

FileTags ReadFileTags(const std::string& path) {
    FileTags tags;
    const TagLib::FileRef file(path.c_str());
    if (file.isNull()) return tags;
    if (const TagLib::Tag* tag = file.tag()) {
        tags.title = tag->title().to8Bit(true);
        tags.artist = tag->artist().to8Bit(true);
        tags.album = tag->album().to8Bit(true);
    }
    if (const TagLib::AudioProperties* audio = file.audioProperties())
        tags.lengthSeconds = audio->lengthInMilliseconds() / 1000.0;
    ReadCover(tags, file.file());
    return tags;
}

std::string TitleFromPath(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string tail = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = tail.rfind('.');
    return dot == std::string::npos ? tail : tail.substr(0, dot);
}
