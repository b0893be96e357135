/*
 * Collects entry descriptions and turns them into archive bytes held in memory. The static
 * factories fill in an Entry, add() queues it and returns the builder so calls can be chained, and
 * build() writes the queue in order through libarchive, whose output callback appends to a vector.
 * Paths and modes are passed to libarchive as given, so a test can describe entries an extractor
 * has to refuse.
 */
#include "ArchiveBuilder.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

ArchiveBuilder::Entry ArchiveBuilder::file(std::string path, std::string content, mode_t perm) {
    Entry e;
    e.path = std::move(path);
    e.content = std::move(content);
    e.perm = perm;
    return e;
}

ArchiveBuilder::Entry ArchiveBuilder::dir(std::string path) {
    Entry e;
    e.path = std::move(path);
    e.type = AE_IFDIR;
    e.perm = 0755;
    return e;
}

ArchiveBuilder::Entry ArchiveBuilder::symlink(std::string path, std::string target) {
    Entry e;
    e.path = std::move(path);
    e.type = AE_IFLNK;
    e.perm = 0755;
    e.symlink = std::move(target);
    return e;
}

// The type stays at its regular-file default; a non-empty hardlink field is what makes build()
// treat the entry as a link, and so give it no size.
ArchiveBuilder::Entry ArchiveBuilder::hardlink(std::string path, std::string target) {
    Entry e;
    e.path = std::move(path);
    e.hardlink = std::move(target);
    return e;
}

ArchiveBuilder& ArchiveBuilder::add(Entry entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

// libarchive takes the return value as the number of bytes consumed, so n tells it the whole block
// was taken.
static la_ssize_t append(archive*, void* out, const void* bytes, size_t n) {
    auto* v = static_cast<std::vector<uint8_t>*>(out);
    v->insert(v->end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + n);
    return la_ssize_t(n);
}

std::vector<uint8_t> ArchiveBuilder::build() const {
    std::vector<uint8_t> out;
    archive* a = archive_write_new();
    if (format_ == Format::Zip)
        archive_write_set_format_zip(a);
    else
        archive_write_set_format_pax(a);
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, append, nullptr);
    for (const auto& e : entries_) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.perm);
        archive_entry_set_mtime(entry, 1700000000, 0);
        if (!e.symlink.empty())
            archive_entry_set_symlink(entry, e.symlink.c_str());
        if (!e.hardlink.empty())
            archive_entry_set_hardlink(entry, e.hardlink.c_str());
        if (!e.xattrName.empty())
            archive_entry_xattr_add_entry(entry, e.xattrName.c_str(), e.xattrValue.data(),
                                          e.xattrValue.size());
        if (e.rdev)
            archive_entry_set_rdev(entry, e.rdev);
        // The size has to be set before the header is written, because libarchive accepts no more
        // data for an entry than its header declares.
        if (e.type == AE_IFREG && e.hardlink.empty())
            archive_entry_set_size(entry, la_int64_t(e.content.size()));
        if (archive_write_header(a, entry) != ARCHIVE_OK)
            throw std::runtime_error(std::string("archive writer: ") + archive_error_string(a));
        if (!e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    // Closing writes the archive's trailer through append(), so it must come before out is
    // returned.
    archive_write_close(a);
    archive_write_free(a);
    return out;
}
