#include "rotator/site_check.h"

#include <optional>

#include "base/value.h"
#include "platform/files/codepage.h"
#include "platform/files/file_path.h"
#include "platform/files/replace_check.h"
#include "rotator/catalogue.h"
#include "rotator/kavro.h"
#include "rotator/server_values.h"
#include "rotator/settings.h"
#include "stores/connection.h"
#include "stores/row_set.h"

namespace rotator {

namespace {

// A server as the catalogue lists it.
struct Listed {
  base::Value name;
  base::Value folder;
};

// What the check reads of the catalogue.
struct Catalogue {
  base::Value central_address;
  base::Value central_password;
  std::vector<Listed> streaming;
  std::vector<Listed> ftp;
};

std::vector<Listed> ReadServers(stores::Connection& connection, const char* table) {
  stores::RowSet rows(connection, std::string("SELECT * FROM ") + table, {},
                      stores::CursorKind::kStatic, stores::LockKind::kReadOnly);
  std::vector<Listed> servers;
  for (; !rows.Eof(); rows.MoveNext()) {
    servers.push_back({rows.Field("servname"), rows.Field("servdizhi")});
  }
  rows.Close();
  return servers;
}

Catalogue ReadCatalogue(const std::string& path) {
  CheckCatalogueReadable(path);
  stores::Connection connection(CatalogueConnectionString(path));
  Catalogue catalogue;
  {
    stores::RowSet rows(connection, "SELECT * FROM sqlip", {}, stores::CursorKind::kStatic,
                        stores::LockKind::kReadOnly);
    catalogue.central_address = rows.Field("sqlip");
    catalogue.central_password = rows.Field("sqlpwd");
    rows.Close();
  }
  catalogue.streaming = ReadServers(connection, "realserv");
  catalogue.ftp = ReadServers(connection, "serv_u");
  connection.Close();
  return catalogue;
}

// The account a pass would write the streaming server's user file for: its serv row's
// servencryptname; nullopt when serv has no row of the server (the pass leaves it alone).
std::optional<base::Value> PublishedAccount(stores::Connection& central, const base::Value& name) {
  stores::RowSet rows(central, ServRowQuery(central), {name}, stores::CursorKind::kStatic,
                      stores::LockKind::kReadOnly);
  if (rows.Eof()) return std::nullopt;
  base::Value account = rows.Field("servencryptname");
  rows.Close();
  return account;
}

}  // namespace

std::vector<base::Error> CheckSite(const std::string& site_folder) {
  std::vector<base::Error> problems;
  // Runs `look`; a failure out of it is a problem, told with `context` before it.
  auto look = [&](const std::string& context, auto&& step) {
    try {
      step();
      return true;
    } catch (const base::Error& failure) {
      problems.push_back(
          context.empty() ? failure
                          : base::Error(failure.number(), context + ": " + failure.description()));
      return false;
    }
  };
  auto replaceable = [&](const std::string& server, const std::string& path, bool must_exist) {
    if (std::optional<base::Error> problem = platform::ReplaceProblem(path, must_exist)) {
      problems.emplace_back(problem->number(), server + ": " + problem->description());
    }
  };

  const std::string settings = SettingsPath(site_folder);
  stores::ConnectionOptions central_options;
  // A file that cannot be read fails every setting alike: it is told once.
  const bool settings_readable = look("", [&] { ReadCodePageSetting(settings); });
  if (settings_readable) {
    look("", [&] { platform::CheckCodePage(ReadCodePageSetting(settings)); });
    look("", [&] { ReadLogLevel(settings); });
    look("", [&] {
      if (const auto timeout = ReadDatabaseTimeout(settings)) central_options.timeout = *timeout;
    });
  }

  const std::string path = CataloguePath(site_folder);
  Catalogue catalogue;
  if (!look("catalogue " + path, [&] { catalogue = ReadCatalogue(path); })) return problems;
  if (settings_readable && !catalogue.ftp.empty()) {
    look("", [&] { ReadFtpPasswordHash(settings); });
  }

  std::optional<stores::Connection> central;
  look("central database", [&] {
    central.emplace(CentralConnectionString(catalogue.central_address, catalogue.central_password),
                    central_options);
  });
  for (const Listed& server : catalogue.streaming) {
    const std::string label = ServerLabel(/*streaming=*/true, server.name);
    std::string users;
    if (!look("", [&] {
          users = Folder(server.folder, {label, "realserv", "servdizhi"}) +
                  platform::kPathSeparator + "users";
        })) {
      continue;
    }
    std::optional<base::Value> account;
    if (!central ||
        !look(label + ": table serv", [&] { account = PublishedAccount(*central, server.name); })) {
      continue;
    }
    if (!account) continue;
    std::string file;
    if (look("", [&] {
          file = users + platform::kPathSeparator +
                 FileName(*account, {label, "serv", "servencryptname"});
        })) {
      replaceable(label, file, /*must_exist=*/false);
    }
  }
  for (const Listed& server : catalogue.ftp) {
    const std::string label = ServerLabel(/*streaming=*/false, server.name);
    std::string folder;
    if (look("", [&] { folder = Folder(server.folder, {label, "serv_u", "servdizhi"}); })) {
      replaceable(label, folder + platform::kPathSeparator + "ServUDaemon.ini",
                  /*must_exist=*/true);
    }
  }
  if (central) central->Close();
  return problems;
}

}  // namespace rotator
