#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Traditional PKWARE zip encryption ("ZipCrypto"), shared by the skin packer
// and the in-memory reader. Debian's minizip is built without its own
// encryption support (a password makes unzOpenCurrentFilePassword fail with
// a parameter error and the writer's headers do not decrypt), so the bytes
// are encrypted and decrypted here and minizip moves them raw.
namespace zipmem {

// Size of the encryption header in front of an entry's data.
inline constexpr size_t kCryptHeaderSize = 12;

class ZipCrypto {
  public:
    explicit ZipCrypto(const std::string& password) {
        for (unsigned char c : password) Update(c);
    }

    uint8_t Encrypt(uint8_t plain) {
        const uint8_t t = Stream();
        Update(plain);
        return plain ^ t;
    }
    uint8_t Decrypt(uint8_t cipher) {
        const uint8_t plain = cipher ^ Stream();
        Update(plain);
        return plain;
    }
    void Encrypt(uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i) data[i] = Encrypt(data[i]);
    }
    void Decrypt(uint8_t* data, size_t size) {
        for (size_t i = 0; i < size; ++i) data[i] = Decrypt(data[i]);
    }

  private:
    static uint32_t Crc(uint32_t crc, uint8_t byte) {
        crc ^= byte;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        return crc;
    }
    void Update(uint8_t c) {
        k0_ = Crc(k0_, c);
        k1_ = (k1_ + (k0_ & 0xFFu)) * 134775813u + 1u;
        k2_ = Crc(k2_, static_cast<uint8_t>(k1_ >> 24));
    }
    uint8_t Stream() const {
        const uint32_t t = (k2_ | 2u) & 0xFFFFu;
        return static_cast<uint8_t>((t * (t ^ 1u)) >> 8);
    }

    uint32_t k0_ = 0x12345678u;
    uint32_t k1_ = 0x23456789u;
    uint32_t k2_ = 0x34567890u;
};

}  // namespace zipmem
