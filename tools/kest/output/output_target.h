// Where a command's output goes, so that no command writes over its own
// input or leaves a user with less than they had. A result is written to a
// temporary file beside the target and takes the target's place only when it
// is complete; a device, a FIFO and standard output are written directly.
// An existing file is replaced only with -y, never with -n, and otherwise
// after asking on a terminal, as ffmpeg does; without -y the last step never
// replaces a file that appeared at the target while the command ran.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kest::tool {

enum class Overwrite { Ask, Always, Never };

// -y and -n on `command`; the choice lands in `policy`.
void AddOverwriteOptions(CLI::App& command, Overwrite& policy);

// True when `a` and `b` name the same existing file, through any link.
bool SameFile(const std::string& a, const std::string& b);

// "-", ffmpeg's "pipe:1" and the system's names for descriptor 1.
bool NamesStandardOutput(const std::string& name);

// Where a file of that name is or would be made: the absolute path with
// links and ".." resolved as far as they exist.
std::filesystem::path WhereMade(const std::string& name);

// True when two outputs would land in one place: both on standard output,
// or on one file, whether it exists yet or not.
bool SameTarget(const std::string& a, const std::string& b);

class OutputTarget {
public:
    // Checks `path` against each of `inputs` and the overwrite policy (asking
    // on a terminal); throws ToolError when it may not be written. Creates
    // nothing. When the output is the very stream stderr goes to, the
    // tool's messages are silenced from here on, so that nothing but the
    // output's bytes reach it.
    OutputTarget(std::string path, Overwrite policy, const std::vector<std::string>& inputs = {});
    ~OutputTarget();  // removes a temporary file nobody took
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    const std::string& Target() const { return path_; }
    // The target for messages: "standard output", or its name quoted when
    // it holds characters that would break the line.
    std::string Shown() const;
    bool Direct() const { return direct_; }      // written in place, no temporary file
    bool ToStandardOutput() const { return stdout_; }
    bool Stream() const { return stream_; }      // cannot seek back: a pipe, FIFO, socket or terminal
    bool Replaces() const { return replaces_; }  // a file stood there when checked

    // The descriptor to write: a new temporary file, or the target itself
    // when Direct. Throws ToolError("cannot create ...").
    int Open();

    // The complete result takes the target's place, unless a cancel came
    // first (the temporary file is then removed and this throws the cancel).
    // Without -y a file that appeared there meanwhile is kept: the result
    // then stays beside it under a free name, and this throws ToolError
    // saying where.
    void Commit();
    // An incomplete but valid result: into the target's place when no file
    // is there, otherwise beside it under a name that says so and that no
    // file has. Returns where it is now.
    std::string KeepPartial();
    // Removes the temporary file (never the target).
    void Discard();

    // Bytes free for an unprivileged writer on the target's file system, or
    // nothing when it cannot be told.
    std::optional<uint64_t> FreeBytes() const;

private:
    void CheckInputs(const std::vector<std::string>& inputs) const;
    void CloseDescriptor();

    std::string path_;      // as the user named it
    std::string realPath_;  // where the file lands: the link's target for a symlink
    std::string temp_;
    int fd_ = -1;
    bool direct_ = false;
    bool stdout_ = false;
    bool stream_ = false;
    bool replaces_ = false;
    bool mayReplace_ = false;  // -y: the last step replaces whatever is there
    unsigned mode_ = 0;        // permissions the finished file gets
};

}  // namespace kest::tool
