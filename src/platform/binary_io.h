// Little-endian byte writer and reader over a byte vector. The game's binary
// files are read field by field through ByteReader; the content generator and
// the track editor write them through ByteWriter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace ks {

class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void U8(uint8_t v) { bytes.push_back(v); }
    void I8(int8_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v) { uint32_t u; std::memcpy(&u, &v, 4); U32(u); }
    void Bytes(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    void Text(std::string_view s) { Bytes(s.data(), s.size()); }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
    size_t Size() const { return bytes.size(); }
};

// Reads past the end set `ok` to false and yield zeros, so a caller can read a
// whole record and check once.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const std::vector<uint8_t>& v) : data_(v.data()), size_(v.size()) {}

    bool ok = true;

    size_t Position() const { return pos_; }
    size_t Remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }
    bool AtEnd() const { return pos_ >= size_; }

    uint8_t U8() { uint8_t v = 0; Read(&v, 1); return v; }
    int8_t I8() { return static_cast<int8_t>(U8()); }
    uint16_t U16() { uint8_t b[2] = {}; Read(b, 2); return uint16_t(b[0] | (b[1] << 8)); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() {
        uint8_t b[4] = {};
        Read(b, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32() { uint32_t u = U32(); float f; std::memcpy(&f, &u, 4); return f; }
    void Bytes(void* out, size_t n) { Read(out, n); }
    void Skip(size_t n) {
        if (n > Remaining()) { ok = false; pos_ = size_; return; }
        pos_ += n;
    }

private:
    void Read(void* out, size_t n) {
        if (n > Remaining()) {
            ok = false;
            std::memset(out, 0, n);
            pos_ = size_;
            return;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace ks
