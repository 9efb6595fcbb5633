// The 64-bit target address value used throughout the engine.
#pragma once

#include <cstdint>

class String;

// A target address, whatever the word size of the file. 0 means no address.
class Address {
public:
    Address() = default;
    Address(uint64_t value) : value_(value) {}
    // base + offset, wrapping modulo 2^64.
    Address(const Address &base, int64_t offset)
        : value_(base.value_ + static_cast<uint64_t>(offset)) {}

    uint64_t Value() const { return value_; }
    bool IsZero() const { return value_ == 0; }

    // Assigns "0x%08lX" (below 2^32) or "0x%08lX%08lX" (high, then low
    // 32 bits) to `out`.
    void ToString(String &out) const;
    // The same text written to `text` (NUL-terminated); answers its length.
    static constexpr int kTextBytes = 19;
    int Format(char (&text)[kTextBytes]) const;
    static void ToString(const Address &address, String &out) { address.ToString(out); }

    Address operator+(int64_t bytes) const { return Address(*this, bytes); }
    Address operator-(int64_t bytes) const { return Address(value_ - static_cast<uint64_t>(bytes)); }
    Address &operator+=(int64_t bytes) { value_ += static_cast<uint64_t>(bytes); return *this; }
    Address &operator-=(int64_t bytes) { value_ -= static_cast<uint64_t>(bytes); return *this; }
    // Distance from `other` to this address, in bytes (wrapping).
    int64_t operator-(const Address &other) const { return static_cast<int64_t>(value_ - other.value_); }

    friend bool operator==(const Address &a, const Address &b) { return a.value_ == b.value_; }
    friend bool operator!=(const Address &a, const Address &b) { return a.value_ != b.value_; }
    friend bool operator<(const Address &a, const Address &b) { return a.value_ < b.value_; }
    friend bool operator<=(const Address &a, const Address &b) { return a.value_ <= b.value_; }
    friend bool operator>(const Address &a, const Address &b) { return a.value_ > b.value_; }
    friend bool operator>=(const Address &a, const Address &b) { return a.value_ >= b.value_; }

private:
    uint64_t value_ = 0;
};

// The zero addresses the address tables hand out when they have no address
// to give; both stay 0 for the whole run.
extern const Address gZeroAddress;
extern const Address gNoAddress;
