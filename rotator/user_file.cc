// The streaming server's user file: its bytes, whether it holds a password, and Writesreal, which
// writes it anew with a fresh password.
#include "rotator/user_file.h"

#include <cerrno>

#include "base/error.h"
#include "platform/files/atomic_file.h"
#include "platform/files/codepage.h"
#include "platform/files/file_status.h"
#include "platform/files/folder_lock.h"
#include "rotator/failure_scope.h"
#include "rotator/kavro.h"
#include "rotator/server_values.h"
#include "stores/connection.h"
#include "stores/row_set.h"

namespace rotator {

std::string UserFileBytes(const base::Value& number, const base::Value& lepath) {
  // The fourth field of the second line is the same fixed text for every account.
  return platform::ToAnsi(
      base::Join({number, ";*;1\r\n", lepath, ";1;0;01/01/1970:08:00:00;0\r\n"}));
}

bool UserFileHoldsPassword(const platform::FileBelow& file, const std::string& password) {
  std::optional<std::string> read;
  try {
    // The password and the one byte that must end its field.
    read = platform::ReadStartOfRegularFile(file, password.size() + 1);
  } catch (const base::Error&) {
    return false;
  }
  if (!read) return false;
  const std::string& start = *read;
  if (start.size() < password.size() || start.compare(0, password.size(), password) != 0) {
    return false;
  }
  if (start.size() == password.size()) return true;  // the file ends right after it
  const char next = start.back();
  return next == ';' || next == '\r' || next == '\n';
}

std::optional<StreamingServer> kavro::FindStreamingServer(const std::string& server) {
  const std::string catalogue = CatalogueContext(server);
  // The catalogue that cannot be read now fails the pass, as it would at the next server.
  stores::Connection connection =
      As<PassFailure>(catalogue, [&] { return stores::Connection(localconn.AsText()); });
  stores::RowSet rows = As<PassFailure>(catalogue, [&] {
    return stores::RowSet(connection, "SELECT * FROM realserv WHERE servname = ?", {curname},
                          stores::CursorKind::kStatic, stores::LockKind::kPessimistic);
  });
  if (rows.Eof()) return std::nullopt;
  StreamingServer found;
  WithContext(catalogue, [&] {
    found.servdizhi = rows.Field("servdizhi");
    found.lepath = rows.Field("lepath");
  });
  rows.Close();
  connection.Close();
  return found;
}

// The folder is the operator's, links and all; users/ and the file below it are the streaming
// server's, whose users may change them. The file is named after the account, which failures
// must not show.
platform::FileBelow kavro::UserFilePath(const StreamingServer& row,
                                        const std::string& server) const {
  platform::FileBelow file;
  file.folder = Folder(row.servdizhi, Column{server, "realserv", "servdizhi"});
  file.below = "users/" + FileName(accountname, Column{server, "serv", "servencryptname"});
  file.label = "the user file in " + file.HoldingFolder();
  return file;
}

bool kavro::UserFileHoldsPublished(const base::Value& published) {
  if (published.IsNull()) return false;
  const std::string server = ServerLabel(/*streaming=*/true, curname);
  const std::optional<StreamingServer> row = FindStreamingServer(server);
  if (!row) return true;  // the catalogue lost the server: there is nothing to write anyway
  return UserFileHoldsPassword(UserFilePath(*row, server), published.ToText());
}

bool kavro::Writesreal() {
  const std::string server = ServerLabel(/*streaming=*/true, curname);
  const std::optional<StreamingServer> row = FindStreamingServer(server);
  if (!row) {  // the catalogue lost the server during the pass
    writer_skipped_ = ServerOutcome::kNotInCatalogue;
    return false;
  }

  const platform::FileBelow file = UserFilePath(*row, server);
  userfile = file.Path();
  const Column lepath{server, "realserv", "lepath"};
  const std::string line = LineText(row->lepath, lepath);  // Null: an empty first field
  randnum = NewCredentialNumber();
  newpwd = randnum;
  const std::string bytes =
      WithContext(Describe(lepath), [&] { return UserFileBytes(newpwd, line); });

  // The replacement holds the lock of the folder that every writer of ours takes, so that two
  // rotation builds on one site replace the file one after the other; taken here, with its
  // bound, so that the replacement enters it without a wait of its own.
  // A lock not granted in time, or given up as the program stops, is told as such; any other
  // failure to lock is the folder's, which the replacement finds again and tells as a write's.
  const platform::FolderLock lock(file, environment_.folder_lock_patience);
  if (lock.failure() &&
      (lock.failure()->number() == ETIMEDOUT || lock.failure()->number() == ECANCELED)) {
    FailToLock(server, *lock.failure());
  }
  if (const std::optional<base::Error> failure = platform::TryReplaceFile(file, bytes)) {
    throw base::Error(failure->number(), server + ": " + failure->description());
  }
  return true;
}

}  // namespace rotator
