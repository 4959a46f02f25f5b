#include "component/address_pipeline.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.h"
#include "base/error.h"
#include "base/text.h"
#include "component/address_text.h"
#include "component/fun.h"
#include "component/hand_out_commit.h"
#include "component/login_script.h"
#include "component/numeric_text.h"
#include "platform/com/asp.h"
#include "stores/connection.h"
#include "stores/dialect.h"
#include "stores/row_set.h"
#include "stores/server_session.h"
#include "stores/transaction.h"

namespace component {

namespace {

using base::Value;
using stores::CursorKind;
using stores::LockKind;

constexpr char kEmptyParameter[] = "空的参数";
constexpr char kInvalidParameter[] = "错误：参数非法";
constexpr char kLoginTimedOut[] = "您的登陆已经超时，请重新登陆！";
constexpr char kSubscriptionExpired[] = "您的包月会员已经到期了，请续费后观看！";
constexpr char kServerMissing[] = "号服务器不存在！";
constexpr char kServerError[] =
    "服务器错误，系统已经记录此错误，管理员会尽快解决，请选择其他地址下载！";

// The application variable that names the column of `addr` holding an address's title, where the
// site has one.
constexpr char kAddressTitleColumn[] = "addr_title_column";

std::string BalanceMessage(const Value& price) {
  return base::Join({"观看此影片需要", price, "点，您的帐户余额不足，请续费后观看！"});
}

// What a request came to, added to the host's access line for it (Response.AppendToLog, as IIS
// writes it into its log): "outcome=handed-out", "points=10". It is only told: a host that cannot
// take it must not fail a page that did its work, nor one already charged.
void TellHost(const std::string& entry) {
  try {
    asp::AppendToLog(fun::Response(), entry);
  } catch (const base::Error&) {
  }
}

// Refuses the request for `reason` (the outcome "refused:<reason>"): the reply goes out and the
// call returns the empty result. Row sets and the connection still open close as the caller's
// scope unwinds, after the reply.
Value Refuse(const char* reason, const std::string& message) {
  TellHost(std::string("outcome=refused:") + reason);
  fun::ShowError(message);
  return {};
}

// A login cookie. `readable` is false for one whose value is no text: it names no member, and no
// statement ever sees it.
struct Login {
  std::string text;  // empty when absent, empty or unreadable
  bool readable = true;

