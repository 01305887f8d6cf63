#include "output/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "commands/cancel.h"
#include "commands/tool_error.h"

namespace kest::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTempSuffix = ".kest-XXXXXX.tmp";
constexpr int kTempRandomAndSuffix = 4;  // mkstemps keeps ".tmp" after the X's

bool Identity(const std::string& path, struct stat& st) { return !path.empty() && ::stat(path.c_str(), &st) == 0; }
bool SameIdentity(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool AskToOverwrite(const std::string& path) {
    std::fprintf(stderr, "File '%s' already exists. Overwrite? [y/N] ", kest::tool::Shown(path).c_str());
    std::fflush(stderr);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, stdin)) {
        std::fputc('\n', stderr);
        return false;
    }
    return answer[0] == 'y' || answer[0] == 'Y';
}

unsigned NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// What cannot go back: a pipe, a FIFO or a socket.
bool StreamOf(const struct stat& st) { return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); }

std::size_t NameLimit(const fs::path& folder) {
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// `name` cut to at most `bytes`, never inside a UTF-8 character.
std::string CutName(const std::string& name, std::size_t bytes) {
    if (name.size() <= bytes) return name;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return name.substr(0, end);
}

// `stem.word.ext`, then `stem.word-2.ext` and on, the stem shortened where
// the whole would pass the file system's limit on a name.
std::string SideName(const fs::path& target, const char* word, int serial) {
    const std::string stem = target.stem().string(), extension = target.extension().string();
    std::string middle = std::string(".") + word;
    if (serial > 1) middle += "-" + std::to_string(serial);
    const std::size_t limit = NameLimit(target.parent_path());
    const std::size_t room = limit > middle.size() + extension.size() ? limit - middle.size() - extension.size() : 0;
    return (target.parent_path() / (CutName(stem, room) + middle + extension)).string();
}

// `from` takes the name `to` unless a file has it; errno's EEXIST then.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system without the flag: a hard link fails rather than replace.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Nor hard links: the name was free a moment ago.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Where the temporary file goes into a free name beside `target`; empty
// when none could be had.
std::string MoveBeside(const std::string& temp, const std::string& target, const char* word) {
    for (int serial = 1; serial < 1000; ++serial) {
        const std::string name = SideName(fs::path(target), word, serial);
        const int error = RenameNoReplace(temp, name);
        if (error == 0) return name;
        if (error != EEXIST) break;
    }
    return {};
}

// Once the output is the stream stderr goes to, a message would land in
// the middle of the output's bytes.
void SilenceMessagesWhenSharing(const struct stat& output) {
    struct stat error {};
    if (::fstat(STDERR_FILENO, &error) != 0 || !SameIdentity(output, error) || ::isatty(STDERR_FILENO)) return;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    std::fflush(stderr);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
}

}  // namespace

void AddOverwriteOptions(CLI::App& command, Overwrite& policy) {
    // CLI11 runs the callbacks in the order the options are declared, so the
    // second one sees the first one's choice whatever order they were typed in.
    command.add_flag_callback(
        "-y,--overwrite", [&policy] { policy = Overwrite::Always; }, "replace an existing output file without asking");
    command.add_flag_callback(
        "-n,--no-overwrite",
        [&policy] {
            if (policy == Overwrite::Always)
                throw UsageError("-y and -n contradict each other: -y replaces an existing output file, -n never "
                                 "does; give one");
            policy = Overwrite::Never;
        },
        "never replace an existing output file");
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return Identity(a, sa) && Identity(b, sb) && SameIdentity(sa, sb);
}

bool NamesStandardOutput(const std::string& name) {
    for (const char* alias : {"-", "pipe:", "pipe:1", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "/proc/thread-self/fd/1"})
        if (name == alias) return true;
    return false;
}

fs::path WhereMade(const std::string& name) {
    std::error_code error;
    const fs::path path = fs::weakly_canonical(name.empty() ? "." : name, error);
    return error ? fs::path(name) : path;
}

bool SameTarget(const std::string& a, const std::string& b) {
    if (NamesStandardOutput(a) || NamesStandardOutput(b)) return NamesStandardOutput(a) && NamesStandardOutput(b);
    // A name not made yet is compared by where it would be made.
    return WhereMade(a) == WhereMade(b) || SameFile(a, b);
}

OutputTarget::OutputTarget(std::string path, Overwrite policy, const std::vector<std::string>& inputs)
    : path_(std::move(path)), realPath_(path_), mayReplace_(policy == Overwrite::Always) {
    struct stat st {};
    if (NamesStandardOutput(path_)) {
        // Nothing to replace and no name to take: the stream is written as it is.
        direct_ = stdout_ = true;
        if (::fstat(STDOUT_FILENO, &st) != 0) throw ToolError("cannot write to standard output: it is closed");
        if (::isatty(STDOUT_FILENO))
            throw ToolError("standard output is a terminal; send it to a file or a pipe (> file, | program)");
        stream_ = StreamOf(st);
        if (S_ISREG(st.st_mode))
            for (const std::string& input : inputs) {
                struct stat in {};
                if (Identity(input, in) && SameIdentity(st, in))
                    throw ToolError("standard output is the input " + kest::tool::Shown(input) + "; send it to another file");
            }
        SilenceMessagesWhenSharing(st);
        return;
    }
    CheckInputs(inputs);
    if (::stat(path_.c_str(), &st) != 0) {
        mode_ = NewFileMode();
        // A link to a file yet to be made: the file is made where it points,
        // as writing through the link would.
        std::error_code error;
        const fs::path link = fs::read_symlink(path_, error);
        if (!error) realPath_ = (link.is_absolute() ? link : fs::path(path_).parent_path() / link).string();
        return;
    }
    if (S_ISDIR(st.st_mode)) throw ToolError("cannot create " + kest::tool::Shown(path_) + ": it is a folder; name a file in it");
    // /dev/stderr and its kind name an open file, whatever it is.
    if (!S_ISREG(st.st_mode) || path_.rfind("/dev/", 0) == 0 || path_.rfind("/proc/", 0) == 0) {
        direct_ = true;
        stream_ = StreamOf(st);
        SilenceMessagesWhenSharing(st);
        return;
    }
    if (policy == Overwrite::Never) throw ToolError(kest::tool::Shown(path_) + " already exists and -n says not to replace it");
    if (policy == Overwrite::Ask) {
        if (!::isatty(STDIN_FILENO)) throw ToolError(kest::tool::Shown(path_) + " already exists; add -y to replace it");
        if (!AskToOverwrite(path_)) throw ToolError(kest::tool::Shown(path_) + " already exists and was kept");
    }
    replaces_ = true;
    mayReplace_ = true;
    mode_ = st.st_mode & 07777u;
    // Replacing a symlink's target keeps the link, as writing through it would.
    struct stat link {};
    std::error_code error;
    if (::lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        const fs::path real = fs::canonical(path_, error);
        if (!error) realPath_ = real.string();
    }
}

