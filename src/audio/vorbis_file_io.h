// libvorbisfile reading through a FILE* (64-bit offsets).
#pragma once
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace vorbis_file_io {

inline FILE* AsFile(void* source) { return static_cast<FILE*>(source); }
inline size_t Read(void* to, size_t size, size_t count, void* source) { return std::fread(to, size, count, AsFile(source)); }
inline int Seek(void* source, ogg_int64_t offset, int whence) { return fseeko(AsFile(source), offset, whence); }
inline int Close(void* source) { return std::fclose(AsFile(source)); }
inline long Tell(void* source) { return static_cast<long>(ftello(AsFile(source))); }

} // namespace vorbis_file_io

// The decoder closes the file with ov_clear.
inline constexpr ov_callbacks kVorbisOwnedFile = {vorbis_file_io::Read, vorbis_file_io::Seek, vorbis_file_io::Close,
                                                  vorbis_file_io::Tell};
// The file stays open after ov_clear.
inline constexpr ov_callbacks kVorbisBorrowedFile = {vorbis_file_io::Read, vorbis_file_io::Seek, nullptr,
                                                     vorbis_file_io::Tell};
