#include "tests/platform/codesign/TestFiles.h"

#include "platform/codesign/SignatureBlob.h"
#include "tests/support/WaitUntil.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace codesigntest {

platform::Data readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return platform::Data(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const platform::Data& bytes, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }
    ::chmod(path.c_str(), mode);
}

void copyFile(const std::string& from, const std::string& to) {
    writeBytes(to, readBytes(from));
}

void flipByte(const std::string& path, uint64_t offset) {
    platform::Data bytes = readBytes(path);
    if (offset >= bytes.size())
        throw std::runtime_error("offset past end of " + path);
    bytes[offset] ^= 0x5a;
    writeBytes(path, bytes);
}

platform::codesign::ElfSection signatureSectionOf(const std::string& path) {
    platform::Data bytes = readBytes(path);
    auto reader = platform::codesign::ElfSectionReader::parse(bytes);
    if (!reader)
        throw std::runtime_error(reader.error().description());
    auto section = reader->find(platform::codesign::kSignatureSectionName);
    if (!section)
        throw std::runtime_error(section.error().description());
    return *section;
}

platform::codesign::PublicKey platformKey() {
    auto key = platform::codesign::PublicKey::load(CODESIGN_PLATFORM_PUBKEY);
    if (!key)
        throw std::runtime_error(key.error().description());
    return *key;
}

// The helper writes one byte once it runs its own executable.
RunningHelper::RunningHelper(const std::string& path, std::vector<std::string> args,
                             const std::vector<std::string>& env) {
    const std::string out = out_ = dir_.file("out");
    args.insert(args.begin(), path);
    auto process = testsupport::Process::start({args, testsupport::environmentWith(env), out, {}});
    if (!process)
        throw std::runtime_error("helper did not start: " + process.error().description());
    process_ = std::move(*process);
    bool ready = testsupport::waitUntil([&] {
        std::error_code ec;
        return !process_->running() || std::filesystem::file_size(out, ec) > 0;
    });
    if (!ready || !process_->running())
        throw std::runtime_error("helper did not start: " + path);
}

RunningHelper::~RunningHelper() = default;

std::string RunningHelper::output() const {
    const platform::Data bytes = readBytes(out_);
    return std::string(bytes.begin(), bytes.end());
}

int runToExit(const std::string& path) {
    auto process = testsupport::Process::start({{path}, testsupport::environmentWith({}), {}, {}});
    return process ? (*process)->wait(std::chrono::seconds(30)).value_or(-1) : -1;
}

} // namespace codesigntest
