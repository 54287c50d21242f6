// SPDX-License-Identifier: MIT
#pragma once

// The wire format between the SMB file system and its helper processes. Plain C++ without Qt,
// because the helper program builds it too.
//
// Every message is a frame: a 32-bit little-endian length, then that many bytes of body.
// Request body: Op (u8), then the op's fields. Reply body: ReplyKind (u8), errno (i32, 0 unless
// Failed), then the op's result fields. A request gets zero or more More replies (listings in
// batches, copy progress) and then exactly one Done or Failed. Integers are little-endian;
// a string is a u32 length and its bytes (UTF-8 names, URLs, file data).
//
// Requests and results:
//   SetCredentials Credentials                     -> -
//   ListFolder     url                            -> More/Done: u32 count, count x Entry, u64 folder id
//                  (the server's file id of the folder, as far as known; 0: not told)
//   ListShares     url "smb://HOST"               -> More/Done: u32 count, count x (name, u32 type)
//   Stat           url                            -> Entry
//   Open           url, u32 OpenFlags             -> u32 handle, u64 size
//   Read           u32 handle, u64 offset, u32 length -> u8 0, bytes | u8 1, u32 slot, u32 length
//                  (shorter than asked only at end of file; 1: the bytes are in a shared slot)
//   Write          u32 handle, u64 offset, bytes  -> -
//   Size           u32 handle                     -> u64 size
//   Truncate       u32 handle, u64 size           -> -
//   Close          u32 handle                     -> -
//   Remove         url                            -> -   (a file, or an empty folder)
//   Rename         from url, to url               -> -   (replaces an existing target)
//   SetAttributes  url, u32 DOS bits              -> -
//   MakeFolder     url                            -> -
//   Copy           from url, to url, u8 overwrite -> More (progress, no fields) ... Done
//                  (a Failed caused by the target follows a More holding u8 1)
//   SetTimes       url, i64 modified, i64 accessed -> -
//   Browse         url "smb://" or "smb://GROUP"  -> More/Done: u32 count, count x BrowseEntry
//                  (the workgroups of the network, or the servers of one; anonymous, and the
//                  only request for which the helper speaks the old SMB1 protocol)
// BrowseEntry: name, u32 BrowseType, comment.
// Entry: name, u64 size, u32 DOS attributes, i64 created, i64 modified, i64 accessed (seconds).
// Credentials: user, password, domain, then optionally u8 CredentialFlags (absent means 0), so
// the three-string form of older clients still reads; it must end the body.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fendrake::smbproto {

constexpr std::uint32_t kMaxFrame = 64u << 20;
// Largest Read a client asks for; the helper refuses more.
constexpr std::uint32_t kMaxRead = 8u << 20;
// The data of Read replies travels through memory the two processes share (a memfd that the
// client hands to the helper as descriptor kSharedFd, "--shared" on its command line): two
// slots of kMaxRead bytes, used in turn, so the helper may fill one (reading ahead) while the
// client copies out of the other. The client is done with a reply's slot before it sends its
// next request, and the helper writes a slot only while handling a later request.
constexpr int kSharedFd = 3;
constexpr std::uint32_t kSharedSlots = 2;
constexpr std::size_t kSharedSize = std::size_t(kSharedSlots) * kMaxRead;
// Entries per More reply of a listing.
constexpr std::uint32_t kListBatch = 512;

enum class Op : std::uint8_t {
    SetCredentials = 1,
    ListFolder,
    ListShares,
    Stat,
    Open,
    Read,
    Write,
    Size,
    Truncate,
    Close,
    Remove,
    Rename,
    SetAttributes,
    MakeFolder,
    Copy,
    SetTimes,
    Browse,
};

enum class ReplyKind : std::uint8_t { Done = 0, More = 1, Failed = 2 };

enum OpenFlags : std::uint32_t { kOpenRead = 0, kOpenReadWrite = 1, kOpenCreateTruncate = 2 };

// libsmbclient's share types (SMBC_FILE_SHARE, ...), repeated so the client needs no header of it.
enum ShareType : std::uint32_t { kShareDisk = 3, kSharePrinter = 4, kShareComms = 5, kShareIpc = 6 };

// libsmbclient's entry types of a browse list (SMBC_WORKGROUP, SMBC_SERVER).
enum BrowseType : std::uint32_t { kBrowseWorkgroup = 1, kBrowseServer = 2 };

struct BrowseEntry {
    std::string name;
    std::uint32_t type = 0;
    std::string comment;
};

struct Entry {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t attributes = 0;
    std::int64_t created = 0;
    std::int64_t modified = 0;
    std::int64_t accessed = 0;
};

struct Share {
    std::string name;
    std::uint32_t type = 0;
};

enum CredentialFlags : std::uint8_t {
    // Log in with the user's Kerberos ticket; user, password and domain are not used.
    kCredentialsKerberos = 1,
};

struct Credentials {
    std::string user;  // empty (and not kerberos): anonymous
    std::string password;
    std::string domain;
    bool kerberos = false;
};

// Builds one frame. The length prefix is filled in by frame().
class Writer {
public:
    Writer() : buf_(4, '\0') {}

    Writer& u8(std::uint8_t v);
    Writer& u32(std::uint32_t v);
    Writer& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Writer& u64(std::uint64_t v);
    Writer& i64(std::int64_t v) { return u64(static_cast<std::uint64_t>(v)); }
    Writer& str(std::string_view v);
    Writer& entry(const Entry& e);
    Writer& share(const Share& s);
    Writer& credentials(const Credentials& c);
    // A string of at most maxLen bytes filled in place: strSpace returns where its bytes go,
    // strCommit(len) fixes its length. Nothing else may be written in between.
    char* strSpace(std::uint32_t maxLen);
    void strCommit(std::uint32_t len);

    std::size_t bodySize() const { return buf_.size() - 4; }
    // The finished frame, length prefix included.
    const std::string& frame();

private:
    std::string buf_;
    std::size_t openString_ = 0;
};

// Reads the fields of one frame body. A read past the end or a string longer than what is left
// sets a sticky failure and yields zeros, so a decoder checks ok() once at the end.
class Reader {
public:
    explicit Reader(std::string_view body) : data_(body) {}

    std::uint8_t u8();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::uint64_t u64();
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    std::string str();
    std::string_view strView();
    Entry entry();
    Share share();
    // Reads to the end of the body; unknown flag bits fail the read.
    Credentials credentials();

    bool ok() const { return ok_; }
    bool atEnd() const { return ok_ && pos_ == data_.size(); }

private:
    bool take(std::size_t n);

    std::string_view data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Frame length prefix of a 4-byte header; 0 or more than kMaxFrame means a broken stream.
std::uint32_t frameLength(const unsigned char header[4]);

// Reply headers.
Writer replyHeader(ReplyKind kind, std::int32_t error = 0);

// The longest file name, in bytes, that servers take (Samba on a POSIX file system: 255).
constexpr std::size_t kMaxNameBytes = 255;
constexpr std::string_view kPartSuffix = ".fendrake-part";
// The name of the file a copy is written to beside its target before it replaces it: the
// target's name plus kPartSuffix, or, where that passes kMaxNameBytes, the name cut at a
// character boundary, "~" and 8 hex digits of a hash of the whole name, then the suffix, so a
// name that is legal for the target always gives one that is legal for its temporary file.
std::string partName(std::string_view utf8Name);

}  // namespace fendrake::smbproto
