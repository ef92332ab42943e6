// SHA-256 (FIPS 180-4), for the traceability log: the image a unit got, named by its bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
  public:
    Sha256() { Reset(); }
    void Reset();
    void Update(const void* data, size_t size);
    // The digest of everything given since the last Reset; the object is then reset.
    std::array<uint8_t, 32> Finish();
    // The digest as 64 lower-case hexadecimal digits.
    std::string FinishHex();

  private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> h_{};
    std::array<uint8_t, 64> pending_{};
    size_t pendingSize_ = 0;
    uint64_t total_ = 0;
};
