// Writesreal: a fresh password for the streaming server in hand, written into its user file.
#include "rotator/user_file.h"

#include <cstring>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "rotator/kavro.h"
#include "stores/connection.h"
#include "stores/error.h"
#include "stores/row_set.h"

namespace rotator {

std::string UserFileBytes(const stores::Value& number, const stores::Value& lepath) {
  // The fourth field of the second line is the same fixed text for every account.
  return platform::ToAnsi(
      stores::Join({number, ";*;1\r\n", lepath, ";1;0;01/01/1970:08:00:00;0\r\n"}));
}

bool kavro::Writesreal() {
  stores::Connection connection(localconn.AsText());
  stores::RowSet rows(connection, "SELECT * FROM realserv WHERE servname = ?", {curname},
                      stores::CursorKind::kStatic, stores::LockKind::kPessimistic);
  if (rows.Eof()) return false;  // the catalogue lost the server during the pass

  const stores::Value servdizhi = rows.Field("servdizhi");
  const stores::Value lepath = rows.Field("lepath");
  userfile = stores::Join({servdizhi, "/users/", accountname});
  randnum = NewCredentialNumber();
  newpwd = randnum;

  const std::string path = userfile.AsText();
  const int failure = platform::ReplaceFileDurably(path, UserFileBytes(newpwd, lepath));
  if (failure != 0) {
    throw stores::Error(failure, "cannot write " + path + ": " + std::strerror(failure));
  }
  rows.Close();
  connection.Close();
  return true;
}

}  // namespace rotator
