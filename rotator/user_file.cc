// Writesreal: a fresh password for the streaming server in hand, written into its user file.
#include "rotator/user_file.h"


#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "rotator/kavro.h"
#include "stores/connection.h"
#include "base/error.h"
#include "stores/row_set.h"

namespace rotator {

std::string UserFileBytes(const base::Value& number, const base::Value& lepath) {
  // The fourth field of the second line is the same fixed text for every account.
  return platform::ToAnsi(
      base::Join({number, ";*;1\r\n", lepath, ";1;0;01/01/1970:08:00:00;0\r\n"}));
}

bool kavro::Writesreal() {
  stores::Connection connection(localconn.AsText());
  stores::RowSet rows(connection, "SELECT * FROM realserv WHERE servname = ?", {curname},
                      stores::CursorKind::kStatic, stores::LockKind::kPessimistic);
  if (rows.Eof()) return false;  // the catalogue lost the server during the pass

  const base::Value servdizhi = rows.Field("servdizhi");
  const base::Value lepath = rows.Field("lepath");
  userfile = base::Join({servdizhi, "/users/", accountname});
  randnum = NewCredentialNumber();
  newpwd = randnum;

  const std::string path = userfile.AsText();
  const int failure = platform::ReplaceFileDurably(path, UserFileBytes(newpwd, lepath));
  if (failure != 0) {
    throw base::SystemError("cannot write " + path, failure);
  }
  rows.Close();
  connection.Close();
  return true;
}

}  // namespace rotator
