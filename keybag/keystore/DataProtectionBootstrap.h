#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <sys/types.h>

// The protection classes of the data volume: the system's directories made with their owner,
// mode and class; class D set on whole trees; the classes of what a volume already holds
// migrated. Each job runs once per volume and version, remembered by marker files in the
// volume's "root" directory. Paths are device paths.
namespace lockvaultd {

// Row flags of the directory table.
inline constexpr uint32_t kDPRowCreateAndClass = 0x1; // "WHITE LISTED": made with its class
inline constexpr uint32_t kDPRowSkip = 0x2;           // "SKIPPED": never entered
inline constexpr uint32_t kDPRowTraverse = 0x4;       // class D on every directory below it
inline constexpr uint32_t kDPRowSkipOnly = 0x8;       // set on the skip-only rows, not read

struct DPDirectoryRow {
    const char* path; // relative to the volume, beginning with "/"
    uint32_t pathSize;
    uint32_t flags;
    mode_t mode;
    const char* owner;
    const char* group;
    int32_t protectionClass;
};

inline constexpr size_t kDPCreatedRows = 75;
std::span<const DPDirectoryRow> dp_directory_table();

// Option bits.
inline constexpr int kDPVerbose = 0x1;
inline constexpr int kDPForce = 0x2;

inline constexpr char kDPWhitelistVersion = '4';
inline constexpr char kDPMigrateVersion = '1';
inline constexpr const char* kDPSetupLogPath = "/var/logs/JPKSetup.log";

// The whitelist setup of the early-boot pass: class D on "<volume>/tmp", then, unless the
// marker ".jpk_whitelist" already holds '4' (or when forced), the bootstrap and the
// traversal. 0 or an error number.
int jpk_setupwhitelist_fs(const char* volume, int options);
// The class migration: files from class D to C, directories from D to none, except the
// table's rows; once per volume (".jpk_migrate" holds '1'). 0, -1, 22 or an error number.
int jpk_migrate_volume(const char* volume, int options);
// Makes the table's directories (once, remembered by ".bootstrapped"). 0, -1 or 22.
int bootstrap_data_volume(const char* volume, int options);
// Class D on every directory below the traverse rows. 0.
int traverse_bootstrap_paths(const char* volume, int options);

// Walks a tree without following links or leaving its file system; a directory callback
// answering false prunes that directory. Paths handed over are device paths.
using DPPathCallback = std::function<bool(const std::string& path)>;
void walk_hierarchy(const std::string& path, const DPPathCallback& directory,
                    const DPPathCallback& file);

// Sets the class unless it already is `newClass`, or `expectedClass` (not -1) differs from
// the current one. 0 or an error number.
int set_path_class(const std::string& path, int32_t expectedClass, int32_t newClass, int options);
// The class, or -1.
int32_t get_path_class(const std::string& path);
// 1 when the file system at the path is mounted with content protection, else 0.
int mount_supports_data_protection(const std::string& path);
bool version_file_matches(int fd, char version);
int write_version_file(int fd, char version);

} // namespace lockvaultd
