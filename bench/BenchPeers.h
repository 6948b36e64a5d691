// What the benchmarks that run a peer program share: the throughput counter, the peer
// programs of this system (only Debian's own, never a name the PATH might map elsewhere),
// timed runs with an argument vector (no shell), runs whose output is read back, raw and TIFF
// input files, and a manual-time loop that reports a peer's time net of a baseline run of the
// same program, so that its start and its file I/O are taken off.
#pragma once

#include "BenchMain.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Color32.h"

#include <benchmark/benchmark.h>

#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace plakora::bench {

inline void Rates(benchmark::State& state, int64_t pixels)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The first of the paths that is an executable file, empty when none is.
inline std::string FindProgram(std::initializer_list<const char*> Paths)
{
    for (const char* p : Paths)
        if (access(p, X_OK) == 0) return p;
    return {};
}

inline std::string ImageMagick()
{
    return FindProgram({"/usr/bin/convert-im6.q16", "/usr/bin/convert-im6", "/usr/bin/magick"});
}

// Runs the program with an argument vector and returns its wall time in seconds, or a negative
// number when it failed.
inline double RunTimed(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// Runs the program with an argument vector (no shell) and returns what it wrote to its
// standard output; empty when it could not start or did not end well.
inline std::string RunCaptured(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            out.append(buf, size_t(n));
    }
    close(fds[0]);
    if (rc != 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// A private folder for a peer's files, removed with what it holds.
struct TPeerFolder
{
    std::string Path = "/tmp/plakora-bench-" + std::to_string(getpid());
    std::vector<std::string> Files;
    TPeerFolder() { mkdir(Path.c_str(), 0700); }
    ~TPeerFolder()
    {
        for (const std::string& f : Files)
            std::remove(f.c_str());
        rmdir(Path.c_str());
    }
    std::string File(const std::string& Name)
    {
        Files.push_back(Path + "/" + Name);
        return Files.back();
    }
};

// Writes the bitmap as raw RGBA bytes; returns its "WxH" size text.
inline std::string WriteRaw(const TBitmap32& b, const std::string& path)
{
    std::vector<uint8_t> bytes(size_t(b.Width()) * b.Height() * 4);
    for (size_t i = 0; i < bytes.size() / 4; ++i) {
        const TColor32 c = b.Bits()[i];
        bytes[4 * i] = RedComponent(c);
        bytes[4 * i + 1] = GreenComponent(c);
        bytes[4 * i + 2] = BlueComponent(c);
        bytes[4 * i + 3] = AlphaComponent(c);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return std::to_string(b.Width()) + "x" + std::to_string(b.Height());
}

// Writes the bitmap's colours as an uncompressed 8-bit RGB TIFF, one strip per 64 rows.
inline bool WriteRgbTiff(const TBitmap32& b, const std::string& path)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(b.Width()));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(b.Height()));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row(size_t(b.Width()) * 3);
    bool ok = true;
    for (int32_t y = 0; y < b.Height() && ok; ++y) {
        const TColor32* p = b.ScanLine(y);
        for (int32_t x = 0; x < b.Width(); ++x) {
            row[3 * size_t(x)] = RedComponent(p[x]);
            row[3 * size_t(x) + 1] = GreenComponent(p[x]);
            row[3 * size_t(x) + 2] = BlueComponent(p[x]);
        }
        ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

// Manual time per iteration: Work's wall time less Baseline's (the same program doing the same
// file I/O without the work), both warmed once first.
inline void RunNetOf(benchmark::State& state, const std::vector<std::string>& Work,
                     const std::vector<std::string>& Baseline, const char* Label)
{
    RunTimed(Baseline);
    RunTimed(Work);
    for (auto _ : state) {
        const double w = RunTimed(Work), c = RunTimed(Baseline);
        if (w < 0 || c < 0) {
            state.SkipWithError("the peer program failed");
            break;
        }
        state.SetIterationTime(std::max(0.0, w - c));
    }
    state.SetLabel(Label);
}

} // namespace plakora::bench
