// SPDX-License-Identifier: MIT
#include "smbhelper/SmbHelperServer.h"

#include "smbhelper/SmbEntries.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace fendrake {

namespace {

using namespace smbentries;
using smbproto::Entry;
using smbproto::Op;
using smbproto::Reader;
using smbproto::ReplyKind;
using smbproto::Writer;

constexpr std::size_t kCopyChunk = 1u << 20;
// libsmbclient refuses a single read beyond the server's maximum with EINVAL; reads start at
// the largest size Samba and Windows offer and halve down to this floor on such a refusal.
constexpr std::size_t kMinReadPiece = 64u << 10;
constexpr std::uint32_t kReadAheadMin = 1u << 20;
// Contexts without open files beyond this many are dropped before a new one is made.
constexpr std::size_t kMaxIdleContexts = 8;
constexpr int kIdleBeforeRelease = 1000;

bool readFull(int fd, void* buf, std::size_t len)
{
    auto* p = static_cast<char*>(buf);
    while (len > 0) {
        const ssize_t n = ::read(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeFull(int fd, const char* p, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

SmbHelperServer::SmbHelperServer(int fd, int smbTimeoutMs, char* shared, int sharedFd)
    : fd_(fd), smbTimeoutMs_(smbTimeoutMs), shared_(shared), sharedFd_(sharedFd)
{
}

SmbHelperServer::~SmbHelperServer()
{
    for (auto& [handle, f] : files_)
        smbc_getFunctionClose(f.context->ctx())(f.context->ctx(), f.file);
}

int SmbHelperServer::run()
{
    std::string body;
    for (;;) {
        if (slotsDirty_ && files_.empty() && !waitForRequest(kIdleBeforeRelease))
            releaseSlots();
        unsigned char header[4];
        if (!readFull(fd_, header, sizeof header))
            return 0;
        const std::uint32_t len = smbproto::frameLength(header);
        if (len == 0 || len > smbproto::kMaxFrame)
            return 2;
        body.resize(len);
        if (!readFull(fd_, body.data(), len))
            return 0;
        if (!handle(body))
            return 0;
    }
}

bool SmbHelperServer::handle(std::string_view body)
{
    Reader in(body);
    const auto op = static_cast<Op>(in.u8());
    switch (op) {
    case Op::SetCredentials: return setCredentials(in);
    case Op::ListFolder: return listFolder(in);
    case Op::ListShares: return listShares(in);
    case Op::Stat: return stat(in);
    case Op::Open: return open(in);
    case Op::Read: return read(in);
    case Op::Write: return write(in);
    case Op::Size: return size(in);
    case Op::Truncate: return truncate(in);
    case Op::Close: return close(in);
    case Op::Remove: return remove(in);
    case Op::Rename: return rename(in);
    case Op::SetAttributes: return setAttributes(in);
    case Op::MakeFolder: return makeFolder(in);
    case Op::Copy: return copy(in);
    case Op::SetTimes: return setTimes(in);
    case Op::Browse: return browse(in);
    }
    return failed(EPROTO);
}

// ---------------------------------------------------------------------------------------------
// Contexts

SmbContext* SmbHelperServer::context()
{
    if (!current_) {
        auto c = SmbContext::create(SmbContext::Credentials{}, smbTimeoutMs_);
        if (!c)
            return nullptr;
        current_ = c.get();
        contexts_.emplace(c->credentials().key(), std::move(c));
    }
    return current_;
}

SmbHelperServer::OpenFile* SmbHelperServer::file(std::uint32_t handle)
{
    auto it = files_.find(handle);
    return it == files_.end() ? nullptr : &it->second;
}

bool SmbHelperServer::setCredentials(Reader& in)
{
    const smbproto::Credentials wire = in.credentials();
    SmbContext::Credentials credentials;
    credentials.kerberos = wire.kerberos;
    if (!credentials.kerberos) {
        credentials.user = wire.user;
        credentials.password = wire.password;
        credentials.domain = wire.domain;
    }
    if (!in.atEnd())
        return failed(EPROTO);
    const std::string key = credentials.key();
    auto it = contexts_.find(key);
    if (it != contexts_.end()) {
        current_ = it->second.get();
        return done();
    }
    if (contexts_.size() >= kMaxIdleContexts) {
        for (auto i = contexts_.begin(); i != contexts_.end();) {
            if (i->second->openFiles == 0) {
                if (current_ == i->second.get())
                    current_ = nullptr;
                i = contexts_.erase(i);
            } else {
                ++i;
            }
        }
    }
    auto c = SmbContext::create(credentials, smbTimeoutMs_);
    if (!c)
        return failedErrno();
    current_ = c.get();
    contexts_.emplace(key, std::move(c));
    return done();
}

// ---------------------------------------------------------------------------------------------
// Listings

bool SmbHelperServer::listFolder(Reader& in)
{
    const std::string url = in.str();
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    SMBCFILE* dir = smbc_getFunctionOpendir(c->ctx())(c->ctx(), url.c_str());
    if (!dir)
        return failedErrno();
    // readdirplus brings the same fields as readdirplus2 without building a struct stat per
    // entry, which costs ten times the client's CPU time on large folders. Only the folder's
    // own entry "." (which servers list first) is read with readdirplus2, for its file id:
    // the folder's identity, whatever path led to it.
    auto readdirplus = smbc_getFunctionReaddirPlus(c->ctx());
    auto readdirplus2 = smbc_getFunctionReaddirPlus2(c->ctx());
    std::uint64_t folderId = 0;
    bool pastSelf = false;
    std::vector<Entry> batch;
    bool alive = true;
    auto flush = [&](ReplyKind kind) {
        Writer w = smbproto::replyHeader(kind);
        w.u32(static_cast<std::uint32_t>(batch.size()));
        for (const Entry& e : batch)
            w.entry(e);
        w.u64(folderId);
        batch.clear();
        return send(w);
    };
    for (;;) {
        struct stat st {};
        const libsmb_file_info* info = pastSelf ? readdirplus(c->ctx(), dir) : readdirplus2(c->ctx(), dir, &st);
        if (!info)
            break;
        if (!pastSelf && info->name && !std::strcmp(info->name, "."))
            folderId = static_cast<std::uint64_t>(st.st_ino);
        pastSelf = true;
        if (!info->name || !std::strcmp(info->name, ".") || !std::strcmp(info->name, ".."))
            continue;
        batch.push_back(entryFrom(info));
        if (batch.size() >= smbproto::kListBatch && !(alive = flush(ReplyKind::More)))
            break;
    }
    smbc_getFunctionClosedir(c->ctx())(c->ctx(), dir);
    return alive && flush(ReplyKind::Done);
}

bool SmbHelperServer::listShares(Reader& in)
{
    const std::string url = in.str();
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    SMBCFILE* dir = smbc_getFunctionOpendir(c->ctx())(c->ctx(), url.c_str());
    if (!dir)
        return failedErrno();
    std::vector<smbproto::Share> shares;
    while (const smbc_dirent* d = smbc_getFunctionReaddir(c->ctx())(c->ctx(), dir)) {
        if (d->smbc_type >= SMBC_FILE_SHARE && d->smbc_type <= SMBC_IPC_SHARE)
            shares.push_back({d->name, d->smbc_type});
    }
    smbc_getFunctionClosedir(c->ctx())(c->ctx(), dir);
    Writer w = smbproto::replyHeader(ReplyKind::Done);
    w.u32(static_cast<std::uint32_t>(shares.size()));
    for (const auto& s : shares)
        w.share(s);
    return send(w);
}

bool SmbHelperServer::browse(Reader& in)
{
    const std::string url = in.str();
    if (!in.atEnd())
        return failed(EPROTO);
    // Only the network ("smb://") and one workgroup ("smb://GROUP"): the SMB1 context must
    // not reach a share.
    constexpr std::string_view kScheme = "smb://";
    if (url.compare(0, kScheme.size(), kScheme) != 0 || url.find('/', kScheme.size()) != std::string::npos)
        return failed(EINVAL);
    if (!browser_) {
        browser_ = SmbContext::create(SmbContext::Credentials{}, smbTimeoutMs_, SmbContext::Purpose::Browsing);
        if (!browser_)
            return failedErrno();
    }
    SMBCCTX* ctx = browser_->ctx();
    SMBCFILE* dir = smbc_getFunctionOpendir(ctx)(ctx, url.c_str());
    if (!dir)
        return failedErrno();
    std::vector<smbproto::BrowseEntry> entries;
    while (const smbc_dirent* d = smbc_getFunctionReaddir(ctx)(ctx, dir)) {
        if ((d->smbc_type == SMBC_WORKGROUP || d->smbc_type == SMBC_SERVER) && d->name[0] != '\0')
            entries.push_back({d->name, d->smbc_type, d->comment ? d->comment : ""});
    }
    smbc_getFunctionClosedir(ctx)(ctx, dir);
    Writer w = smbproto::replyHeader(ReplyKind::Done);
    w.u32(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries)
        w.str(e.name).u32(e.type).str(e.comment);
    return send(w);
}

// A folder listing carries what a stat does not: the exact DOS bits and the creation time.
bool SmbHelperServer::statByListing(const std::string& url, Entry* out)
{
    std::string parent, encoded;
    if (!splitUrl(url, &parent, &encoded))
        return false;
    const std::string name = percentDecode(encoded);
    SmbContext* c = current_;
    SMBCFILE* dir = smbc_getFunctionOpendir(c->ctx())(c->ctx(), parent.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (const libsmb_file_info* info = smbc_getFunctionReaddirPlus(c->ctx())(c->ctx(), dir)) {
        if (!info->name)
            continue;
        if (name == info->name || (!found && equalsIgnoringAsciiCase(name, info->name))) {
            *out = entryFrom(info);
            found = true;
            if (name == info->name)
                break;
        }
    }
    smbc_getFunctionClosedir(c->ctx())(c->ctx(), dir);
    return found;
}

bool SmbHelperServer::stat(Reader& in)
{
    const std::string url = in.str();
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    struct stat st;
    if (smbc_getFunctionStat(c->ctx())(c->ctx(), url.c_str(), &st) < 0)
        return failedErrno();
    Entry e;
    if (!statByListing(url, &e))
        e = entryFromStat(st);
    Writer w = smbproto::replyHeader(ReplyKind::Done);
    w.entry(e);
    return send(w);
}

// ---------------------------------------------------------------------------------------------
// Open files

bool SmbHelperServer::open(Reader& in)
{
    const std::string url = in.str();
    const std::uint32_t mode = in.u32();
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    int flags = O_RDONLY;
    if (mode == smbproto::kOpenReadWrite)
        flags = O_RDWR;
    else if (mode == smbproto::kOpenCreateTruncate)
        flags = O_RDWR | O_CREAT | O_TRUNC;
    else if (mode != smbproto::kOpenRead)
        return failed(EINVAL);
    SMBCFILE* f = smbc_getFunctionOpen(c->ctx())(c->ctx(), url.c_str(), flags, 0644);
    if (!f)
        return failedErrno();
    struct stat st;
    if (smbc_getFunctionFstat(c->ctx())(c->ctx(), f, &st) < 0) {
        const int saved = errno;
        smbc_getFunctionClose(c->ctx())(c->ctx(), f);
        return failed(saved);
    }
    const std::uint32_t handle = nextHandle_++;
    OpenFile& opened = files_[handle];
    opened.context = c;
    opened.file = f;
    opened.readOnly = flags == O_RDONLY;
    ++c->openFiles;
    Writer w = smbproto::replyHeader(ReplyKind::Done);
    w.u32(handle).u64(static_cast<std::uint64_t>(st.st_size));
    return send(w);
}

// Builds the Done reply of a Read; false with errno set on failure. The data goes straight
// into the reply frame: no copy between the server and the socket.
// The pages of the read slots stay with a helper that goes on reading (dropping them after every
// file made each file fault in and zero up to 16 MiB anew); one that has nothing open and no
// request for a while gives them back.
bool SmbHelperServer::waitForRequest(int timeoutMs)
{
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        return n != 0;
    }
}

void SmbHelperServer::releaseSlots()
{
    slotsDirty_ = false;
    if (sharedFd_ >= 0)
        ::fallocate(sharedFd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(smbproto::kSharedSize));
}

bool SmbHelperServer::readReply(OpenFile& f, std::uint64_t offset, std::uint32_t length, Writer* reply,
                                std::size_t* got, std::uint32_t* slotOut)
{
    SMBCCTX* ctx = f.context->ctx();
    if (smbc_getFunctionLseek(ctx)(ctx, f.file, static_cast<off_t>(offset), SEEK_SET) < 0)
        return false;
    *reply = smbproto::replyHeader(ReplyKind::Done);
    char* data;
    std::uint32_t slot = 0;
    if (shared_) {
        slot = nextSlot_;
        nextSlot_ = (nextSlot_ + 1) % smbproto::kSharedSlots;
        data = shared_ + std::size_t(slot) * smbproto::kMaxRead;
        slotsDirty_ = true;
    } else {
        reply->u8(0);
        data = reply->strSpace(length);
    }
    *got = 0;
    while (*got < length) {
        const std::size_t ask = std::min<std::size_t>(length - *got, f.context->readPiece);
        const ssize_t n = smbc_getFunctionRead(ctx)(ctx, f.file, data + *got, ask);
        if (n < 0 && errno == EINVAL && f.context->readPiece > kMinReadPiece) {
            f.context->readPiece /= 2;
            continue;
        }
        if (n < 0)
            return false;
        if (n == 0)
            break;
        *got += static_cast<std::size_t>(n);
    }
    *slotOut = slot;
    if (shared_)
        reply->u8(1).u32(slot).u32(static_cast<std::uint32_t>(*got));
    else
        reply->strCommit(static_cast<std::uint32_t>(*got));
    return true;
}

bool SmbHelperServer::read(Reader& in)
{
    const std::uint32_t handle = in.u32();
    const std::uint64_t offset = in.u64();
    const std::uint32_t length = in.u32();
    OpenFile* f = file(handle);
    if (!in.atEnd() || length > smbproto::kMaxRead)
        return failed(EPROTO);
    if (!f)
        return failed(EBADF);
    std::size_t got = 0;
    std::uint32_t slot = 0;
    if (f->ahead && f->aheadOffset == offset) {
        // Short of what was asked is fine: only an empty reply means end of file.
        got = std::min<std::size_t>(f->aheadGot, length);
        f->ahead = false;
        Writer reply = smbproto::replyHeader(ReplyKind::Done);
        reply.u8(1).u32(f->aheadSlot).u32(static_cast<std::uint32_t>(got));
        if (!send(reply))
            return false;
    } else {
        f->ahead = false;
        Writer reply;
        if (!readReply(*f, offset, length, &reply, &got, &slot))
            return failedErrno();
        if (!send(reply))
            return false;
    }
    // A full large read is most likely followed by the next one, twice as large (the client
    // doubles its sequential fetches): read it now, into the other slot, while the client
    // copies this one. A failure here is dropped; the real request will meet and report it.
    if (shared_ && got == length && length >= kReadAheadMin) {
        const std::uint32_t nextLength = std::min<std::uint32_t>(2 * length, smbproto::kMaxRead);
        Writer next;
        std::size_t nextGot = 0;
        if (readReply(*f, offset + got, nextLength, &next, &nextGot, &slot)) {
            f->ahead = true;
            f->aheadSlot = slot;
            f->aheadOffset = offset + got;
            f->aheadGot = nextGot;
        }
    }
    return true;
}

bool SmbHelperServer::write(Reader& in)
{
    const std::uint32_t handle = in.u32();
    const std::uint64_t offset = in.u64();
    const std::string_view data = in.strView();
    OpenFile* f = file(handle);
    if (!in.atEnd())
        return failed(EPROTO);
    if (!f)
        return failed(EBADF);
    f->ahead = false;
    SMBCCTX* ctx = f->context->ctx();
    if (smbc_getFunctionLseek(ctx)(ctx, f->file, static_cast<off_t>(offset), SEEK_SET) < 0)
        return failedErrno();
    std::size_t put = 0;
    while (put < data.size()) {
        const ssize_t n = smbc_getFunctionWrite(ctx)(ctx, f->file, data.data() + put, data.size() - put);
        if (n <= 0)
            return n < 0 ? failedErrno() : failed(EIO);
        put += static_cast<std::size_t>(n);
    }
    return done();
}

bool SmbHelperServer::size(Reader& in)
{
    const std::uint32_t handle = in.u32();
    OpenFile* f = file(handle);
    if (!in.atEnd())
        return failed(EPROTO);
    if (!f)
        return failed(EBADF);
    struct stat st;
    if (smbc_getFunctionFstat(f->context->ctx())(f->context->ctx(), f->file, &st) < 0)
        return failedErrno();
    Writer w = smbproto::replyHeader(ReplyKind::Done);
    w.u64(static_cast<std::uint64_t>(st.st_size));
    return send(w);
}

bool SmbHelperServer::truncate(Reader& in)
{
    const std::uint32_t handle = in.u32();
    const std::uint64_t length = in.u64();
    OpenFile* f = file(handle);
    if (!in.atEnd())
        return failed(EPROTO);
    if (!f)
        return failed(EBADF);
    f->ahead = false;
    return doneIf(smbc_getFunctionFtruncate(f->context->ctx())(f->context->ctx(), f->file, static_cast<off_t>(length)) >= 0);
}

bool SmbHelperServer::close(Reader& in)
{
    const std::uint32_t handle = in.u32();
    auto it = files_.find(handle);
    if (!in.atEnd())
        return failed(EPROTO);
    if (it == files_.end())
        return failed(EBADF);
    SmbContext* c = it->second.context;
    SMBCFILE* f = it->second.file;
    const bool readOnly = it->second.readOnly;
    files_.erase(it);
    --c->openFiles;
    // A file that was only read has nothing left to report: the client goes on at once (to the
    // next file, on another helper) while this one waits for the server's answer.
    if (readOnly) {
        const bool sent = done();
        smbc_getFunctionClose(c->ctx())(c->ctx(), f);
        return sent;
    }
    const int rc = smbc_getFunctionClose(c->ctx())(c->ctx(), f);
    return rc < 0 ? failed(errno) : done();
}

// ---------------------------------------------------------------------------------------------
// Changes

bool SmbHelperServer::remove(Reader& in)
{
    const std::string url = in.str();
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    struct stat st;
    if (smbc_getFunctionStat(c->ctx())(c->ctx(), url.c_str(), &st) < 0)
        return failedErrno();
    if (!S_ISDIR(st.st_mode)) {
        return doneIf(smbc_getFunctionUnlink(c->ctx())(c->ctx(), url.c_str()) >= 0);
    }
    if (smbc_getFunctionRmdir(c->ctx())(c->ctx(), url.c_str()) < 0)
        return failedErrno();
    // libsmbclient reports success for a folder that is not empty and then keeps it.
    if (smbc_getFunctionStat(c->ctx())(c->ctx(), url.c_str(), &st) == 0)
        return failed(ENOTEMPTY);
    return done();
}

bool SmbHelperServer::rename(Reader& in)
{
    const std::string from = in.str();
    const std::string to = in.str();
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    return doneIf(smbc_getFunctionRename(c->ctx())(c->ctx(), from.c_str(), c->ctx(), to.c_str()) >= 0);
}

bool SmbHelperServer::setAttributes(Reader& in)
{
    const std::string url = in.str();
    std::uint32_t bits = in.u32() & 0x27;
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    // libsmbclient takes 0 and FILE_ATTRIBUTE_NORMAL as "leave unchanged", so clearing every bit
    // is asked as NOT_CONTENT_INDEXED alone, which servers accept and which changes nothing a
    // user sees.
    if (bits == 0)
        bits = 0x2000;
    char value[16];
    std::snprintf(value, sizeof value, "0x%x", bits);
    return doneIf(smbc_getFunctionSetxattr(c->ctx())(c->ctx(), url.c_str(), "system.dos_attr.mode", value, std::strlen(value), 0) >= 0);
}

bool SmbHelperServer::setTimes(Reader& in)
{
    const std::string url = in.str();
    const std::int64_t modified = in.i64();
    const std::int64_t accessed = in.i64();
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    struct timeval times[2] = {{static_cast<time_t>(accessed), 0}, {static_cast<time_t>(modified), 0}};
    return doneIf(smbc_getFunctionUtimes(c->ctx())(c->ctx(), url.c_str(), times) >= 0);
}

bool SmbHelperServer::makeFolder(Reader& in)
{
    const std::string url = in.str();
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    return doneIf(smbc_getFunctionMkdir(c->ctx())(c->ctx(), url.c_str(), 0755) >= 0);
}

bool SmbHelperServer::copyData(SMBCFILE* from, SMBCFILE* to, bool* atTarget)
{
    SMBCCTX* ctx = current_->ctx();
    std::vector<char> buf(kCopyChunk);
    for (;;) {
        const ssize_t n = smbc_getFunctionRead(ctx)(ctx, from, buf.data(), buf.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        ssize_t put = 0;
        while (put < n) {
            const ssize_t w = smbc_getFunctionWrite(ctx)(ctx, to, buf.data() + put, static_cast<std::size_t>(n - put));
            if (w <= 0) {
                if (w == 0)
                    errno = EIO;
                *atTarget = true;
                return false;
            }
            put += w;
        }
        // Progress keeps the client's per-reply time bound from firing on a long copy.
        Writer progress = smbproto::replyHeader(ReplyKind::More);
        if (!send(progress)) {
            errno = EPIPE;
            return false;
        }
    }
}

// The bytes go to a temporary file beside the target first (smbproto::partName) and replace the
// target only when complete, so a failed copy never leaves a cut-off file under the target's
// name. A failure that the target caused is announced by a More reply holding 1 just before the
// Failed reply, so that the client names the target in its message.
bool SmbHelperServer::copy(Reader& in)
{
    const std::string from = in.str();
    const std::string to = in.str();
    const bool overwrite = in.u8() != 0;
    SmbContext* c = requestContext(in);
    if (!c)
        return refuse(in);
    SMBCCTX* ctx = c->ctx();
    auto targetFailed = [this](int error) {
        Writer side = smbproto::replyHeader(ReplyKind::More);
        side.u8(1);
        return send(side) && failed(error);
    };
    struct stat st;
    if (!overwrite && smbc_getFunctionStat(ctx)(ctx, to.c_str(), &st) == 0)
        return targetFailed(EEXIST);
    std::string parent, encodedName;
    if (!splitUrl(to, &parent, &encodedName))
        return targetFailed(EINVAL);
    const std::string part = parent + '/' + percentEncode(smbproto::partName(percentDecode(encodedName)));
    SMBCFILE* source = smbc_getFunctionOpen(ctx)(ctx, from.c_str(), O_RDONLY, 0);
    if (!source)
        return failedErrno();
    SMBCFILE* target = smbc_getFunctionOpen(ctx)(ctx, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!target) {
        const int saved = errno;
        smbc_getFunctionClose(ctx)(ctx, source);
        return targetFailed(saved);
    }
    bool atTarget = false;
    bool ok = copyData(source, target, &atTarget);
    int error = ok ? 0 : (errno ? errno : EIO);
    smbc_getFunctionClose(ctx)(ctx, source);
    if (smbc_getFunctionClose(ctx)(ctx, target) < 0 && ok) {
        ok = false;
        atTarget = true;
        error = errno ? errno : EIO;
    }
    if (ok && smbc_getFunctionRename(ctx)(ctx, part.c_str(), ctx, to.c_str()) < 0) {
        ok = false;
        atTarget = true;
        error = errno ? errno : EIO;
    }
    if (!ok) {
        smbc_getFunctionUnlink(ctx)(ctx, part.c_str());
        if (error == EPIPE)
            return false;
        return atTarget ? targetFailed(error) : failed(error);
    }
    return done();
}

// ---------------------------------------------------------------------------------------------
// Replies

bool SmbHelperServer::send(Writer& reply)
{
    const std::string& frame = reply.frame();
    return writeFull(fd_, frame.data(), frame.size());
}

bool SmbHelperServer::done()
{
    Writer w = smbproto::replyHeader(ReplyKind::Done);
    return send(w);
}

bool SmbHelperServer::failed(int error)
{
    Writer w = smbproto::replyHeader(ReplyKind::Failed, error);
    return send(w);
}

// The context for a request whose arguments have all been read; nullptr for a malformed request
// or when no context can be made, and refuse() then gives the reply.
SmbContext* SmbHelperServer::requestContext(const Reader& in)
{
    return in.atEnd() ? context() : nullptr;
}

bool SmbHelperServer::refuse(const Reader& in)
{
    return in.atEnd() ? failedErrno() : failed(EPROTO);
}

// Done after a libsmbclient call that succeeded, else Failed with the call's errno.
bool SmbHelperServer::doneIf(bool succeeded)
{
    return succeeded ? done() : failedErrno();
}

bool SmbHelperServer::failedErrno()
{
    // libsmbclient sometimes fails without setting errno; the client maps 0 to a generic error.
    return failed(errno);
}

}  // namespace fendrake
