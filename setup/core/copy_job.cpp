// The copy worker: one file after another, in chunks, checking the stop
// flag between chunks so that a cancel takes effect at once.
#include "setup/core/copy_job.h"

#include "core/log.h"
#include "platform/files/files.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace setup {

namespace fs = std::filesystem;

namespace {

// Copies a list of files on a worker thread and reports progress through a listener. Start
// launches Run, which passes each name to CopyOneFile and stops at the first failure or cancel.
// The atomic stop flag is how other threads reach the worker, and the outcome is read back through
// Wait, which joins it first. The listener runs on the worker, so a slow one delays the copy.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A source file opened the way the game opens its files: never waiting (a
// FIFO on the medium would block the copy for good) and only a regular file.
class Source {
public:
    explicit Source(const std::string &path)
        : handle_(platform::files::OpenRegular(path, platform::files::OpenMode::ReadShared, &why_))
    {
    }
    ~Source() { platform::files::Close(handle_); }
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;
    bool IsOpen() const { return handle_ != platform::files::InvalidHandle; }
    const std::string &Why() const { return why_; }
    platform::files::Handle Get() const { return handle_; }

private:
    // Must stay declared before handle_: members are initialised in declaration order, and opening
    // the handle is given the address of this string.
    std::string why_;
    platform::files::Handle handle_;
};

} // namespace

CopyJob::CopyJob(std::string sourceFolder, std::string targetFolder, std::vector<std::string> names)
    : source_(std::move(sourceFolder))
    , target_(std::move(targetFolder))
    , names_(std::move(names))
{
    for (const std::string &n : names_) {
        std::error_code ec;
        std::uintmax_t size = fs::file_size(source_ + "/" + n, ec);
        // On error file_size returns the largest value of its type, which would wrap the sum.
        total_ += ec ? 0 : size;
    }
}

CopyJob::~CopyJob()
{
    // The flag comes before the join, or destruction would wait for all the remaining files.
    // Destroying a thread that is still joinable would end the program.
    Cancel();
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool CopyJob::Start(Listener listener)
{
    // A finished worker stays joinable until Wait, so a second Start is refused until then.
    if (worker_.joinable()) {
        return false;
    }
    listener_ = std::move(listener);
    // Set before the thread exists; set afterwards, it could overwrite the result of a worker that
    // had already finished.
    outcome_ = Outcome::Running;
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
        outcome_ = Outcome::NotStarted;
        return false;
    }
    return true;
}

CopyJob::Outcome CopyJob::Wait()
{
    if (worker_.joinable()) {
        worker_.join();
    }
    return outcome_;
}

void CopyJob::Run()
{
    for (const std::string &name : names_) {
        if (stop_) {
            outcome_ = Outcome::Cancelled;
            return;
        }
        listener_(Notice::CurrentName, name, copied_);
        bool ok
            = CopyOneFile(source_ + "/" + name, target_ + "/" + name, stop_, [&](std::size_t n) {
                  copied_ += n;
                  listener_(Notice::Progress, name, copied_);
              });
        // Comes before the test of ok, because CopyOneFile also returns false when stopped and a
        // cancel would be reported as a failure.
        if (stop_) {
            outcome_ = Outcome::Cancelled;
            return;
        }
        if (!ok) {
            Log::Printf("Setup: cannot copy %s to %s\n", name.c_str(), target_.c_str());
            outcome_ = Outcome::Failed;
            listener_(Notice::Failed, name, copied_);
            return;
        }
        copiedFiles_.push_back(name);
    }
    outcome_ = Outcome::Done;
    listener_(Notice::Done, {}, copied_);
}

bool CopyJob::CopyOneFile(const std::string &source, const std::string &target,
    const std::atomic<bool> &stop, const std::function<void(std::size_t)> &wrote)
{
    std::error_code ec;
    // Copying a file onto itself would empty it before it is read.
    if (fs::exists(target, ec) && fs::equivalent(source, target, ec)) {
        return false;
    }
    Source in(source);
    if (!in.IsOpen()) {
        Log::Printf("Setup: cannot read %s: %s\n", source.c_str(), in.Why().c_str());
        return false;
    }
    // Done only once the source is open, so an unreadable source leaves the old target in place.
    // The error is ignored because the exclusive "x" mode below fails if the file is still there.
    fs::remove(target, ec);
    File out(std::fopen(target.c_str(), "wbx"));
    if (!out) {
        return false;
    }
    std::vector<char> buffer(ChunkBytes);
    std::uintmax_t copiedBytes = 0;
    bool ok = true;
    while (ok && !stop) {
        std::size_t n = platform::files::Read(in.Get(), buffer.data(), buffer.size());
        if (n == 0) {
            // The end of the file, or a read that failed: the bytes copied
            // tell them apart.
            const std::uintmax_t size = fs::file_size(source, ec);
            // If reading ends after 65536 bytes of a 100000-byte file, the sizes differ and the
            // copy fails.
            ok = !ec && size == copiedBytes;
            break;
        }
        copiedBytes += n;
        ok = std::fwrite(buffer.data(), 1, n, out.get()) == n;
        if (ok) {
            wrote(n);
        }
    }
    // Closing comes first in the expression so that it happens whatever ok holds, and it can
    // reveal a failed write of buffered data. Releasing the pointer prevents a second close.
    ok = std::fclose(out.release()) == 0 && ok && !stop;
    if (ok) {
        // Follows the close, since a late flush could change the modification time. A read-only
        // 0444 source gives a 0644 target; if the permissions cannot be read, the owner gets read
        // and write.
        fs::perms perms = fs::status(source, ec).permissions();
        fs::permissions(target, (ec ? fs::perms::owner_read : perms) | fs::perms::owner_write, ec);
        ok = !ec;
        fs::file_time_type when = fs::last_write_time(source, ec);
        ok = ok && !ec;
        if (ok) {
            fs::last_write_time(target, when, ec);
            ok = !ec;
        }
    }
    if (!ok) {
        fs::remove(target, ec);
    }
    return ok;
}

} // namespace setup
