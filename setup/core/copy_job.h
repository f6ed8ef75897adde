// Copies the installed files from the medium to the target folder on a
// worker thread of its own, telling a listener what it does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace setup {

class CopyJob {
public:
    static constexpr std::size_t ChunkBytes = 65536;

    enum class Notice {
        CurrentName, // name: the file being copied now
        Progress,    // copied: bytes copied so far, all files together
        Failed,      // name: the file that could not be copied; the job ends
        Done,        // every file copied
    };
    // Called on the worker thread; the receiver hands the notice to its own
    // thread. A cancelled job posts nothing more.
    using Listener
        = std::function<void(Notice notice, const std::string &name, std::uint64_t copied)>;

    enum class Outcome { NotStarted, Running, Done, Failed, Cancelled };

    CopyJob(std::string sourceFolder, std::string targetFolder, std::vector<std::string> names);
    ~CopyJob(); // cancels and waits for the worker
    CopyJob(const CopyJob &) = delete;
    CopyJob &operator=(const CopyJob &) = delete;

    // The sum of the source files' sizes (a file that cannot be read counts
    // 0), and the progress range of the dialog: the total in chunks.
    std::uint64_t TotalBytes() const { return total_; }
    int ProgressRange() const { return static_cast<int>(total_ / ChunkBytes); }

    // Starts the worker; false when it cannot start.
    bool Start(Listener listener);
    // Asks the worker to stop; it does so before its next chunk, removing
    // the file it was writing. Safe from any thread.
    void Cancel() { stop_ = true; }
    // Waits for the worker to end and tells how it ended.
    Outcome Wait();
    // The files copied whole, in order; read it after Wait.
    const std::vector<std::string> &CopiedFiles() const { return copiedFiles_; }

    // Copies one file: the target is made anew (an old file of that name is
    // removed first, a link with it), written in chunks, given the source's
    // permissions with the owner's write permission, and the source's
    // modification time. Refuses to copy a file onto itself. False on any
    // failure or when stop is set; the unfinished target is then removed.
    static bool CopyOneFile(const std::string &source, const std::string &target,
        const std::atomic<bool> &stop, const std::function<void(std::size_t)> &wrote);

private:
    void Run();

    std::string source_, target_;
    std::vector<std::string> names_;
    std::uint64_t total_ = 0;
    std::uint64_t copied_ = 0;             // worker only
    std::vector<std::string> copiedFiles_; // worker only until Wait
    Listener listener_;
    std::atomic<bool> stop_ { false };
    std::atomic<Outcome> outcome_ { Outcome::NotStarted };
    std::thread worker_;
};

} // namespace setup
