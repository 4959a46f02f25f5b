/*
 * Finds the component's class through the registry file, loads its library, and tries the database
 * with one small statement. PageClassFactory throws on failure, while DatabaseProblem and
 * CheckHost catch base::Error and hand it back as a value. CheckHost goes from settings to
 * component to database, since each step needs the one before.
 */
#include "pagehost/host_check.h"

#include <chrono>
#include <optional>
#include <utility>

#include "pagehost/config.h"
#include "pagehost/failure_text.h"
#include "pagehost/page_run.h"
#include "pagehost/server_library.h"
#include "platform/com/registry_file.h"
#include "platform/files/profile.h"
#include "stores/connection.h"
#include "stores/row_set.h"

namespace pagehost {

namespace {

constexpr char kProgId[] = "zelt.mox";
constexpr unsigned long kLongestRegistryValue = 4096;  // a library's path may be long

}  // namespace

com::Ptr<com::IClassFactory> PageClassFactory() {
  const std::string registry = com::RegistryFile();
  const com::InprocServer server = com::FindInprocServer(
      kProgId,
      [&](const std::string& key) {
        return platform::GetProfileText(key, com::kDefaultValueName, "", registry,
                                        kLongestRegistryValue);
      },
      registry);
  // The factory outlives this local, so it depends on the library staying loaded for the life of
  // the process.
  const ServerLibrary library = LoadServerLibrary(server.library);
  return GetClassFactory(library, server.clsid);
}

std::optional<base::Error> DatabaseProblem(const HostConfig& config, std::chrono::seconds timeout) {
  const auto movie_conn = config.application.find("movie_conn");
  if (movie_conn == config.application.end() || movie_conn->second.empty()) {
    return base::Error(base::kInvalidSetting, "setting movie_conn in [application] is missing");
  }
  try {
    stores::ConnectionOptions options;
    options.timeout = timeout;
    stores::Connection connection(movie_conn->second, options);
    // A kept connection is only found dead at its first statement.
    stores::RowSet answer(connection, "SELECT 1 AS answer", {}, stores::CursorKind::kStatic,
                          stores::LockKind::kReadOnly);
    // Both closes stand inside the try, rows before connection, so a base::Error from either
    // counts as a problem too.
    answer.Close();
    connection.Close();
  } catch (const base::Error& failure) {
    // The number is kept, but the description may quote the connection string, so the
    // application's secrets are taken out first.
    return base::Error(failure.number(),
                       "movie_conn: " + WithoutSecrets(failure.description(),
                                                       ApplicationSecrets(config.application)));
  }
  return std::nullopt;
}

// Every failure returns at once, so the list holds at most one entry.
std::vector<base::Error> CheckHost(const std::string& config_path) {
  std::vector<base::Error> problems;
  HostConfig config;
  try {
    config = ReadHostConfig(config_path);
  } catch (const base::Error& failure) {
    return {failure};
  }
  try {
    const com::Ptr<com::IClassFactory> factory = PageClassFactory();
    // The object is dropped right away; making it shows that the factory works, not merely that
    // the library loads.
    CreatePageObject(factory.get());
  } catch (const base::Error& failure) {
    problems.push_back(failure);
    return problems;
  }

  // DatabaseProblem tests this too, but does not know the file's path to name it.
  if (config.application.count("movie_conn") == 0 || config.application.at("movie_conn").empty()) {
    problems.emplace_back(base::kInvalidSetting,
                          "setting movie_conn in [application] of " + config_path + " is missing");
    return problems;
  }
  if (std::optional<base::Error> problem =
          DatabaseProblem(config, std::chrono::seconds(config.database_timeout))) {
    problems.push_back(std::move(*problem));
  }
  return problems;
}

}  // namespace pagehost
