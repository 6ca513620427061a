/*
 * Reads the picture embedded in a song file, picking the TagLib reader by lowercased extension;
 * other extensions, unreadable files and files without pictures give an empty string. MP3, FLAC
 * and Ogg Vorbis files return the first front cover, otherwise the first picture that fits; M4A
 * files return their first covr item. Pictures over kMaxCoverBytes come back empty.
 */
#include "cover.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

namespace catalogue {

namespace {

std::string Bytes(const TagLib::ByteVector& data) {
    // An empty string means no picture, so an oversized one counts as absent.
    if (data.size() > kMaxCoverBytes) return {};
    return std::string(data.data(), data.size());
}

template <class PictureList>
std::string FrontFirst(const PictureList& pictures) {
    std::string any;
    for (const auto* picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover) return Bytes(picture->data());
        // Set only while still empty, so an oversized first picture is passed over: a 20 MiB then
        // a 1 MiB picture, neither of them a front cover, yields the 1 MiB one.
        if (any.empty()) any = Bytes(picture->data());
    }
    return any;
}

std::string Extension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // Lowers ASCII A–Z only, so ".MP3" matches ".mp3".
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext;
}

}  // namespace

std::string EmbeddedPicture(const std::filesystem::path& file) {
    const std::string ext = Extension(file);
    if (ext == ".mp3") {
        // Passing false skips reading audio properties, which are not needed here.
        TagLib::MPEG::File mpeg(file.c_str(), false);
        if (!mpeg.isValid() || !mpeg.hasID3v2Tag()) return {};
        std::string any;
        for (const auto* frame : mpeg.ID3v2Tag()->frameList("APIC")) {
            const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
            if (picture == nullptr) continue;
            if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
                return Bytes(picture->picture());
            if (any.empty()) any = Bytes(picture->picture());
        }
        return any;
    }
    if (ext == ".flac") {
        TagLib::FLAC::File flac(file.c_str(), false);
        return flac.isValid() ? FrontFirst(flac.pictureList()) : std::string();
    }
    if (ext == ".ogg") {
        TagLib::Ogg::Vorbis::File ogg(file.c_str(), false);
        return ogg.isValid() && ogg.tag() != nullptr ? FrontFirst(ogg.tag()->pictureList())
                                                     : std::string();
    }
    if (ext == ".m4a") {
        TagLib::MP4::File mp4(file.c_str(), false);
        if (!mp4.isValid() || mp4.tag() == nullptr || !mp4.tag()->contains("covr")) return {};
        const auto covers = mp4.tag()->item("covr").toCoverArtList();
        return covers.isEmpty() ? std::string() : Bytes(covers.front().data());
    }
    return {};
}

}  // namespace catalogue
