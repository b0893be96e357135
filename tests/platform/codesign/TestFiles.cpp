#include "tests/platform/codesign/TestFiles.h"

#include "platform/codesign/SignatureBlob.h"

#include <csignal>
#include <fcntl.h>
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

RunningHelper::RunningHelper(const std::string& path) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(ready[1], 1);
        ::execl(path.c_str(), path.c_str(), "wait", nullptr);
        ::_exit(127);
    }
    ::close(ready[1]);
    char byte = 0;
    ssize_t n = ::read(ready[0], &byte, 1);
    ::close(ready[0]);
    if (pid_ > 0 && n != 1) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (pid_ < 0 || n != 1)
        throw std::runtime_error("helper did not start: " + path);
}

RunningHelper::~RunningHelper() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

} // namespace codesigntest
