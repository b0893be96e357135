#include "tests/installhelper/delta/DeltaTestSupport.h"

#include "installhelper/utilities/ZELog.h"
#include "platform/log/RotatingLog.h"

#include <bzlib.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

namespace deltatest {

void DeltaLogTest::SetUp() {
    platform::log::setTestSink([this](const platform::log::LogLine& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    });
    handle_ = QLLogOpen("delta_tests", platform::log::kLevelDebug);
    gLogHandle.store(handle_);
}

void DeltaLogTest::TearDown() {
    gLogHandle.store(nullptr);
    QLLogClose(handle_);
    platform::log::setTestSink(nullptr);
}

std::vector<platform::log::LogLine> DeltaLogTest::lines() {
    std::lock_guard lock(mutex_);
    return lines_;
}

void DeltaLogTest::clearLines() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

bool DeltaLogTest::logged(const std::string& function, const std::string& message, int level) {
    for (const auto& line : lines())
        if (line.function == function && line.message == message && line.level == level)
            return true;
    return false;
}

bool DeltaLogTest::loggedContaining(const std::string& text) {
    for (const auto& line : lines())
        if (line.message.find(text) != std::string::npos)
            return true;
    return false;
}

std::string DeltaLogTest::allMessages() {
    std::string all;
    for (const auto& line : lines())
        all += "<" + std::to_string(line.level) + "> " + line.function + ": " + line.message + "\n";
    return all;
}

std::string bzip2(const std::string& bytes) {
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, 9, 0, 0) != BZ_OK)
        throw std::runtime_error("BZ2_bzCompressInit");
    std::string out;
    char buffer[1 << 16];
    stream.next_in = const_cast<char*>(bytes.data());
    stream.avail_in = unsigned(bytes.size());
    int status = BZ_FINISH_OK;
    while (status != BZ_STREAM_END) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = BZ2_bzCompress(&stream, BZ_FINISH);
        if (status != BZ_FINISH_OK && status != BZ_STREAM_END)
            throw std::runtime_error("BZ2_bzCompress");
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    BZ2_bzCompressEnd(&stream);
    return out;
}

static void appendUInt64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(char(value >> (8 * i)));
}

std::string encodeTriples(const std::vector<Triple>& triples) {
    std::string out;
    for (const Triple& t : triples) {
        appendUInt64(out, t.x);
        appendUInt64(out, t.y);
        uint64_t magnitude = t.z < 0 ? uint64_t(0) - uint64_t(t.z) : uint64_t(t.z);
        appendUInt64(out, t.z < 0 ? magnitude | (uint64_t(1) << 63) : magnitude);
    }
    return out;
}

std::string patchFromBlocks(const std::string& control, const std::string& diff,
                            const std::string& extra, uint64_t newSize) {
    std::string out = "BSDIFF40";
    appendUInt64(out, control.size());
    appendUInt64(out, diff.size());
    appendUInt64(out, newSize);
    return out + control + diff + extra;
}

std::string makePatch(const std::vector<Triple>& triples, const std::string& diff,
                      const std::string& extra, uint64_t newSize) {
    return patchFromBlocks(bzip2(encodeTriples(triples)), bzip2(diff), bzip2(extra), newSize);
}

std::string randomBytes(size_t size, uint64_t seed) {
    std::string out(size, '\0');
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < size; i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        for (size_t j = 0; j < 8 && i + j < size; ++j)
            out[i + j] = char(x >> (8 * j));
    }
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int runTool(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace deltatest
