// The copy worker: one file after another, in chunks, checking the stop
// flag between chunks so that a cancel takes effect at once.
#include "setup/core/copy_job.h"

#include "core/log.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace setup {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

CopyJob::CopyJob(std::string sourceFolder, std::string targetFolder, std::vector<std::string> names)
    : source_(std::move(sourceFolder))
    , target_(std::move(targetFolder))
    , names_(std::move(names))
{
    for (const std::string &n : names_) {
        std::error_code ec;
        std::uintmax_t size = fs::file_size(source_ + "/" + n, ec);
        total_ += ec ? 0 : size;
    }
}

CopyJob::~CopyJob()
{
    Cancel();
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool CopyJob::Start(Listener listener)
{
    if (worker_.joinable()) {
        return false;
    }
    listener_ = std::move(listener);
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
    File in(std::fopen(source.c_str(), "rb"));
    if (!in) {
        return false;
    }
    fs::remove(target, ec);
    File out(std::fopen(target.c_str(), "wbx"));
    if (!out) {
        return false;
    }
    std::vector<char> buffer(ChunkBytes);
    bool ok = true;
    while (ok && !stop) {
        std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (n == 0) {
            ok = !std::ferror(in.get());
            break;
        }
        ok = std::fwrite(buffer.data(), 1, n, out.get()) == n;
        if (ok) {
            wrote(n);
        }
    }
    ok = std::fclose(out.release()) == 0 && ok && !stop;
    if (ok) {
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
