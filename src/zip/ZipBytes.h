// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace fendrake::zipbytes {

// Little-endian fields of ZIP records.
inline quint16 get16(const char* p)
{
    // Bytes go through unsigned char so a byte of 0x80 or above is not sign-extended; the first
    // byte is the low one, so the bytes 0x34 0x12 give 0x1234.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | (u[1] << 8));
}

inline quint32 get32(const char* p)
{
    // Built from two 16-bit reads, low half first; get64 builds its value the same way from two
    // 32-bit halves.
    return quint32(get16(p)) | (quint32(get16(p + 2)) << 16);
}

inline quint64 get64(const char* p)
{
    return quint64(get32(p)) | (quint64(get32(p + 4)) << 32);
}

inline void put16(QByteArray& out, quint16 v)
{
    // The low byte goes first, matching get16; put32 likewise writes its low half first.
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}

inline void put32(QByteArray& out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kDescriptorSignature = 0x08074b50;
constexpr quint16 kZip64ExtraId = 0x0001;

}  // namespace fendrake::zipbytes