  bool Given() const { return !readable || !text.empty(); }
};

Login LoginCookie(std::string_view name) {
  const std::optional<std::string> value = asp::RequestCookie(fun::Request(), name);
  return value ? Login{*value, true} : Login{std::string(), false};
}

// How the page's connection works. Its calls wait as long as the host's application variable
// says when it gives one, otherwise the record-store layer's default.
stores::ConnectionOptions DatabaseOptions() {
  stores::ConnectionOptions options;
  // A page locks its rows in one order (the title, the member, the member's online row), and
  // what it only locked to read needs no round trip of its own to be let go.
  options.late_lock_release = true;
  // Nothing goes on after a failed statement: the page fails and what it began is undone. The
  // server need not keep a savepoint before every statement to undo that one alone.
  options.statement_rollback = false;
  const Value given = asp::ApplicationValue(fun::Application(), asp::kDatabaseTimeout);
  if (given.IsEmpty() || given.ToText().empty()) return options;
  const std::optional<int> seconds = base::DatabaseTimeoutSeconds(given.ToText());
  if (!seconds) {
    throw base::Error(base::kInvalidSetting,
                      "invalid application variable " + std::string(asp::kDatabaseTimeout) +
                          ": a whole number of seconds from " +
                          std::to_string(base::kShortestDatabaseTimeout) + " to " +
                          std::to_string(base::kLongestDatabaseTimeout) + " is needed");
  }
  options.timeout = std::chrono::seconds(*seconds);
  return options;
}

// Moves the title's view counter and reads its price under the lock that the change takes; fails
// as reading a missing row does when there is no such title.
Value CountViewAndReadPrice(stores::Connection& connection, const Value& title_id) {
  const std::string counted = stores::UpdateReturning(connection.dialect(), "ziliao",
                                                      "num1 = num1 + 1", "id = ?", "money1");
  if (counted.empty()) {
    connection.Execute("UPDATE ziliao SET num1 = num1 + 1 WHERE id = ?", {title_id});
  }
  // Where the database holds no rows for a reader (SQLite), the lock would only leave a
  // transaction open that has read, and the member's hold must begin a transaction of its own.
  const bool holds_rows = connection.dialect().lock != stores::LockStyle::kNone;
  stores::RowSet title(
      connection, counted.empty() ? "SELECT money1 FROM ziliao WHERE id = ?" : counted, {title_id},
      CursorKind::kStatic,
      counted.empty() && holds_rows ? LockKind::kPessimistic : LockKind::kReadOnly);
  Value price = title.Field("money1");
  title.Close();
  return price;
}

// Charges `price` to the member and returns the balance the charge left; nothing when the stored
// balance no longer covers the price. One statement subtracts the price only while the balance
// still covers it (a Null balance stays Null), so simultaneous requests of one member cannot
// overdraw it, and the balance shown is the one this charge left, read under the charge's own
// lock: two charges of one member at once each show what they left, not the balance both read
// before either.
std::optional<Value> Charge(stores::Connection& connection, const Value& price,
                            const std::string& username, const std::string& password) {
  constexpr char kTable[] = "user_main";
  constexpr char kChange[] = "money_num = money_num - ?";
  constexpr char kCovered[] = "username = ? AND (money_num >= ? OR money_num IS NULL)";
  const std::vector<Value> params{price, Value(username), price};
  const std::string returning =
      stores::UpdateReturning(connection.dialect(), kTable, kChange, kCovered, "money_num");
  if (!returning.empty()) {
    stores::RowSet charged(connection, returning, params, CursorKind::kStatic, LockKind::kReadOnly);
    if (charged.Eof()) return std::nullopt;
    Value left = charged.Field("money_num");
    charged.Close();
    return left;
  }
  if (connection.Execute(std::string("UPDATE ") + kTable + " SET " + kChange + " WHERE " + kCovered,
                         params) == 0) {
    return std::nullopt;
  }
  stores::RowSet member(
      connection, "SELECT money_num FROM user_main WHERE username = ? AND passwd = ?",
      {Value(username), Value(password)}, CursorKind::kStatic, LockKind::kReadOnly);
  Value left = member.Field("money_num");
  member.Close();
  return left;
}

// The column of `addr` that holds an address's title, when the site names one. It goes into the
// statement's text, so it must be a plain name.
std::optional<std::string> AddressTitleColumn() {
  const Value given = asp::ApplicationValue(fun::Application(), kAddressTitleColumn);
  if (given.IsEmpty() || given.IsNull() || given.ToText().empty()) return std::nullopt;
  const std::string name = given.ToText();
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9');
  };
  if (name.size() > 63 || (name[0] >= '0' && name[0] <= '9') ||
      !std::all_of(name.begin(), name.end(), plain)) {
    throw base::Error(base::kInvalidSetting, std::string("invalid application variable ") +
                                                 kAddressTitleColumn +
                                                 ": a column name of letters, digits and _ is "
                                                 "needed");
  }
  return name;
}

// Makes sure the member's row stays held until the caller's transaction ends. Where the database
// holds the rows that a pessimistic row set reads (FOR UPDATE, UPDLOCK), the read of the member's
// row does that itself; where it holds none (SQLite), a change of the row, as the transaction's
// first statement, takes the database's lock for writers, which a second request of the member
// then waits for.
void HoldMemberRow(stores::Connection& connection, const std::string& username,
                   const std::string& password) {
  if (connection.dialect().lock != stores::LockStyle::kNone) return;
  connection.Execute("UPDATE user_main SET u_mox = u_mox WHERE username = ? AND passwd = ?",
                     {Value(username), Value(password)});
}

// Same-day rule: whether the member got this address earlier today (the latest log row of the
// member and the address; a Null dotime counts as no day). (Like every read here, it names only
// the columns the page uses: psqlODBC's description of a result costs more with every column,
// and more than the query itself for all twelve of `log`.)
bool HandedOutToday(stores::Connection& connection, const std::string& username,
                    const Value& address_id, const platform::Clock& now) {
  stores::RowSet last(
      connection,
      stores::SelectFirstRow(connection.dialect(), "dotime",
                             "log WHERE username = ? AND addrid = ? ORDER BY id DESC"),
      {Value(username), address_id}, CursorKind::kKeyset, LockKind::kReadOnly);
  bool today = false;
  if (!last.Eof()) {
    const Value done = last.Field("dotime");
    today = !done.IsNull() && base::CalendarDayDiff(done.AsDateTime(), now()) < 1;
  }
  last.Close();
  return today;
}

// Writes the hand-out's log row, the last change, and returns what tells later whether it was
// committed, where the database can.
std::optional<HandOutMark> WriteLogRow(stores::Connection& connection, const Value& title_id,
                                       const Value& address_id, const Value& server,
                                       const std::string& username, double at_serial) {
  const base::DateParts at = base::PartsFromSerial(at_serial);
  const std::string insert =
      "INSERT INTO log (dotime, ip, movieid, addrid, servid, username, vhour, vday, vmonth, "
      "vyear, vweek) VALUES (" +
      connection.CurrentTimestampSql() + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  const std::vector<Value> params{Value(asp::ServerVariable(fun::Request(), "Remote_Addr")),
                                  title_id,
                                  address_id,
                                  server,
                                  Value(username),
                                  Value(int32_t{at.hour}),
                                  Value(int32_t{at.day}),
                                  Value(int32_t{at.month}),
                                  Value(int32_t{at.year}),
                                  Value(int32_t{base::Weekday(at_serial)})};
  const std::string session = stores::SessionColumns(connection.dialect());
  if (session.empty()) {
    connection.Execute(insert, params);
    return std::nullopt;
  }
  stores::RowSet inserted(connection,
                          insert + connection.dialect().update_returning + "id, " + session, params,
                          CursorKind::kStatic, LockKind::kReadOnly);
  HandOutMark mark{inserted.Field("id"), stores::SessionOf(inserted)};
  inserted.Close();
  return mark;
}

}  // namespace

