// The rotation program's own settings, kept in rotator.ini beside the program, section [settings],
// and read with the profile functions. Plain functions: call them from any thread.
#ifndef KAVRO_ROTATOR_SETTINGS_H_
#define KAVRO_ROTATOR_SETTINGS_H_

#include <chrono>
#include <optional>
#include <string>

#include "platform/loop/log.h"

namespace rotator {

// The settings file in the program's folder.
std::string SettingsPath(const std::string& program_folder);

// Every reader fails (with the errno, naming the file) when the file is there but cannot be read;
// a missing file holds no settings.

// CodePage: the iconv name of the ANSI code page; platform::DefaultCodePage() when absent or empty.
std::string ReadCodePageSetting(const std::string& ini_path);

// LogLevel: how much of the pass log is written. info (the default when absent or empty): a line
// for every server a pass renewed or skipped and one per pass; warning: only the lines that
// tell of something wrong. Failures are always written. Anything else throws base::Error
// (kInvalidSetting) naming the setting and the file.
platform::Priority ReadLogLevel(const std::string& ini_path);

// FtpPasswordHash: the password entry of every generated FTP account, exactly 34 characters, two
// lowercase letters then 32 uppercase hexadecimal digits. Missing, empty or malformed: throws
// base::Error (kInvalidSetting) naming the setting and the file; the value is never shown.
std::string ReadFtpPasswordHash(const std::string& ini_path);

// DatabaseTimeout: how long, in whole seconds (1 to 3600), a login or a statement may wait for the
// central database before the pass fails; none when absent or empty (the record-store layer's
// default then holds). Malformed: throws base::Error (kInvalidSetting) naming the setting and file.
std::optional<std::chrono::seconds> ReadDatabaseTimeout(const std::string& ini_path);

// FolderLockTimeout: how long, in whole seconds (1 to 3600), a writer waits for the lock of a
// server's folder before that server fails; none when absent or empty (the program's default then
// holds). Malformed: throws base::Error (kInvalidSetting) naming the setting and the file.
std::optional<std::chrono::seconds> ReadFolderLockTimeout(const std::string& ini_path);

}  // namespace rotator

#endif  // KAVRO_ROTATOR_SETTINGS_H_
