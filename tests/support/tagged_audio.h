#pragma once

// A short FLAC or MP3 tone made by sox, with title, singer, album and a front cover written by
// TagLib, as a tagging program would leave them.

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <QProcess>
#include <QString>
#include <string>

struct AudioTags {
    std::string title, artist, album, cover;  // cover: PNG bytes
};

inline void SetTextTags(TagLib::Tag* tag, const AudioTags& tags) {
    tag->setTitle(TagLib::String(tags.title, TagLib::String::UTF8));
    tag->setArtist(TagLib::String(tags.artist, TagLib::String::UTF8));
    tag->setAlbum(TagLib::String(tags.album, TagLib::String::UTF8));
}

// `path` ends in .flac or .mp3; false when sox or TagLib could not write it.
inline bool WriteTaggedAudio(const std::string& path, double seconds, const AudioTags& tags) {
    if (QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", QString::fromStdString(path),
                                  "synth", QString::number(seconds), "sine", "440"}) != 0)
        return false;
    const TagLib::ByteVector cover(tags.cover.data(), static_cast<unsigned>(tags.cover.size()));
    if (path.ends_with(".flac")) {
        TagLib::FLAC::File file(path.c_str());
        if (!file.isValid()) return false;
        SetTextTags(file.tag(), tags);
        auto* picture = new TagLib::FLAC::Picture;
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType("image/png");
        picture->setData(cover);
        file.addPicture(picture);
        return file.save();
    }
    TagLib::MPEG::File file(path.c_str());
    if (!file.isValid()) return false;
    TagLib::ID3v2::Tag* id3 = file.ID3v2Tag(true);
    SetTextTags(id3, tags);
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType("image/png");
    frame->setPicture(cover);
    id3->addFrame(frame);
    return file.save(TagLib::MPEG::File::ID3v2);
}
