// kest: export any video as a KEST movie the way the editor does, and look
// inside KEST movies.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>
#include <cstring>
#include <iostream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "commands/cancel.h"
#include "commands/code_page.h"
#include "commands/command_line.h"
#include "commands/commands.h"
#include "commands/log_level.h"
#include "commands/tool_error.h"
#include "media/ffmpeg_log.h"
#include "plugin/plugin_table.h"

namespace {

std::string LibraryVersion(const char* name, unsigned version) {
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." + std::to_string(AV_VERSION_MICRO(version));
}

// The export is the plug-in's own, so its version is the plug-in's.
std::string VersionText() {
    const kest::OutputPluginTable* table = GetOutputPluginTable();
    return "kest: " + kest::tool::Cp932ToUtf8Lossy(table->information) + "\nFFmpeg libraries: " +
           LibraryVersion("libavformat", avformat_version()) + ", " + LibraryVersion("libavcodec", avcodec_version()) +
           ", " + LibraryVersion("libavutil", avutil_version()) + ", " + LibraryVersion("libswscale", swscale_version()) +
           ", " + LibraryVersion("libswresample", swresample_version());
}

// What the user asked to see (help, the version, a report) must reach them:
// a failed write, even a full disk at /dev/full, is a failure.
int FinishStandardOutput(int status) {
    std::cout.flush();
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
        // The failed write may have been an earlier one (a flush at the end
        // of a line): its errno stands unless something else set one since,
        // so only a write's own reasons are named.
        const int error = errno;
        const bool writeError = error == ENOSPC || error == EPIPE || error == EIO || error == EFBIG || error == EDQUOT;
        if (kest::tool::Logs(kest::tool::LogLevel::Error))
            std::fprintf(stderr, "kest: cannot write to standard output%s%s\n", writeError ? ": " : "",
                         error == EPIPE ? "the reader closed the pipe" : writeError ? std::strerror(error) : "");
        return status == 0 ? kest::tool::kExitFailure : status;
    }
    return status;
}

// The one line of a failure, unless -q (or --loglevel quiet) hides even those.
void PrintError(const std::string& message) {
    if (kest::tool::Logs(kest::tool::LogLevel::Error))
        std::fprintf(stderr, "kest: %s\n", kest::tool::OneLine(message).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kest::tool;
    HandleSignals();
    RouteFfmpegLog();
    CLI::App app("Exports video as KEST movies and inspects them.", "kest");
    app.require_subcommand(1);
    app.set_version_flag("--version", VersionText, "print kest's version and the FFmpeg libraries' and exit");
    AddExportCommand(app);
    AddInfoCommand(app);
    AddExtractCommand(app);
    AddSettingsCommand(app);
    AddCompareCommand(app);
    AddPlayCommand(app);
    app.add_subcommand("help", "show a command's options: kest help COMMAND is kest COMMAND --help");
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string command = "kest";
    try {
        args = ExpandHelpCommand(args);
        CheckCommandNames(app, args);
        PreparedArguments prepared = PrepareArguments(app, args);
        command = prepared.command;
        // CLI11 takes the arguments last to first.
        std::vector<std::string> reversed(prepared.args.rbegin(), prepared.args.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return FinishStandardOutput(app.exit(e));
    } catch (const CLI::ParseError& e) {
        PrintError(std::string(e.what()) + " (" + command + " --help tells more)");
        return kExitUsage;
    } catch (const ToolError& e) {
        // A failure that a cancel brought about (a read or write it
        // interrupted) is the cancel; the outputs' temporary files are gone.
        if (CancelRequested() && e.status == kExitFailure) {
            PrintError("cancelled; unfinished files were removed and existing ones left as they were");
            return FinishStandardOutput(kExitCancelled);
        }
        PrintError(e.what());
        return FinishStandardOutput(e.status);
    } catch (const std::bad_alloc&) {
        PrintError("not enough memory for this command; free some memory or export a smaller picture (--size) or a "
                   "shorter range (--duration)");
        return kExitFailure;
    } catch (const std::exception&) {
        // A library's own text would mean nothing to the user.
        PrintError("an unexpected error stopped the command; please report it with the command line");
        return kExitFailure;
    }
    return FinishStandardOutput(0);
}