void OutputTarget::CheckInputs(const std::vector<std::string>& inputs) const {
    struct stat out {};
    if (!Identity(path_, out)) return;
    for (const std::string& input : inputs) {
        struct stat in {};
        if (!Identity(input, in) || !SameIdentity(out, in)) continue;
        throw ToolError((input == path_ ? kest::tool::Shown(path_) + " is the input itself"
                                        : kest::tool::Shown(path_) + " is the same file as the input " + kest::tool::Shown(input)) +
                        "; write the output to another file");
    }
}

OutputTarget::~OutputTarget() { Discard(); }

std::string OutputTarget::Shown() const { return stdout_ ? std::string("standard output") : kest::tool::Shown(path_); }

int OutputTarget::Open() {
    if (fd_ >= 0) return fd_;
    if (stdout_) return fd_ = STDOUT_FILENO;
    if (direct_) {
        // Opening a FIFO waits for its reader; a cancel ends the wait.
        for (;;) {
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ >= 0) return fd_;
            if (errno != EINTR) throw ToolError("cannot open " + Shown() + ": " + std::strerror(errno));
            StopWhenCancelled("cancelled while waiting for " + Shown() + " to be read; nothing was written");
        }
    }
    const fs::path real(realPath_);
    const std::size_t limit = NameLimit(real.parent_path());
    const std::string suffix = kTempSuffix;
    const std::string base = CutName(real.filename().string(), limit > suffix.size() ? limit - suffix.size() : 0);
    std::string name = (real.parent_path() / (base + suffix)).string();
    const int fd = ::mkostemps(name.data(), kTempRandomAndSuffix, O_CLOEXEC);
    if (fd < 0) throw ToolError("cannot create " + Shown() + ": " + std::strerror(errno));
    ::fchmod(fd, static_cast<mode_t>(mode_));
    temp_ = name;
    return fd_ = fd;
}

void OutputTarget::CloseDescriptor() {
    if (fd_ < 0 || stdout_) return;
    const int result = ::close(fd_);
    const int error = errno;
    fd_ = -1;
    // A network file system may report the last writes only now.
    if (result != 0 && error != EINTR) {
        Discard();
        throw ToolError("writing " + Shown() + " failed: " + std::strerror(error));
    }
}

void OutputTarget::Commit() {
    CloseDescriptor();
    if (direct_ || temp_.empty()) return;
    StopAt("commit");
    // Up to the last moment a cancel keeps the file from taking its place.
    if (CancelRequested()) {
        Discard();
        throw CancelledError("cancelled; " + Shown() + (replaces_ ? " was left as it was" : " was not created"));
    }
    if (mayReplace_) {
        if (::rename(temp_.c_str(), realPath_.c_str()) != 0) {
            const std::string why = std::strerror(errno);
            Discard();
            throw ToolError("cannot put the finished file in place of " + Shown() + ": " + why);
        }
        temp_.clear();
        return;
    }
    const int error = RenameNoReplace(temp_, realPath_);
    if (error == 0) {
        temp_.clear();
        return;
    }
    if (error != EEXIST) {
        Discard();
        throw ToolError("cannot put the finished file at " + Shown() + ": " + std::strerror(error));
    }
    const std::string kept = MoveBeside(temp_, realPath_, "new");
    const std::string where = kept.empty() ? temp_ : kept;
    temp_.clear();
    throw ToolError(Shown() + " appeared while kest was writing it and was left as it was; the finished file is " +
                    kest::tool::Shown(where) + " (-y replaces)");
}

std::string OutputTarget::KeepPartial() {
    CloseDescriptor();
    if (direct_ || temp_.empty()) return path_;
    if (!replaces_ && RenameNoReplace(temp_, realPath_) == 0) {
        temp_.clear();
        return path_;
    }
    std::string kept = MoveBeside(temp_, realPath_, "partial");
    if (kept.empty()) kept = temp_;  // under its temporary name rather than lost
    temp_.clear();
    return kept;
}

void OutputTarget::Discard() {
    if (fd_ >= 0 && !stdout_) ::close(fd_);
    fd_ = -1;
    if (temp_.empty()) return;
    ::unlink(temp_.c_str());
    temp_.clear();
}

std::optional<uint64_t> OutputTarget::FreeBytes() const {
    fs::path folder = fs::path(realPath_).parent_path();
    if (folder.empty()) folder = ".";
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace kest::tool