Value ResolveAddress(AddressPage page, const platform::Clock& now) {
  // Request values, read once. A value that is no text is no number either.
  const std::optional<std::string> id_value = asp::RequestItem(fun::Request(), "id");
  const std::optional<std::string> id1_value = asp::RequestItem(fun::Request(), "id1");
  const Login name = LoginCookie("movie_username");
  const Login password = LoginCookie("movie_passwd");
  const std::string& username = name.text;

  // Parameters. Only decimal numbers pass: `id` and `id1` go back into the login script.
  if (id_value && id_value->empty()) return Refuse("parameter", kEmptyParameter);
  if (!id_value || !IsDecimalNumber(*id_value)) return Refuse("parameter", kInvalidParameter);
  if (id1_value && id1_value->empty()) return Refuse("parameter", kEmptyParameter);
  if (!id1_value || !IsDecimalNumber(*id1_value)) return Refuse("parameter", kInvalidParameter);
  const std::string& id = *id_value;
  const std::string& id1 = *id1_value;
  const Value address_id = DecimalValue(id);
  const Value title_id = DecimalValue(id1);

  const std::optional<std::string> title_column = AddressTitleColumn();
  const std::string connection_string =
      asp::ApplicationValue(fun::Application(), "movie_conn").ToText();
  const stores::ConnectionOptions options = DatabaseOptions();
  stores::Connection connection(connection_string, options);

  // The address row, with the address's own title where the site keeps one.
  Value server;
  Value file_name;
  Value free_flag;
  Value address_title;
  {
    stores::RowSet address(connection,
                           "SELECT filename, href_id, free" +
                               (title_column ? ", " + *title_column : "") +
                               " FROM addr WHERE id = ?",
                           {address_id}, CursorKind::kStatic, LockKind::kReadOnly);
    server = address.Field("href_id");
    file_name = address.Field("filename");
    free_flag = address.Field("free");
    if (title_column) address_title = address.Field(*title_column);
    address.Close();
  }
  // The title sets the price: one that is not the address's own would buy it at another's.
  if (title_column && !base::Equal(address_title, title_id)) {
    return Refuse("title", kInvalidParameter);
  }

  // The view counter moves for every request that found its address.
  Value price = CountViewAndReadPrice(connection, title_id);
  if (base::Equal(free_flag, int32_t{1})) price = int32_t{0};
  const char* outcome = base::Equal(price, int32_t{0}) ? "free" : "handed-out";

  // From the member's row on, to the log row, one transaction holds the member's row: a second
  // request of the member at the same moment waits for the first one's log row, and is then a
  // repeat of the same day. Its changes take effect together, or not at all: a member is never
  // charged for a hand-out that is not logged and delivered. A refusal keeps what was done before
  // it (the online row); any failure undoes the whole.
  std::optional<stores::Transaction> held;
  const auto refuse_keeping = [&held](const char* reason, const std::string& message) {
    if (held) held->Commit();
    return Refuse(reason, message);
  };

  // Member checks, only for a view that costs something.
  Value kind;
  Value balance;
  if (base::NotEqual(price, int32_t{0})) {
    if (!name.Given() || !password.Given()) {
      TellHost("outcome=login");
      WriteLoginScript(page, id, id1);
      connection.Close();
      return {};
    }

    // A login that is no text matches no member row, as a wrong password does; it is never
    // bound, so no part of it (the text before a NUL, say) can match either.
    const bool readable = name.readable && password.readable;
    held.emplace(connection);
    if (readable) HoldMemberRow(connection, username, password.text);
    Value subscription_end;
    {
      stores::RowSet member(
          connection,
          readable ? "SELECT u_mox, money_num, overtime FROM user_main WHERE username = ? AND "
                     "passwd = ?"
                   : "SELECT u_mox, money_num, overtime FROM user_main WHERE 1 = 0",
          readable ? std::vector<Value>{Value(username), Value(password.text)}
                   : std::vector<Value>{},
          CursorKind::kStatic, LockKind::kPessimistic);
      // Same-day rule, under the hold. The right is the member's: a name alone, without the
      // member's password, gets nothing free.
      if (!member.Eof() && HandedOutToday(connection, username, address_id, now)) {
        price = int32_t{0};
        outcome = "same-day";
      } else {
        balance = member.Field("money_num");  // fails, as a missing row does, for a wrong login
        subscription_end = member.Field("overtime");
        kind = member.Field("u_mox");
      }
      member.Close();
    }

    if (base::NotEqual(price, int32_t{0})) {
      {
        stores::RowSet online(connection, "SELECT lasttime, servid FROM online WHERE name1 = ?",
                              {Value(username)}, CursorKind::kStatic, LockKind::kPessimistic);
        if (online.RowCount() == 0) return refuse_keeping("login-timed-out", kLoginTimedOut);
        online.SetField("lasttime", Value::DateTime(now()));
        online.SetField("servid", server);
        online.Update();
        online.Close();
      }

      if (base::NotEqual(kind, int32_t{1}) && base::Greater(price, balance)) {
        return refuse_keeping("balance", BalanceMessage(price));
      }
      if (base::Equal(kind, int32_t{1}) && !subscription_end.IsNull() &&
          subscription_end.AsDateTime() < now()) {
        return refuse_keeping("subscription-expired", kSubscriptionExpired);
      }
    }
  }

  // The server row with its current credentials.
  Value account_name;
  Value account_password;
  Value credential_switch;
  std::string base;
  {
    stores::RowSet serv(
        connection, "SELECT servencryptname, servencryptpwd, tempurl, addr FROM serv WHERE id = ?",
        {server}, CursorKind::kStatic, LockKind::kReadOnly);
    if (serv.RowCount() == 0) {
      fun::LogServerError(connection, base::Join({server, kServerMissing}));
      return refuse_keeping("server-missing", kServerError);
    }
    account_name = serv.Field("servencryptname");
    account_password = serv.Field("servencryptpwd");
    credential_switch = serv.Field("tempurl");
    base = serv.Field("addr").ToText();
    serv.Close();
  }

  base = WithTrailingSlash(base);
  if (CredentialsWanted(credential_switch)) {
    base = SpliceCredentials(base, account_name, account_password);
  }

  if (!held) held.emplace(connection);

  // The charge: a request that finds the balance already spent is refused as one that cannot pay.
  const bool charged = base::NotEqual(price, int32_t{0}) && base::NotEqual(kind, int32_t{1});
  if (charged) {
    std::optional<Value> left = Charge(connection, price, username, password.text);
    if (!left) return refuse_keeping("balance", BalanceMessage(price));
    asp::SetCookie(fun::Response(), "movie_usermoney", left->ToText());
  }

  const std::optional<HandOutMark> mark =
      WriteLogRow(connection, title_id, address_id, server, username, now());
  CommitHandOut(connection, *held, mark, connection_string, options);

  // Committed: from here on nothing may fail the request, or a charged member would get no
  // address (closing hands the connection back and reports nothing).
  connection.Close();
  TellHost(std::string("outcome=") + outcome);
  if (charged) TellHost("points=" + price.ToText());
  return Value(base + file_name.ToText());
}

}  // namespace component
